#include "tools/cad/staging_import.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/hand_off.h"
#include "base/number_text.h"
#include "base/utf8.h"
#include "cad/cad_drawing.h"
#include "cad/cad_entity.h"
#include "cad/cad_records.h"
#include "cad/drawing_access.h"
#include "cad/type_names.h"
#include "host/framework/text_table.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/table.h"
#include "tools/cad/export_engine.h"
#include "tools/cad/staging_schema.h"
#include "tools/cad/staging_xdata.h"

namespace mbx::tools::cad {
namespace {

using host::Status;
using host::Variant;
using host::framework::FormatText;
using host::geodata::InsertCursor;
using host::geodata::PreparedRow;
using host::geodata::Row;
using mbx::cad::CadEntity;
namespace geo = host::geometry;

constexpr host::framework::TextId kImportingLayers = 2117, kImportingEntities = 2118, kEntitiesImported = 2119,
                                  kGeometryFailures = 2120, kUnableToOpen = 2121, kConsolidating = 2122;

// Ordinals of the fields of the staging tables that every entity writes.
constexpr std::size_t kEntityEntID = 2, kEntityDocID = 3, kEntityOwnerID = 4, kEntityCadType = 5, kEntityLevel = 6,
                      kEntityColor = 7, kEntityLineWt = 8, kEntityLayer = 9, kEntityHandle = 10, kEntityRefName = 11,
                      kEntityClass = 12, kEntityLinetype = 13, kEntityLTScale = 14, kEntityWidth = 15,
                      kEntityThickness = 16, kEntityCadAngle = 17, kEntityCadModel = 18, kEntityExtX = 19,
                      kEntityExtY = 20, kEntityExtZ = 21, kEntityScaleX = 22, kEntityScaleY = 23, kEntityScaleZ = 24,
                      kEntityQrotW = 25, kEntityQrotX = 26, kEntityQrotY = 27, kEntityQrotZ = 28, kEntityElevation = 29,
                      kEntityFillColor = 30, kEntityGGroup = 31;
constexpr std::size_t kShapeEntId = 3;  // "Area", "Line", "Point"

// The names an entity takes from its drawing keep one character less than their 255-character columns, as the
// layer rows do, so that an entity's layer joins its "CadLayer" row; a handle keeps 15 of its column's 16.
constexpr std::size_t kNameCut = 254, kHandleCut = 15;

class Aborted {};

void ThrowIfCancelled(const host::framework::TrackCancel* cancel) {
  if (!host::framework::GoesOn(cancel)) throw Aborted{};
}

bool IsAscii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// The leftmost `count` characters of `text`.
Variant Leftmost(const std::string& text, std::size_t count) {
  if (text.size() <= count) return Variant(text);
  return Variant(std::string(FirstCharacters(SanitiseUtf8(text), count)));
}

bool ClosesArea(const geo::Path& path) {
  if (!path.IsClosed()) return false;
  return path.VertexCount() > 3 || (path.HasCurves() && path.VertexCount() >= 2);
}

/// Whether the import passes an entity over: only the elements of a DGN file of a kind that gives no rows (the walk
/// hands out graphic elements only, and the import counts these by type). Every DWG and DXF entity gets its rows, one
/// of a kind that has no adapter of its own too: the plain adapter (type code 0) still carries the common properties,
/// and its Class names its kind.
bool IsPassedOver(const CadEntity& entity) { return entity.GetType() > 255 && entity.IsUnknownType(); }

/// A DGN reference attachment names a file to show beside the drawing: it has no shape of its own to load.
bool IsReferenceAttachment(const CadEntity& entity) {
  return entity.GetType() > 255 && entity.GetClass() == "Reference";
}

/// An entity's kind as the user knows it: its type name, or for a kind without one the drawing's class name.
std::string KindOf(const CadEntity& entity) {
  return entity.IsUnknownType() && !entity.GetClass().empty() ? entity.GetClass() : entity.GetTypeName();
}

/// "26 Solid, 2 Region, 1 Wipeout": the most frequent first, then by name.
std::string CountsByKind(const std::map<std::string, std::int32_t>& kinds) {
  std::vector<std::pair<std::string, std::int32_t>> order(kinds.begin(), kinds.end());
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [kind, count] : order) text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  return text;
}

/// Whether line work has a length in space. The plan length alone would take a line straight up for a point.
bool HasLength(const geo::Geometry& line) {
  if (line.Length() > 0.0) return true;
  for (const auto& part : line.Parts()) {
    const auto v = part.Vertices();
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
      if (std::fabs(v[i + 1].z - v[i].z) > 0.0) return true;
    }
  }
  return false;
}

/// The rows of one staging class, through one cursor kept open for the run; the stores commit every class's rows
/// at the end, a GeoPackage in one transaction for all of them. The rows written for every entity find their columns
/// by the ordinal of the field in the class's staging table, through one index array made at the start, since a
/// lookup by name for each value costs more than storing it; the rarer rows find theirs by name, once per name. A
/// missing column is skipped.
class ClassWriter {
 public:
  ClassWriter(host::geodata::Workspace& workspace, const StagingClassDef& definition)
      : table_(workspace.OpenTable(definition.name)), cursor_(table_->Insert()) {
    fields_ = cursor_.GetFields();
    const auto& table = definition.fields();
    mbx::cad::FindFieldIndexes(columns_, fields_, table, table.size());
    row_ = cursor_.NewRow();
  }
  /// Sets the column of the field of `ordinal` (from 1) in the class's staging table.
  void SetAt(std::size_t ordinal, Variant value) { Set(columns_.ElementAt(ordinal - 1), std::move(value)); }
  /// The column of `name`; the answer is kept, since each row names its columns again.
  int Index(std::string_view name) {
    auto it = indexes_.find(name);
    if (it == indexes_.end()) it = indexes_.emplace(std::string(name), fields_.FindField(name)).first;
    return it->second;
  }
  /// Text wider than its column is cut to the column, except in the columns that must hold a value whole (the
  /// extended-data document, the memo text): a cut document would not read back, so such a value stays empty and
  /// is counted.
  void Set(int index, Variant value) {
    if (index < 0) return;
    const auto& field = fields_.At(static_cast<std::size_t>(index));
    if (const auto* text = value.Get<std::string>(); text != nullptr && field.length > 0) {
      if (text->size() <= static_cast<std::size_t>(field.length) && IsAscii(*text)) {
        row_.SetValue(static_cast<std::size_t>(index), std::move(value));  // valid and short: most values
        return;
      }
      std::string valid = SanitiseUtf8(*text);
      if (CharacterCount(valid) > static_cast<std::size_t>(field.length)) {
        if (EqualsNoCase(field.name, "XDList") || EqualsNoCase(field.name, "TxtMemo")) {
          ++tooLong_;
          return;
        }
        valid = std::string(FirstCharacters(valid, static_cast<std::size_t>(field.length)));
      }
      value = Variant(std::move(valid));
    }
    row_.SetValue(static_cast<std::size_t>(index), std::move(value));
  }
  /// The values left empty since the last call.
  std::int64_t TakeTooLong() { return std::exchange(tooLong_, 0); }
  void Set(std::string_view name, Variant value) { Set(Index(name), std::move(value)); }
  void SetShape(geo::Geometry shape) { row_.SetShape(std::move(shape)); }
  const geo::SpatialReference& Reference() const {
    static const geo::SpatialReference none;
    const auto* def = table_->GetGeometryDef();
    return def ? def->spatialReference : none;
  }
  /// Stores the row and gives its object id. Every value of the row is set again before the next one, or cleared
  /// here, so that nothing of one row reaches the next.
  std::int64_t Insert() {
    const std::int64_t id = cursor_.Insert(row_);
    row_.Clear();
    return id;
  }
  /// The row as filled, converted for its store and to be stored later with Store; the next row starts empty, also
  /// when the store refuses this one.
  std::unique_ptr<PreparedRow> Prepare() {
    struct Cleared {
      Row& row;
      ~Cleared() { row.Clear(); }
    } cleared{row_};
    return cursor_.Prepare(row_);
  }
  void Store(PreparedRow& row) { cursor_.Insert(row); }
  /// Stores everything.
  void Commit() { cursor_.Commit(); }

 private:
  std::shared_ptr<host::geodata::Table> table_;
  InsertCursor cursor_;
  host::geodata::Fields fields_;
  mbx::cad::HeapArray<int> columns_;                 // by ordinal - 1
  std::map<std::string, int, std::less<>> indexes_;  // by the name as the caller spells it
  Row row_;
  std::int64_t tooLong_ = 0;
};

/// The writers of one run.
class StagingWriters {
 public:
  explicit StagingWriters(host::geodata::Workspace& workspace) {
    for (std::string_view name :
         {"CadDoc", "CadLayer", "Entity", "Area", "Line", "Point", "XData", "Attrib", "TxtProp", "MSLink"}) {
      writers_.push_back(std::make_unique<ClassWriter>(workspace, Definition(name)));
    }
  }
  ClassWriter& Doc() { return *writers_[0]; }
  ClassWriter& Layer() { return *writers_[1]; }
  ClassWriter& Entity() { return *writers_[2]; }
  ClassWriter& Area() { return *writers_[3]; }
  ClassWriter& Line() { return *writers_[4]; }
  ClassWriter& Point() { return *writers_[5]; }
  ClassWriter& XData() { return *writers_[6]; }
  ClassWriter& Attrib() { return *writers_[7]; }
  ClassWriter& TxtProp() { return *writers_[8]; }
  ClassWriter& MsLink() { return *writers_[9]; }
  std::int64_t TakeTooLong() {
    std::int64_t count = 0;
    for (auto& writer : writers_) count += writer->TakeTooLong();
    return count;
  }
  void Commit() {
    for (auto& writer : writers_) writer->Commit();
  }

 private:
  static const StagingClassDef& Definition(std::string_view name) {
    for (const auto classes : {StagingTables(), StagingFeatureClasses()}) {
      for (const StagingClassDef& definition : classes)
        if (definition.name == name) return definition;
    }
    throw host::geodata::GeodataError(Status::Unexpected, "No staging class " + std::string(name));
  }

  std::vector<std::unique_ptr<ClassWriter>> writers_;
};

/// A row made on the reading thread, with the class that stores it.
struct PendingRow {
  ClassWriter* target = nullptr;
  std::unique_ptr<PreparedRow> row;
};
using RowBatch = std::vector<PendingRow>;
using RowHandOff = HandOff<RowBatch>;

// Enough rows per batch that handing over costs nothing beside storing them, and few enough batches waiting that
// the rows in flight stay a few megabytes.
constexpr std::size_t kRowsPerBatch = 512, kBatchesInFlight = 8;

/// Thrown on the reading thread once the storing thread has stopped taking rows.
class Abandoned {};

struct EntityCounts {
  std::int32_t imported = 0;
  std::int32_t failures = 0;                        // entities that gave no shape
  std::map<std::string, std::int32_t> failedKinds;  // the same by kind
  /// The entities whose shapes lie beyond the store's grid, in words, the first few of them; and how many in all.
  std::vector<std::string> outOfReach;
  std::int32_t outOfReachCount = 0;
  /// The entities with a shape that its class's store refused, in words with the store's cause, the first few of
  /// them; and how many in all.
  std::vector<std::string> refused;
  std::int32_t refusedCount = 0;
  /// The graphic elements of a DGN drawing that are of a kind that gives no rows, by type code.
  std::map<std::int32_t, std::int32_t> passedOver;
};

// How many entities beyond the grid are named one by one; the rest are counted.
constexpr std::size_t kNamedOutOfReach = 10;

/// Whether every coordinate of a shape is a number: a shape that could not be built (a mesh header whose points
/// came out as NaN) is no shape, and a store that snaps to a grid cannot even encode it.
bool IsBuilt(const geo::Geometry& shape) {
  for (const geo::Path& part : shape.Parts()) {
    const host::WKSEnvelope box = part.Envelope();
    if (!std::isfinite(box.xMin) || !std::isfinite(box.yMin) || !std::isfinite(box.xMax) || !std::isfinite(box.yMax))
      return false;
    for (const geo::Point& p : part.Vertices()) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::isinf(p.z)) return false;
    }
  }
  return std::ranges::all_of(
      shape.Points(), [](const geo::Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && !std::isinf(p.z); });
}

std::string DescribeOutOfReach(const CadEntity& entity, std::int32_t id, const OutOfReach& where,
                               const GridReach& reach) {
  static constexpr const char* kAxes[] = {"x", "y", "z"};
  const char* axis = kAxes[where.axis];
  std::string text = "Entity " + std::to_string(id) + " (" + entity.GetTypeName();
  if (!entity.GetHandle().empty()) text += ", handle " + entity.GetHandle();
  return text + ") lies " + FormatShortest(where.distance) + " beyond the staging grid, at " + axis + " " +
         FormatShortest(where.value) + " where the grid holds " + axis + " from " +
         FormatShortest(reach.lo[where.axis]) + " to " + FormatShortest(reach.hi[where.axis]) +
         "; its Entity row is kept without a shape";
}

/// An entity whose shape the store of `table` refused, with the store's cause (its own words name the row it was
/// storing, which the entity's id names better).
std::string DescribeRefused(const CadEntity& entity, std::int32_t id, std::string_view table, std::string cause) {
  if (const std::size_t row = cause.find(" of " + std::string(table) + ": ");
      cause.starts_with("Row ") && row != cause.npos)
    cause.erase(0, row + table.size() + 6);
  std::string text = "Entity " + std::to_string(id) + " (" + entity.GetTypeName();
  if (!entity.GetHandle().empty()) text += ", handle " + entity.GetHandle();
  return text + ") has a shape that " + std::string(table) + " cannot store (" + cause +
         "); its Entity row is kept without it";
}

/// Turns a drawing's entities into their staging rows: the shapes, the entity row and its extended-data, attribute,
/// text and linkage rows, and when exploding those of the children. It runs on a thread of its own and hands the
/// rows over in batches: it reads the drawing and fills rows, and never touches a store.
class EntityRows {
 public:
  EntityRows(StagingWriters& writers, RowHandOff& out, const host::framework::TrackCancel* cancel, bool explode,
             std::int32_t docId, std::int32_t firstId, const GridReach* reach)
      : w_(writers), out_(out), cancel_(cancel), explode_(explode), docId_(docId), entityId_(firstId), reach_(reach) {
    batch_.reserve(kRowsPerBatch);
  }

  /// Every entity from `entity`, the first, on. Batches end between entities, so that a run that stops (a cancel, a
  /// row that cannot be made) hands over every entity it finished whole and nothing of the one it was at.
  EntityCounts Convert(mbx::cad::CadDrawing& drawing, std::unique_ptr<CadEntity> entity) {
    EntityCounts& counts = counts_;
    std::int32_t owner = -1;
    try {
      do {
        if (IsPassedOver(*entity)) {
          ++counts.passedOver[entity->GetType()];
          continue;
        }
        if (batch_.size() >= kRowsPerBatch) Flush();
        entityStart_ = batch_.size();
        entity->LoadProperties();
        if (!entity->IsComponent()) owner = -1;
        ++counts.imported;
        if (counts.imported % 15 != 0) CheckCancel();
        const std::int32_t id = entityId_++;
        const std::int32_t rowOwner = owner;
        if (entity->IsComplex()) owner = id;
        if (!WriteGeometry(*entity, id, nullptr) && !IsReferenceAttachment(*entity)) {
          ++counts.failures;
          ++counts.failedKinds[KindOf(*entity)];
        }
        WriteEntityRows(*entity, docId_, rowOwner, id, true);
        if (explode_) ImportChildren(*entity, docId_, id, nullptr);
      } while (drawing.GetNextEntity(entity));
    } catch (const Abandoned&) {
      throw;
    } catch (...) {
      batch_.erase(batch_.begin() + static_cast<std::ptrdiff_t>(entityStart_), batch_.end());
      try {
        Flush();
      } catch (const Abandoned&) {
        // the storing thread has stopped already, for a reason of its own
      }
      throw;
    }
    Flush();
    return counts;
  }
  /// The id that the next drawing's first entity takes.
  std::int32_t NextId() const { return entityId_; }

 private:
  void CheckCancel() const { ThrowIfCancelled(cancel_); }
  void Emit(ClassWriter& target) { batch_.push_back({&target, target.Prepare()}); }
  void Flush() {
    if (batch_.empty()) return;
    if (!out_.Push(std::exchange(batch_, {}))) throw Abandoned{};
    batch_.reserve(kRowsPerBatch);
  }

  /// Whether the entity gave at least one shape, or one that a warning of its own names (beyond the grid, refused by
  /// the store). Line work of no length is no shape: such an entity counts with those that gave none.
  bool WriteGeometry(CadEntity& entity, std::int32_t id, const mbx::cad::ShapeOffset* offset) {
    bool wrote = false, zeroLength = false, beyondGrid = false, refused = false;
    // Only built shapes come here (IsBuilt): one that is not counts with the failures, unless another shape of the
    // entity is stored. A shape that the store cannot take stops nothing: it is named with the store's cause.
    auto write = [&](ClassWriter& target, geo::Geometry shape, std::string_view table) {
      if (reach_ != nullptr) {
        if (const auto where = reach_->Outside(shape)) {
          if (!std::exchange(beyondGrid, true) && counts_.outOfReachCount++ < static_cast<int>(kNamedOutOfReach))
            counts_.outOfReach.push_back(DescribeOutOfReach(entity, id, *where, *reach_));
          return;
        }
      }
      target.SetShape(std::move(shape));
      target.SetAt(kShapeEntId, Variant(id));
      try {
        Emit(target);
      } catch (const host::geodata::GeodataError& error) {
        if (!std::exchange(refused, true) && counts_.refusedCount++ < static_cast<int>(kNamedOutOfReach))
          counts_.refused.push_back(DescribeRefused(entity, id, table, error.what()));
        return;
      }
      wrote = true;
    };
    auto blank = [](ClassWriter& target, geo::GeometryType type) {
      geo::Geometry g(type);
      g.SetSpatialReference(target.Reference());
      g.SetHasZ(true);
      return g;
    };
    geo::Geometry area = blank(w_.Area(), geo::GeometryType::Polygon);
    const bool hasArea = entity.MakeShape(mbx::cad::ShapeKind::Area, area, offset) && !area.IsEmpty();
    if (hasArea && IsBuilt(area)) write(w_.Area(), std::move(area), "Area");
    geo::Geometry line = blank(w_.Line(), geo::GeometryType::Polyline);
    if (entity.MakeShape(mbx::cad::ShapeKind::LineWork, line, offset) && !line.IsEmpty()) {
      if (!IsBuilt(line)) {
        // No shape to be had, and no zero length either: the entity counts as failed unless it gives another.
      } else if (!HasLength(line)) {
        zeroLength = true;
      } else {
        // A closed ring of straight segments needs four vertices to enclose anything; with arcs, two half circles
        // (three vertices) already make a disc. Only such rings make the area: the open parts of the same entity (a
        // cell's lines beside its shapes) stay line work.
        geo::Geometry ring = blank(w_.Area(), geo::GeometryType::Polygon);
        if (!hasArea) {
          for (const auto& part : line.Parts()) {
            if (ClosesArea(part)) ring.MutableParts().push_back(part);
          }
        }
        write(w_.Line(), std::move(line), "Line");
        if (!ring.IsEmpty()) write(w_.Area(), std::move(ring), "Area");
      }
    }
    if (!zeroLength) {
      geo::Geometry point = blank(w_.Point(), geo::GeometryType::Point);
      if (entity.MakeShape(mbx::cad::ShapeKind::Point, point, offset) && !point.IsEmpty() && IsBuilt(point)) {
        write(w_.Point(), std::move(point), "Point");
      }
    }
    return wrote || beyondGrid || refused;
  }

  void WriteEntityRows(CadEntity& entity, std::int32_t docId, std::int32_t owner, std::int32_t id, bool linkages) {
    if (!entity.GetXDList().empty()) {
      w_.XData().Set("EntID", Variant(id));
      w_.XData().Set("XDList", Variant(entity.GetXDList()));
      Emit(w_.XData());
    }
    mbx::cad::CadAttributeInfo attribute;
    if (entity.GetAttributeInfo(attribute)) {
      ClassWriter& a = w_.Attrib();
      a.Set("EntID", Variant(id));
      a.Set("OwnerID", Variant(owner));
      a.Set("AttrFlag", Variant(attribute.GetAttrFlag()));
      a.Set("SetName", Variant(attribute.GetSetName()));
      a.Set("AttrTag", Variant(attribute.GetAttrTag()));
      a.Set("AttrHndl", Variant(attribute.GetAttrHndl()));
      a.Set("AttrType", Variant(static_cast<std::int32_t>(attribute.GetAttrType())));
      a.Set("AttrStr", Variant(attribute.GetAttrStr()));
      a.Set("AttrLong", Variant(attribute.GetAttrLong()));
      a.Set("AttrDbl", Variant(attribute.GetAttrDbl()));
      Emit(a);
    }
    mbx::cad::CadTextProperties text;
    if (entity.GetTextProperties(text)) {
      ClassWriter& t = w_.TxtProp();
      t.Set("EntID", Variant(id));
      const auto& names = mbx::cad::CadTextProperties::FieldNames();
      for (std::size_t e = 0; e < names.size(); ++e) {
        if (names[e].empty() || text.entries[e].IsEmpty()) continue;
        Variant value = text.entries[e];
        if (e == mbx::cad::CadTextProperties::Rotation) {
          if (auto radians = value.AsDouble()) value = Variant(*radians / kDegreeFactor);
        }
        t.Set(names[e], std::move(value));
      }
      Emit(t);
    }
    mbx::cad::CadLinkageInfo link;
    for (bool more = linkages && entity.GetFirstLinkage(link); more; more = entity.GetNextLinkage(link)) {
      ClassWriter& m = w_.MsLink();
      m.Set("EntID", Variant(id));
      m.Set("Linktype", Variant(link.linkType));
      m.Set("DBType", Variant(link.dbType));
      m.Set("MSCatID", Variant(link.catalogId));
      m.Set("MSLink", Variant(link.link));
      m.Set("MSLink2", Variant(link.link2));  // the high half of a link number past 65535
      m.Set("MSValue", Variant(link.value.empty() ? std::string("1") : link.value));
      Emit(m);
    }
    ClassWriter& r = w_.Entity();
    r.SetAt(kEntityEntID, Variant(id));
    r.SetAt(kEntityDocID, Variant(docId));
    r.SetAt(kEntityOwnerID, Variant(owner));
    r.SetAt(kEntityCadType, Variant(entity.GetTypeName()));
    r.SetAt(kEntityLevel, Variant(entity.GetLevel()));
    r.SetAt(kEntityColor, Variant(entity.GetColor()));
    r.SetAt(kEntityLineWt, Variant(entity.GetLineWt()));
    r.SetAt(kEntityLayer, Leftmost(entity.GetLayer(), kNameCut));
    r.SetAt(kEntityHandle, Leftmost(entity.GetHandle(), kHandleCut));
    r.SetAt(kEntityRefName, Leftmost(entity.GetRefName(), kNameCut));
    r.SetAt(kEntityClass, Leftmost(entity.GetClass(), kNameCut));
    r.SetAt(kEntityLinetype, Variant(entity.GetLinetype()));
    r.SetAt(kEntityLTScale, Variant(entity.GetLTScale()));
    r.SetAt(kEntityWidth, Variant(entity.GetWidth()));
    r.SetAt(kEntityThickness, Variant(entity.GetThickness()));
    r.SetAt(kEntityCadAngle, Variant(entity.GetCadAngle() / kDegreeFactor));
    r.SetAt(kEntityCadModel, Variant(entity.GetCadModel()));
    r.SetAt(kEntityExtX, Variant(entity.GetExtX()));
    r.SetAt(kEntityExtY, Variant(entity.GetExtY()));
    r.SetAt(kEntityExtZ, Variant(entity.GetExtZ()));
    r.SetAt(kEntityScaleX, Variant(entity.GetScaleX()));
    r.SetAt(kEntityScaleY, Variant(entity.GetScaleY()));
    r.SetAt(kEntityScaleZ, Variant(entity.GetScaleZ()));
    const auto q = entity.GetQrot();
    r.SetAt(kEntityQrotW, Variant(q.w));
    r.SetAt(kEntityQrotX, Variant(q.x));
    r.SetAt(kEntityQrotY, Variant(q.y));
    r.SetAt(kEntityQrotZ, Variant(q.z));
    r.SetAt(kEntityElevation, Variant(entity.GetElevation()));
    r.SetAt(kEntityFillColor, Variant(entity.GetFillColor()));
    r.SetAt(kEntityGGroup, Variant(entity.GetGGroup()));
    Emit(r);
  }

  void ImportChildren(CadEntity& parent, std::int32_t docId, std::int32_t owner, const mbx::cad::ShapeOffset* offset) {
    const mbx::cad::ShapeOffset local = offset ? *offset : mbx::cad::ShapeOffset{};
    std::unique_ptr<CadEntity> child;
    for (bool more = parent.GetFirstChild(child, &local); more; more = parent.GetNextChild(child, &local)) {
      if (IsPassedOver(*child)) continue;
      child->LoadProperties();
      const std::int32_t id = entityId_++;
      if (!WriteGeometry(*child, id, &local) && !IsReferenceAttachment(*child)) {
        ++counts_.failures;
        ++counts_.failedKinds[KindOf(*child)];
      }
      // An attribute, like every child, belongs to the entity it came from.
      WriteEntityRows(*child, docId, owner, id, false);  // children keep no linkages
      ImportChildren(*child, docId, child->IsComplex() ? id : owner, &local);
    }
  }

  StagingWriters& w_;
  RowHandOff& out_;
  const host::framework::TrackCancel* cancel_;
  bool explode_;
  std::int32_t docId_;
  std::int32_t entityId_;
  const GridReach* reach_;
  EntityCounts counts_;
  RowBatch batch_;
  std::size_t entityStart_ = 0;  // where the rows of the entity being made begin in batch_
};

class ImportRun {
 public:
  ImportRun(StagingWriters& writers, host::framework::GPMessages* messages, const host::framework::TrackCancel* cancel,
            bool explode, const GridReach* reach)
      : w_(writers), messages_(messages), cancel_(cancel), explode_(explode), reach_(reach) {}

  void CheckCancel() const { ThrowIfCancelled(cancel_); }
  void Message(std::string text) const {
    if (messages_ != nullptr) messages_->AddMessage(std::move(text));
  }
  void Warning(std::string text) const {
    if (messages_ != nullptr) messages_->AddWarning(std::move(text));
  }

  /// `extent` is the drawing's extent when it is known already; otherwise the drawing is measured.
  void ImportDrawing(mbx::cad::CadDrawing& drawing, const std::string& path, const InputExtent* extent) {
    reading_ = Reading{path};
    const std::int32_t docId = WriteDocument(drawing, path, extent);
    reading_->document = true;
    CheckCancel();
    std::unique_ptr<mbx::cad::CadLayerRecord> layer;
    if (drawing.GetFirstLayer(layer)) {
      Message(FormatText(kImportingLayers, {path}));
      do {
        WriteLayer(*layer, docId);
      } while (drawing.GetNextLayer(layer));
    }
    reading_->layers = true;
    CheckCancel();
    EntityCounts counts;
    std::unique_ptr<CadEntity> entity;
    if (drawing.GetFirstEntity(entity)) {
      Message(FormatText(kImportingEntities, {path}));
      counts = ConvertEntities(drawing, std::move(entity), docId);
    }
    Message(FormatText(kEntitiesImported, {std::to_string(counts.imported), path}));
    for (const std::string& left : drawing.Warnings()) Warning(path + ": " + left);
    for (const auto& [code, count] : counts.passedOver) {
      Warning(path + ": " + std::to_string(count) + (count == 1 ? " graphic element" : " graphic elements") +
              " of type " + std::to_string(code - mbx::cad::kDgnTypeBase) + " (" + mbx::cad::DgnTypeName(code) +
              (count == 1 ? ") is" : ") are") + " of a kind that the import makes no rows of, and " +
              (count == 1 ? "was" : "were") + " left out");
    }
    if (counts.failures > 0) {
      Warning(FormatText(kGeometryFailures, {std::to_string(counts.failures), path}) + ": " +
              CountsByKind(counts.failedKinds));
    }
    // The import walks model space: what the layouts hold is counted, not lost in silence.
    if (const std::size_t paper = drawing.PaperSpaceEntityCount(); paper > 0) {
      Warning(path + ": " + std::to_string(paper) +
              (paper == 1 ? " entity of paper space is" : " entities of paper space are") + " not imported");
    }
    for (std::string& text : counts.outOfReach) Warning(std::move(text) + " (" + path + ")");
    if (const auto more = counts.outOfReachCount - static_cast<std::int32_t>(counts.outOfReach.size()); more > 0) {
      Warning(std::to_string(more) + " more entities of " + path +
              " lie beyond the staging grid and keep their Entity rows without shapes");
    }
    for (std::string& text : counts.refused) Warning(std::move(text) + " (" + path + ")");
    if (const auto more = counts.refusedCount - static_cast<std::int32_t>(counts.refused.size()); more > 0) {
      Warning(std::to_string(more) + " more entities of " + path +
              " have shapes that the staging store cannot hold and keep their Entity rows without them");
    }
    if (const std::int64_t tooLong = w_.TakeTooLong(); tooLong > 0) {
      Warning(std::to_string(tooLong) + " extended-data or memo values of " + path +
              " are too long for their staging fields and were left empty");
    }
    staged_.push_back(path);
    reading_.reset();
  }

  /// What the store keeps of a run that stopped early (`why`: "the cancel"), as a sentence: the drawings staged
  /// whole, and of the one being read, its document and the entities stored before the stop.
  std::string KeptText(const std::string& store, std::string_view why) const {
    std::string text = store + " keeps what was staged before " + std::string(why) + ": ";
    if (staged_.empty()) {
      text += "no drawing whole";
    } else if (staged_.size() <= 3) {
      for (std::size_t i = 0; i < staged_.size(); ++i) text += (i == 0 ? "" : ", ") + staged_[i];
      text += " whole";
    } else {
      text += std::to_string(staged_.size()) + " drawings whole, " + staged_.front() + " to " + staged_.back();
    }
    if (reading_ && reading_->document) {
      text += "; of " + reading_->path + ", its CadDoc row";
      if (reading_->layers) text += ", its CadLayer rows and " + std::to_string(reading_->entityRows) + " entities";
    }
    return text + "; XtrProp is not filled";
  }

 private:
  /// Reading the entities and building their rows is a third of an import, so a second thread reads and builds
  /// while this one stores what it is handed. The stores stay on this thread, since a workspace is not safe to share
  /// between threads; the reader touches only the drawing and the rows it fills.
  EntityCounts ConvertEntities(mbx::cad::CadDrawing& drawing, std::unique_ptr<CadEntity> first, std::int32_t docId) {
    RowHandOff handOff(kBatchesInFlight);
    EntityRows rows(w_, handOff, cancel_, explode_, docId, entityId_, reach_);
    EntityCounts counts;
    std::jthread reader([&] {
      try {
        counts = rows.Convert(drawing, std::move(first));
        handOff.Finish();
      } catch (...) {
        handOff.Finish(std::current_exception());
      }
    });
    try {
      while (std::optional<RowBatch> batch = handOff.Pop()) {
        for (const PendingRow& pending : *batch) {
          pending.target->Store(*pending.row);
          if (pending.target == &w_.Entity()) ++reading_->entityRows;
        }
      }
    } catch (...) {
      handOff.Abandon();  // the reader stops at its next batch and is joined on the way out
      throw;
    }
    reader.join();
    entityId_ = rows.NextId();
    return counts;
  }

  std::int32_t WriteDocument(mbx::cad::CadDrawing& drawing, const std::string& path, const InputExtent* extent) {
    ClassWriter& doc = w_.Doc();
    // Each document's outline is a new polygon, so no earlier drawing's rings can leak into it.
    geo::Geometry outline(geo::GeometryType::Polygon);
    outline.SetSpatialReference(doc.Reference());
    outline.SetHasZ(true);
    bool outlined = false;
    if (extent != nullptr) {
      mbx::cad::DrawingExtent box;
      box.Add(extent->xy.xMin, extent->xy.yMin, extent->zMin);
      box.Add(extent->xy.xMax, extent->xy.yMax, extent->zMax);
      outlined = mbx::cad::AppendExtentRectangle(box, outline);
    } else {
      outlined = drawing.GetDrawingExtent(outline);
    }
    if (outlined && reach_ != nullptr && reach_->Outside(outline)) {
      // An entity beyond the grid takes the outline with it; what the grid holds of it is stored.
      for (geo::Path& part : outline.MutableParts()) {
        for (geo::Point& p : part.MutableVertices()) {
          p.x = std::clamp(p.x, reach_->lo[0], reach_->hi[0]);
          p.y = std::clamp(p.y, reach_->lo[1], reach_->hi[1]);
          if (p.HasZValue()) p.z = std::clamp(p.z, reach_->lo[2], reach_->hi[2]);
        }
      }
      Warning("The outline of " + path + " in CadDoc is cut to the staging grid, which does not reach all of it");
    }
    if (outlined) {
      doc.SetShape(std::move(outline));
    } else {
      geo::Geometry empty(geo::GeometryType::Polygon);
      empty.SetSpatialReference(doc.Reference());
      doc.SetShape(std::move(empty));
    }
    // The drawing's whole path, whatever folder the run was started in: an export of these rows writes there.
    std::error_code unresolved;
    std::filesystem::path whole = std::filesystem::absolute(path, unresolved);
    if (unresolved) whole = path;
    whole = whole.lexically_normal();
    doc.Set("DocName", Variant(whole.filename().string()));
    doc.Set("DocPath", Variant(whole.string()));
    doc.Set("DocType", Variant(drawing.GetFormat()));
    doc.Set("DocVer", Variant(drawing.GetVersion()));
    return static_cast<std::int32_t>(doc.Insert());
  }

  void WriteLayer(const mbx::cad::CadLayerRecord& record, std::int32_t docId) {
    ClassWriter& t = w_.Layer();
    const auto& flags = record.GetFlags();
    t.Set("DocID", Variant(docId));
    t.Set("LyrHandle", Variant(record.GetHandle()));
    t.Set("LyrName", Variant(record.GetName()));
    t.Set("LyrNum", Variant(record.GetNumber()));
    t.Set("LvlDesc", Variant(record.GetDescription()));
    t.Set("LyrColor", Variant(static_cast<std::int16_t>(record.GetColor())));
    t.Set("LyrLineWt", Variant(record.GetLineWt()));
    t.Set("LyrLnType", Variant(record.GetLinetype()));
    t.Set("LyrFrzn", Variant(static_cast<std::int16_t>(flags.frozen)));
    t.Set("LyrLock", Variant(static_cast<std::int16_t>(flags.locked)));
    t.Set("LyrOn", Variant(static_cast<std::int16_t>(flags.on)));
    t.Set("LyrVPFrzn", Variant(static_cast<std::int16_t>(flags.frozenInNewViewports)));
    t.Set("LvlPlot", Variant(static_cast<std::int16_t>(flags.plot)));
    t.Insert();
  }

  StagingWriters& w_;
  host::framework::GPMessages* messages_;
  const host::framework::TrackCancel* cancel_;
  bool explode_;
  const GridReach* reach_;
  std::int32_t entityId_ = 1;
  /// The drawing being read, and how much of it has been stored.
  struct Reading {
    std::string path;
    bool document = false;
    bool layers = false;
    std::int64_t entityRows = 0;  // whole, each with the rows made for it
  };
  std::optional<Reading> reading_;
  std::vector<std::string> staged_;  // the drawings stored whole
};

}  // namespace

std::string UnableToOpenText(const std::string& path, const std::string& cause) {
  return FormatText(kUnableToOpen, {path}) + (cause.empty() ? "" : ": " + cause);
}

Status CadImportSettings::ImportCadFilesToStaging(host::geodata::Workspace& staging,
                                                  const host::framework::TrackCancel* cancel) {
  constexpr std::int32_t kFailCode = static_cast<std::int32_t>(Status::Fail);
  mbx::cad::CadDrawingAccess access;
  std::size_t opened = 0;
  try {
    StagingWriters writers(staging);
    ImportRun run(writers, messages_, cancel, explode_, gridReach_ ? &*gridReach_ : nullptr);
    const std::string store = staging.Path().Text();
    try {
      run.CheckCancel();
      for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string& path = files_[i];
        std::unique_ptr<mbx::cad::CadDrawing> drawing = i == 0 ? std::move(firstDrawing_) : nullptr;
        if (!drawing && (path.empty() || host::Failed(access.OpenCadDrawing(drawing, path, true)) || !drawing)) {
          run.Warning(UnableToOpenText(path, drawing ? drawing->LastError() : std::string()));
          continue;
        }
        ++opened;
        const bool measured = i < knownExtents_.size() && knownExtents_[i];
        run.ImportDrawing(*drawing, path, measured ? &*knownExtents_[i] : nullptr);
        drawing->Close();
      }
      run.Message(host::framework::LoadText(kConsolidating));
      run.CheckCancel();
    } catch (const Aborted&) {
      // What was staged before a cancel stays, as it would have had the run gone on: each drawing's rows stand
      // whole, and of the one being read every entity stored whole before the cancel.
      writers.Commit();
      run.Warning(run.KeptText(store, "the cancel"));
      return Status::Abort;
    } catch (const host::geodata::GeodataError& error) {
      if (messages_ != nullptr) messages_->AddError(kFailCode, error.what());
      // The rows stored before the failure are kept where the store still can, as a cancel keeps them; those of
      // the entity whose row failed may stand in part, since a row once stored is not taken back.
      try {
        writers.Commit();
        run.Warning(run.KeptText(store, "the failure"));
      } catch (const host::geodata::GeodataError& lost) {
        run.Warning("The rows staged before the failure may not all be kept in " + store + ": " + lost.what());
      }
      return Status::Fail;
    }
    // Every row is stored before the documents are read back.
    writers.Commit();
    if (const std::int64_t unreadable = ConsolidateXDataToXtrProp(staging); unreadable > 0) {
      run.Warning(std::to_string(unreadable) + " extended-data documents could not be read and were not consolidated");
    }
  } catch (const Aborted&) {
    return Status::Abort;
  } catch (const host::geodata::GeodataError& error) {
    if (messages_ != nullptr) messages_->AddError(kFailCode, error.what());
    return Status::Fail;
  }
  if (opened == 0) {
    if (messages_ != nullptr) messages_->AddError(kFailCode, std::string(kNoDrawingOpened));
    return Status::Fail;
  }
  return Status::Ok;
}

}  // namespace mbx::tools::cad
