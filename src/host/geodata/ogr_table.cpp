#include "host/geodata/ogr_table.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/replace_file.h"
#include "host/geodata/gdal_support.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/gpkg_bulk.h"
#include "host/geodata/ogr_types.h"
#include "host/geodata/sql_filter.h"
#include "host/geodata/wkb.h"

namespace mbx::host::geodata {
namespace {

constexpr const char* kSubtypesKey = "MBX_SUBTYPES";

/// Why a write failed: the system's cause where the store's file met its size limit or the disk is full, as the
/// other stores name it (the library says only where it noticed), else the library's message.
std::string WriteCause(const GdalErrorScope& errors, int systemError) {
  if (systemError == EFBIG || systemError == ENOSPC) return " (" + FileErrorReason(systemError) + ")";
  return errors.Cause();
}

using FeaturePtr = std::unique_ptr<OGRFeature, void (*)(OGRFeature*)>;
FeaturePtr Owned(OGRFeature* feature) { return FeaturePtr(feature, OGRFeature::DestroyFeature); }

// Restores a layer's filters and ignored fields when a scan ends, however it ends.
struct LayerScan {
  OGRLayer& layer;
  ~LayerScan() {
    GdalErrorScope quiet;
    layer.SetAttributeFilter(nullptr);
    layer.SetSpatialFilter(nullptr);
    layer.SetIgnoredFields(nullptr);
    layer.ResetReading();
  }
};

double DeviationFor(const geometry::Geometry& g) {
  const WKSEnvelope box = g.Envelope();
  return std::max(std::hypot(box.Width(), box.Height()) * 1e-6, 1e-9);
}

// Reads features into rows: values by field, the shape through its binary form.
class RowReader {
 public:
  RowReader(const OgrTable& table, const QueryFilter& filter) : table_(table) {
    const GeometryDef* def = table.GetGeometryDef();
    if (def && !filter.outputSpatialReference.IsUnknown() &&
        !filter.outputSpatialReference.IsEquivalentTo(def->spatialReference)) {
      if (def->spatialReference.IsUnknown())
        throw GeodataError(Status::InvalidArgument,
                           "The shapes of " + table.Name() + " have no coordinate system and cannot be projected");
      try {
        transform_.emplace(def->spatialReference, filter.outputSpatialReference, filter.maxDeviation);
      } catch (const geometry::GeometryError& e) {
        throw GeodataError(Status::InvalidArgument, e.what());
      }
    }
  }

  void Fill(OGRFeature& feature, Row& row) {
    const Fields& fields = table_.GetFields();
    const auto& layerField = table_.LayerFieldIndex();
    if (&row.GetFields() != &fields) row = Row(table_.SharedFields());
    row.SetObjectId(feature.GetFID());
    for (std::size_t i = 1; i < fields.Count(); ++i) {
      if (layerField[i] < 0) continue;
      row.SetValue(i, ValueOfOgr(feature, layerField[i], fields.At(i).type));
    }
    const GeometryDef* def = table_.GetGeometryDef();
    if (!def) return;
    const OGRGeometry* shape = feature.GetGeometryRef();
    if (!shape) {
      row.ClearShape();
      return;
    }
    wkb_.resize(static_cast<std::size_t>(shape->WkbSize()));
    if (shape->exportToWkb(wkbNDR, wkb_.data(), wkbVariantIso) != OGRERR_NONE)
      throw GeodataError(
          Status::Fail, "Unable to read the shape of row " + std::to_string(feature.GetFID()) + " of " + table_.Name());
    try {
      geometry::Geometry g = ReadWkb(wkb_);
      g.SetHasZ(def->hasZ);
      g.SetHasM(def->hasM);
      g.SetSpatialReference(def->spatialReference);
      if (transform_) transform_->Transform(g);
      row.SetShape(std::move(g));
    } catch (const geometry::GeometryError& e) {
      throw GeodataError(Status::Fail,
                         "Row " + std::to_string(feature.GetFID()) + " of " + table_.Name() + ": " + e.what());
    }
  }

 private:
  const OgrTable& table_;
  std::optional<geometry::CoordinateTransform> transform_;
  std::vector<std::uint8_t> wkb_;
};

// Fills a feature from a row for writing. The layer's columns are looked up once, and a value that already has its
// field's type and fits goes to the feature without a converted copy: rows are written by the hundred thousand.
class RowWriter {
 public:
  explicit RowWriter(const OgrTable& table) : table_(table), feature_(Owned(nullptr)), kind_(table.Store().Kind()) {
    feature_ = Owned(OGRFeature::CreateFeature(table.Layer().GetLayerDefn()));
    const Fields& fields = table.GetFields();
    const auto& layerField = table.LayerFieldIndex();
    for (std::size_t i = 1; i < fields.Count(); ++i) {
      if (layerField[i] < 0) continue;
      const OGRFieldDefn* defn = feature_->GetFieldDefnRef(layerField[i]);
      columns_.push_back({i, {layerField[i], static_cast<int>(defn->GetType()), defn->GetWidth()}});
    }
    if (const GeometryDef* def = table.GetGeometryDef()) {
      def_ = def;
      options_.curves = StoreKeepsCurves(kind_);
      const OGRSpatialReference* srs = table.Layer().GetSpatialRef();
      srs_ = srs;
    }
  }

  OGRFeature& Build(const Row& row, std::int64_t rowNumber) {
    const Fields& fields = table_.GetFields();
    for (const auto& [i, column] : columns_) {
      const Field& field = fields.At(i);
      try {
        const Variant& given = row.ValueOrNull(i);
        if (FitsFieldAsItIs(field, given)) {
          SetOgrValue(*feature_, column, field, given, kind_);
        } else {
          SetOgrValue(*feature_, column, field, ConvertForField(field, given), kind_);
        }
      } catch (const GeodataError& e) {
        throw GeodataError(e.GetStatus(),
                           "Row " + std::to_string(rowNumber) + " of " + table_.Name() + ": " + e.what());
      }
    }
    if (def_) SetShape(row, rowNumber);
    return *feature_;
  }
  /// The feature as built, to be stored later; the next Build fills `next`, or a new feature when there is none.
  FeaturePtr Take(FeaturePtr next) {
    FeaturePtr built = std::move(feature_);
    feature_ = next ? std::move(next) : Owned(OGRFeature::CreateFeature(built->GetDefnRef()));
    return built;
  }

 private:
  void SetShape(const Row& row, std::int64_t rowNumber) {
    if (!row.HasShape() || row.Shape().IsEmpty()) {
      feature_->SetGeometryDirectly(nullptr);
      return;
    }
    const geometry::Geometry& shape = row.Shape();
    if (def_->type != geometry::GeometryType::Null && shape.Type() != def_->type)
      throw GeodataError(Status::InvalidArgument, "Row " + std::to_string(rowNumber) + " of " + table_.Name() +
                                                      ": its shape is not of the class's geometry type");
    if (shape.Type() == geometry::GeometryType::Polyline && !shape.HasCurves()) {
      if (!RefillStraightLines(shape)) feature_->SetGeometryDirectly(StraightLines(shape).release());
      return;
    }
    if (shape.Type() == geometry::GeometryType::Point && RefillPoint(shape)) return;
    wkb_.clear();
    options_.maxDeviation = DeviationFor(shape);
    try {
      if (shape.HasZ() == def_->hasZ && shape.HasM() == def_->hasM) {
        AppendWkb(shape, options_, wkb_);
      } else {
        geometry::Geometry aligned = shape;
        aligned.SetHasZ(def_->hasZ);
        aligned.SetHasM(def_->hasM);
        AppendWkb(aligned, options_, wkb_);
      }
    } catch (const geometry::GeometryError& e) {
      throw GeodataError(Status::InvalidArgument,
                         "Row " + std::to_string(rowNumber) + " of " + table_.Name() + ": " + e.what());
    }
    OGRGeometry* g = nullptr;
    if (OGRGeometryFactory::createFromWkb(wkb_.data(), nullptr, &g, wkb_.size(), wkbVariantIso) != OGRERR_NONE)
      throw GeodataError(Status::Fail,
                         "Row " + std::to_string(rowNumber) + " of " + table_.Name() + ": its shape cannot be stored");
    if (srs_) g->assignSpatialReference(const_cast<OGRSpatialReference*>(srs_));
    feature_->SetGeometryDirectly(g);
  }

  // The geometry that the binary form of a polyline without arcs reads back as, made without that form: most
  // lines of a drawing are such polylines.
  std::unique_ptr<OGRMultiLineString> StraightLines(const geometry::Geometry& shape) const {
    auto lines = std::make_unique<OGRMultiLineString>();
    for (const geometry::Path& path : shape.Parts()) {
      auto line = std::make_unique<OGRLineString>();
      FillLine(*line, path);
      lines->addGeometryDirectly(line.release());
    }
    lines->set3D(def_->hasZ ? TRUE : FALSE);
    lines->setMeasured(def_->hasM ? TRUE : FALSE);
    if (srs_) lines->assignSpatialReference(const_cast<OGRSpatialReference*>(srs_));
    return lines;
  }

  // A feature filled again keeps the lines of its last row when the new shape has as many parts: only the points
  // change, which spares the allocations of a new geometry for most rows.
  bool RefillStraightLines(const geometry::Geometry& shape) {
    OGRGeometry* held = feature_->GetGeometryRef();
    if (held == nullptr || wkbFlatten(held->getGeometryType()) != wkbMultiLineString) return false;
    OGRMultiLineString* lines = held->toMultiLineString();
    const auto& parts = shape.Parts();
    if (static_cast<std::size_t>(lines->getNumGeometries()) != parts.size()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) FillLine(*lines->getGeometryRef(static_cast<int>(i)), parts[i]);
    return true;
  }

  // A point of a feature filled again is moved in place, as the lines are refilled: a class of points would
  // otherwise make, and free, a geometry with its reference to the coordinate system for every row. The point held
  // was made from this class's binary form, so it has the class's Z and M already.
  bool RefillPoint(const geometry::Geometry& shape) {
    OGRGeometry* held = feature_->GetGeometryRef();
    if (held == nullptr || wkbFlatten(held->getGeometryType()) != wkbPoint || shape.Points().empty()) return false;
    OGRPoint* point = held->toPoint();
    const geometry::Point& p = shape.Points().front();
    point->setX(p.x);
    point->setY(p.y);
    if (def_->hasZ) point->setZ(p.z);
    if (def_->hasM) point->setM(p.m);
    return true;
  }

  void FillLine(OGRLineString& line, const geometry::Path& path) const {
    const auto vertices = path.Vertices();
    line.setNumPoints(static_cast<int>(vertices.size()), FALSE);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const geometry::Point& p = vertices[i];
      const int at = static_cast<int>(i);
      if (def_->hasZ && def_->hasM) {
        line.setPoint(at, p.x, p.y, p.z, p.m);
      } else if (def_->hasZ) {
        line.setPoint(at, p.x, p.y, p.z);
      } else if (def_->hasM) {
        line.setPointM(at, p.x, p.y, p.m);
      } else {
        line.setPoint(at, p.x, p.y);
      }
    }
  }

  const OgrTable& table_;
  FeaturePtr feature_;
  WorkspaceKind kind_;
  std::vector<std::pair<std::size_t, OgrColumn>> columns_;  // by our field position
  const GeometryDef* def_ = nullptr;
  const OGRSpatialReference* srs_ = nullptr;
  WkbOptions options_;
  std::vector<std::uint8_t> wkb_;
};

// Rows in the layer's own order, which for every store here is ascending id.
class SequentialSource : public RowSource {
 public:
  SequentialSource(std::shared_ptr<OgrTable> table, const QueryFilter& filter)
      : table_(std::move(table)), reader_(*table_, filter), layer_(table_->Layer()), claim_(table_->ClaimReading()) {
    GdalErrorScope errors;
    layer_.SetAttributeFilter(nullptr);
    layer_.SetSpatialFilter(nullptr);
    layer_.ResetReading();
  }
  const std::shared_ptr<const Fields>& GetFields() const override { return table_->SharedFields(); }
  bool Next(Row& row) override {
    if (done_) return false;
    if (table_->ReadingClaim() != claim_)
      throw GeodataError(Status::Unexpected, "Another cursor took over reading " + table_->Name());
    GdalErrorScope errors;
    FeaturePtr feature = Owned(layer_.GetNextFeature());
    if (!feature) {
      if (errors.Failed()) throw GeodataError(Status::Fail, "Unable to read " + table_->Name() + errors.Cause());
      done_ = true;
      return false;
    }
    reader_.Fill(*feature, row);
    return true;
  }

 private:
  std::shared_ptr<OgrTable> table_;
  RowReader reader_;
  OGRLayer& layer_;
  std::uint64_t claim_;
  bool done_ = false;
};

// Rows fetched one by one from an ascending id list.
class IdSource : public RowEditor {
 public:
  IdSource(std::shared_ptr<OgrTable> table, const QueryFilter& filter, bool editing)
      : table_(std::move(table)), reader_(*table_, filter), ids_(table_->MatchingIds(filter)) {
    if (editing) {
      table_->Store().RequireWritable();
      writer_.emplace(*table_);
      ownsTransaction_ = table_->Store().BeginWrite();
    }
  }
  ~IdSource() override {
    if (ownsTransaction_ && !committed_) table_->Store().RollbackWrite();
  }
  const std::shared_ptr<const Fields>& GetFields() const override { return table_->SharedFields(); }
  bool Next(Row& row) override {
    OGRLayer& layer = table_->Layer();
    while (position_ < ids_.size()) {
      current_ = ids_[position_++];
      GdalErrorScope errors;
      FeaturePtr feature = Owned(layer.GetFeature(current_));
      if (!feature) {
        if (errors.Failed())
          throw GeodataError(Status::Fail, "Unable to read row " + std::to_string(current_) + " of " + table_->Name() +
                                               errors.Cause());
        continue;  // deleted since the ids were taken
      }
      reader_.Fill(*feature, row);
      return true;
    }
    current_ = -1;
    return false;
  }
  void UpdateCurrent(const Row& row) override {
    RequireCurrent();
    OGRFeature& feature = writer_->Build(row, current_);
    feature.SetFID(current_);
    GdalErrorScope errors;
    if (table_->Layer().SetFeature(&feature) != OGRERR_NONE || errors.Failed())
      throw GeodataError(Status::Fail,
                         "Unable to update row " + std::to_string(current_) + " of " + table_->Name() + errors.Cause());
  }
  void DeleteCurrent() override {
    RequireCurrent();
    GdalErrorScope errors;
    if (table_->Layer().DeleteFeature(current_) != OGRERR_NONE)
      throw GeodataError(Status::Fail,
                         "Unable to delete row " + std::to_string(current_) + " of " + table_->Name() + errors.Cause());
  }
  void Commit() override {
    if (ownsTransaction_) table_->Store().CommitWrite();
    GdalErrorScope errors;
    errno = 0;
    if (table_->Layer().SyncToDisk() != OGRERR_NONE || errors.Failed())
      throw GeodataError(Status::Fail, "Unable to write " + table_->Name() + WriteCause(errors, errno));
    committed_ = true;
  }

 private:
  void RequireCurrent() const {
    if (!writer_) throw GeodataError(Status::Unexpected, "A search cursor cannot change rows");
    if (current_ < 0) throw GeodataError(Status::Unexpected, "There is no current row to change");
  }
  std::shared_ptr<OgrTable> table_;
  RowReader reader_;
  std::vector<std::int64_t> ids_;
  std::size_t position_ = 0;
  std::int64_t current_ = -1;
  std::optional<RowWriter> writer_;
  bool ownsTransaction_ = false;
  bool committed_ = false;
};

// How a feature reaches its layer. Before GDAL 3.7, OGRLayer::CreateFeature asks the layer for every feature
// whether it keeps curves and measures, to convert the shape when it does not: for a .gdb two chains of name
// comparisons, a twentieth of the writing thread's time in a copy. A layer that keeps both converts nothing, so its
// features go straight to the layer's own store (ICreateFeature, what CreateFeature calls next); later versions ask
// once per layer and are called as they are.
struct LayerStore : OGRLayer {
  using OGRLayer::ICreateFeature;
};
OGRErr (OGRLayer::*StoreOf(OGRLayer& layer))(OGRFeature*) {
#if GDAL_VERSION_NUM < GDAL_COMPUTE_VERSION(3, 7, 0)
  if (layer.TestCapability(OLCCurveGeometries) && layer.TestCapability(OLCMeasuredGeometries))
    return &LayerStore::ICreateFeature;
#else
  (void)layer;
#endif
  return &OGRLayer::CreateFeature;
}

/// A row built into a feature of its layer, on whichever thread prepared it; only the write touches the store.
struct PreparedFeature : PreparedRow {
  explicit PreparedFeature(FeaturePtr built) : feature(std::move(built)) {}
  FeaturePtr feature;
};

class OgrSink : public RowSink {
 public:
  explicit OgrSink(std::shared_ptr<OgrTable> table)
      : table_(std::move(table)), layer_(table_->Layer()), writer_(*table_), preparer_(*table_) {
    table_->Store().RequireWritable();
    ownsTransaction_ = table_->Store().BeginWrite();
  }
  ~OgrSink() override {
    if (ownsTransaction_ && !committed_) table_->Store().RollbackWrite();
  }
  const std::shared_ptr<const Fields>& GetFields() const override { return table_->SharedFields(); }
  std::int64_t Insert(const Row& row) override { return Write(writer_.Build(row, count_ + 1)); }
  // Building a feature is a fair part of storing a row; the preparer has its own feature and buffers, so that it
  // can build on another thread while this one writes. Written features go back to the preparer, a few hundred at
  // a time, to be filled again: making one per row and freeing it on the other thread costs more in the allocator
  // than the build, and handing back each one alone more in the lock.
  std::unique_ptr<PreparedRow> Prepare(const Row& row) override {
    preparer_.Build(row, ++prepared_);
    if (reusable_.empty()) {
      std::scoped_lock lock(spareMutex_);
      reusable_.swap(spare_);
    }
    FeaturePtr next = Owned(nullptr);
    if (!reusable_.empty()) {
      next = std::move(reusable_.back());
      reusable_.pop_back();
    }
    return std::make_unique<PreparedFeature>(preparer_.Take(std::move(next)));
  }
  std::int64_t InsertPrepared(PreparedRow& row) override {
    FeaturePtr& feature = static_cast<PreparedFeature&>(row).feature;
    const std::int64_t id = Write(*feature);
    written_.push_back(std::move(feature));
    if (written_.size() == kHandBack) {
      std::scoped_lock lock(spareMutex_);
      std::ranges::move(written_, std::back_inserter(spare_));
      written_.clear();
    }
    return id;
  }
  void Commit() override {
    if (committed_) return;
    quiet_.reset();
    if (ownsTransaction_) table_->Store().CommitWrite();
    GdalErrorScope errors;
    errno = 0;
    if (table_->Layer().SyncToDisk() != OGRERR_NONE || errors.Failed()) {
      // The file that could not take a row cannot take the rest: the cause is the one that row met.
      throw GeodataError(Status::Fail,
                         "Unable to write " + table_->Name() + WriteCause(errors, errno != 0 ? errno : systemError_));
    }
    committed_ = true;
  }

 private:
  std::int64_t Write(OGRFeature& feature) {
    if (committed_) throw GeodataError(Status::Unexpected, "The insert cursor of " + table_->Name() + " is closed");
    ++count_;
    feature.SetFID(OGRNullFID);
    // One scope serves every write of the cursor, each write clearing what the one before left: a scope of its own
    // for each row costs a twentieth of a copy into a .gdb. The scopes of this thread all keep the library quiet, so
    // that this one ends out of their order changes nothing.
    if (!quiet_) quiet_.emplace();
    quiet_->Clear();
    errno = 0;
    if ((layer_.*create_)(&feature) != OGRERR_NONE || quiet_->Failed()) {
      if (errno != 0) systemError_ = errno;
      throw GeodataError(Status::Fail, "Unable to write row " + std::to_string(count_) + " to " + table_->Name() +
                                           WriteCause(*quiet_, systemError_));
    }
    return feature.GetFID();
  }

  // What the writing thread and the preparing thread change row by row lies on cache lines of its own for each:
  // on a shared line, every row's count or push by one thread would take the line from the other, which costs the
  // writing thread of a copy more than its own bookkeeping.
  static constexpr std::size_t kCacheLine = 128;  // two lines, which processors fetch in pairs

  std::shared_ptr<OgrTable> table_;
  OGRLayer& layer_;  // found once: looking it up by name for every row costs more than the write
  OGRErr (OGRLayer::*create_)(OGRFeature*) = StoreOf(layer_);
  RowWriter writer_;
  bool ownsTransaction_ = false;
  static constexpr std::size_t kHandBack = 256;
  // The writing thread's.
  alignas(kCacheLine) std::vector<FeaturePtr> written_;  // until handed back
  bool committed_ = false;
  std::int64_t count_ = 0;
  std::optional<GdalErrorScope> quiet_;  // from the first write to the commit
  int systemError_ = 0;                  // the system's cause of the last write that failed, for the commit's failure
  // The preparing thread's.
  alignas(kCacheLine) RowWriter preparer_;
  std::vector<FeaturePtr> reusable_;  // taken from spare_
  std::int64_t prepared_ = 0;
  // Between the two.
  alignas(kCacheLine) std::mutex spareMutex_;  // guards spare_ alone
  std::vector<FeaturePtr> spare_;              // handed back, not yet taken
};

bool HasConditions(const QueryFilter& filter) {
  return !filter.whereClause.empty() || filter.extent || filter.objectIds;
}

/// Whether a GeoPackage stores a table's shapes under one of its placeholders for "no coordinate system": srs_id 0
/// (undefined geographic), -1 (undefined Cartesian), or any system whose definition is "undefined". The reader
/// names them "Undefined geographic SRS" and the like; taken as systems they would label and project the shapes.
bool StoredWithoutSystem(OgrWorkspace& workspace, const std::string& table) {
  const auto rows = workspace.QueryTexts(
      "SELECT g.srs_id, lower(trim(coalesce(s.definition, ''))) FROM gpkg_geometry_columns g "
      "LEFT JOIN gpkg_spatial_ref_sys s ON s.srs_id = g.srs_id WHERE lower(g.table_name) = lower(" +
      QuoteLiteral(table) + ")");
  if (rows.empty()) return false;
  const std::string& row = rows.front();
  const std::size_t split = row.find('\x1f');
  const std::string id = row.substr(0, split);
  const std::string definition = split == std::string::npos ? std::string() : row.substr(split + 1);
  return id == "0" || id == "-1" || definition == "undefined";
}

}  // namespace

OgrTable::OgrTable(std::shared_ptr<OgrWorkspace> workspace, std::string name)
    : workspace_(std::move(workspace)), name_(std::move(name)) {
  Refresh();
}

OGRLayer& OgrTable::Layer() const {
  OGRLayer* layer = workspace_->FindLayer(name_);
  if (!layer) throw GeodataError(Status::FileNotFound, "The table " + name_ + " no longer exists");
  return *layer;
}

void OgrTable::Refresh() {
  OGRLayer& layer = Layer();
  OGRFeatureDefn* defn = layer.GetLayerDefn();
  auto fields = std::make_shared<Fields>();
  Field oid;
  oid.name = *layer.GetFIDColumn() ? layer.GetFIDColumn() : "FID";
  oid.type = FieldType::ObjectId;
  oid.nullable = false;
  oid.required = true;
  oid.editable = false;
  fields->Append(oid);
  layerField_ = {-1};
  geometryDef_.reset();
  if (defn->GetGeomFieldCount() > 0) {
    const OGRGeomFieldDefn* geom = defn->GetGeomFieldDefn(0);
    GeometryDef def;
    def.type = GeometryTypeOfOgr(geom->GetType());
    def.hasZ = OGR_GT_HasZ(geom->GetType()) != 0;
    def.hasM = OGR_GT_HasM(geom->GetType()) != 0;
    const OGRSpatialReference* srs = geom->GetSpatialRef();
    if (srs != nullptr && workspace_->Kind() == WorkspaceKind::GeoPackage && StoredWithoutSystem(*workspace_, name_)) {
      srs = nullptr;
    }
    if (srs != nullptr) {
      char* wkt = nullptr;
      const std::array<const char*, 2> options = {"FORMAT=WKT1_GDAL", nullptr};
      if (srs->exportToWkt(&wkt, options.data()) == OGRERR_NONE && wkt) {
        try {
          def.spatialReference = geometry::SpatialReference::FromDefinition(wkt);
        } catch (const geometry::GeometryError&) {
          // A system PROJ cannot read stays unknown; the rows are still readable.
        }
      }
      CPLFree(wkt);
    }
    Field shape;
    shape.name = *geom->GetNameRef() ? geom->GetNameRef() : "Shape";
    shape.type = FieldType::Geometry;
    shape.required = true;
    shape.geometryDef = def;
    fields->Append(shape);
    layerField_.push_back(-1);
    geometryDef_ = def;
  }
  for (int i = 0; i < defn->GetFieldCount(); ++i) {
    fields->Append(FieldOfOgr(*defn->GetFieldDefn(i)));
    layerField_.push_back(i);
  }
  if (workspace_->Kind() == WorkspaceKind::GeoPackage) {
    // Aliases live in the schema table's "title" column: "name" is unique across the file.
    const bool described = !workspace_
                                ->QueryTexts(
                                    "SELECT name FROM sqlite_master WHERE name = 'gpkg_data_columns' AND "
                                    "type IN ('table', 'view')")
                                .empty();
    const auto rows = !described
                          ? std::vector<std::string>()
                          : workspace_->QueryTexts(
                                "SELECT column_name, title FROM gpkg_data_columns WHERE lower(table_name) = lower(" +
                                QuoteLiteral(name_) + ") AND title IS NOT NULL");
    for (const std::string& row : rows) {
      const std::size_t split = row.find('\x1f');
      if (split == std::string::npos) continue;
      const int index = fields->FindField(row.substr(0, split));
      if (index >= 0) fields->At(static_cast<std::size_t>(index)).alias = row.substr(split + 1);
    }
  }
  fields_ = std::move(fields);
  featureDataset_ = workspace_->DatasetOf(name_);
}

std::vector<std::int64_t> OgrTable::MatchingIds(const QueryFilter& filter) {
  OGRLayer& layer = Layer();
  ClaimReading();
  std::vector<std::int64_t> ids;
  // Without any condition every row matches, so the ids are read too.
  const bool scan = !filter.whereClause.empty() || filter.extent || !filter.objectIds;
  if (scan) {
    LayerScan restore{layer};
    GdalErrorScope errors;
    // Only the ids are needed; the shape only to test it against the extent.
    // The clause is evaluated by SQLite for every store: a GeoPackage is SQLite itself, and the other stores' own
    // filters differ (a .gdb compares text ignoring case), so their rows' values go through an SQLite table instead.
    std::optional<SqlFilter> sql;
    std::vector<int> sqlColumns;
    const bool ownFilter = workspace_->Kind() == WorkspaceKind::GeoPackage;
    if (!filter.whereClause.empty()) CheckWhereClause(filter.whereClause);
    if (!filter.whereClause.empty() && !ownFilter) {
      std::vector<Field> columns;
      for (std::size_t i = 1; i < fields_->Count(); ++i) {
        if (layerField_[i] < 0) continue;
        columns.push_back(fields_->At(i));
        sqlColumns.push_back(static_cast<int>(i));
      }
      sql.emplace(columns, filter.whereClause);
    }
    CPLStringList ignored;
    for (std::size_t i = 1; i < fields_->Count(); ++i)
      if (layerField_[i] >= 0 && !sql) ignored.AddString(fields_->At(i).name.c_str());
    if (!filter.extent) ignored.AddString("OGR_GEOMETRY");
    layer.SetIgnoredFields(const_cast<const char**>(ignored.List()));
    if (!filter.whereClause.empty() && ownFilter) {
      const std::string clause = "(" + filter.whereClause + ")";
      if (layer.SetAttributeFilter(clause.c_str()) != OGRERR_NONE)
        throw GeodataError(Status::InvalidArgument,
                           "Invalid where clause \"" + filter.whereClause + "\" for " + name_ + errors.Cause());
    }
    if (filter.extent) {
      const WKSEnvelope& e = *filter.extent;
      layer.SetSpatialFilterRect(e.xMin, e.yMin, e.xMax, e.yMax);
    }
    layer.ResetReading();
    std::vector<Variant> values(sqlColumns.size());
    while (FeaturePtr feature = Owned(layer.GetNextFeature())) {
      if (!sql) {
        ids.push_back(feature->GetFID());
        continue;
      }
      for (std::size_t k = 0; k < sqlColumns.size(); ++k) {
        const auto i = static_cast<std::size_t>(sqlColumns[k]);
        values[k] = ValueOfOgr(*feature, layerField_[i], fields_->At(i).type);
        if (const Date* date = values[k].Get<Date>()) values[k] = Variant(date->ToIsoText());
      }
      sql->Add(feature->GetFID(), values);
    }
    if (errors.Failed()) {
      throw GeodataError(
          filter.whereClause.empty() ? Status::Fail : Status::InvalidArgument,
          (filter.whereClause.empty() ? "Unable to read " + name_
                                      : "Invalid where clause \"" + filter.whereClause + "\" for " + name_) +
              errors.Cause());
    }
    if (sql) ids = sql->Matching();
    std::sort(ids.begin(), ids.end());
  }
  if (filter.objectIds) {
    std::vector<std::int64_t> wanted = *filter.objectIds;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!scan) return wanted;
    std::vector<std::int64_t> both;
    std::set_intersection(ids.begin(), ids.end(), wanted.begin(), wanted.end(), std::back_inserter(both));
    return both;
  }
  return ids;
}

SearchCursor OgrTable::Search(const QueryFilter& filter) {
  auto self = shared_from_this();
  if (workspace_->Kind() == WorkspaceKind::GeoPackage) {
    if (auto source = MakeGeoPackageSource(self, filter)) return SearchCursor(std::move(source));
  }
  if (!HasConditions(filter)) return SearchCursor(std::make_unique<SequentialSource>(self, filter));
  return SearchCursor(std::make_unique<IdSource>(self, filter, false));
}

InsertCursor OgrTable::Insert() {
  auto self = shared_from_this();
  workspace_->RequireWritable();
  if (workspace_->Kind() == WorkspaceKind::GeoPackage) {
    if (auto sink = MakeGeoPackageSink(self)) return InsertCursor(std::move(sink));
  }
  return InsertCursor(std::make_unique<OgrSink>(self));
}

UpdateCursor OgrTable::Update(const QueryFilter& filter) {
  auto self = shared_from_this();
  return UpdateCursor(std::make_unique<IdSource>(self, filter, true));
}

std::int64_t OgrTable::RowCount(const QueryFilter& filter) {
  if (!HasConditions(filter)) {
    if (workspace_->Kind() == WorkspaceKind::GeoPackage) {
      if (auto count = GeoPackageRowCount(*this)) return *count;
    }
    GdalErrorScope errors;
    const GIntBig count = Layer().GetFeatureCount(TRUE);
    if (count < 0) throw GeodataError(Status::Fail, "Unable to count the rows of " + name_ + errors.Cause());
    return count;
  }
  if (!filter.objectIds) return static_cast<std::int64_t>(MatchingIds(filter).size());
  std::int64_t count = 0;
  for (SearchCursor cursor = Search(filter); const Row& row : cursor) {
    (void)row;
    ++count;
  }
  return count;
}

WKSEnvelope OgrTable::Extent() {
  if (!geometryDef_) return {};
  if (workspace_->Kind() == WorkspaceKind::GeoPackage) {
    if (auto extent = GeoPackageExtent(*this)) return *extent;
  }
  OGREnvelope e;
  GdalErrorScope errors;
  if (Layer().GetExtent(&e, TRUE) != OGRERR_NONE) return {};
  return WKSEnvelope::Of(e.MinX, e.MinY, e.MaxX, e.MaxY);
}

void OgrTable::AddField(const Field& field) {
  workspace_->RequireWritable();
  if (fields_->FindField(field.name) >= 0)
    throw GeodataError(kOutputExists, "Field " + field.name + " already exists in " + name_);
  OGRFieldDefn defn("", OFTString);
  FillOgrFieldDefinition(field, workspace_->Kind(), defn);
  GdalErrorScope errors;
  if (Layer().CreateField(&defn, TRUE) != OGRERR_NONE || errors.Failed())
    throw GeodataError(Status::Fail, "Unable to add field " + field.name + " to " + name_ + errors.Cause());
  Refresh();
  if (!field.alias.empty() && workspace_->Kind() == WorkspaceKind::GeoPackage) {
    SetFieldAlias(fields_->At(fields_->Count() - 1).name, field.alias);
  }
}

void OgrTable::SetFieldAlias(std::string_view fieldName, std::string_view alias) {
  workspace_->RequireWritable();
  const int index = fields_->FindField(fieldName);
  if (index < 0)
    throw GeodataError(Status::InvalidArgument, "There is no field " + std::string(fieldName) + " in " + name_);
  if (workspace_->Kind() != WorkspaceKind::GeoPackage)
    throw GeodataError(Status::NotImplemented, "The aliases of " + name_ + " can only be given when it is created");
  const std::string& column = fields_->At(static_cast<std::size_t>(index)).name;
  // A file without extensions yet has no register of them either.
  workspace_->ExecuteStatement(
      "CREATE TABLE IF NOT EXISTS gpkg_extensions (table_name TEXT, column_name TEXT, extension_name TEXT NOT NULL, "
      "definition TEXT NOT NULL, scope TEXT NOT NULL, CONSTRAINT ge_tce UNIQUE (table_name, column_name, "
      "extension_name))");
  workspace_->ExecuteStatement(
      "CREATE TABLE IF NOT EXISTS gpkg_data_columns (table_name TEXT NOT NULL, column_name TEXT NOT NULL, name TEXT, "
      "title TEXT, description TEXT, mime_type TEXT, constraint_name TEXT, "
      "CONSTRAINT pk_gdc PRIMARY KEY (table_name, column_name), CONSTRAINT gdc_tn UNIQUE (table_name, name))");
  const auto registered = workspace_->QueryTexts(
      "SELECT 1 FROM gpkg_extensions WHERE table_name = 'gpkg_data_columns' AND extension_name = 'gpkg_schema'");
  if (registered.empty())
    workspace_->ExecuteStatement(
        "INSERT INTO gpkg_extensions (table_name, column_name, extension_name, definition, scope) VALUES "
        "('gpkg_data_columns', NULL, 'gpkg_schema', 'http://www.geopackage.org/spec121/#extension_schema', "
        "'read-write')");
  workspace_->ExecuteStatement("INSERT INTO gpkg_data_columns (table_name, column_name, title) VALUES (" +
                               QuoteLiteral(name_) + ", " + QuoteLiteral(column) + ", " + QuoteLiteral(alias) +
                               ") ON CONFLICT (table_name, column_name) DO UPDATE SET title = excluded.title");
  std::const_pointer_cast<Fields>(fields_)->At(static_cast<std::size_t>(index)).alias = std::string(alias);
}

std::vector<IndexDef> OgrTable::Indexes() {
  if (workspace_->Kind() != WorkspaceKind::GeoPackage) return {};
  return GeoPackageIndexes(*this);
}

void OgrTable::AddIndex(const IndexDef& index) {
  workspace_->RequireWritable();
  if (index.fieldNames.empty()) throw GeodataError(Status::InvalidArgument, "An index needs at least one field");
  std::vector<std::string> columns;
  for (const std::string& name : index.fieldNames) {
    const int i = fields_->FindField(name);
    if (i < 0) throw GeodataError(Status::InvalidArgument, "There is no field " + name + " in " + name_);
    columns.push_back(fields_->At(static_cast<std::size_t>(i)).name);
  }
  std::string sql;
  switch (workspace_->Kind()) {
    case WorkspaceKind::GeoPackage: {
      sql = std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " + QuoteIdentifier(index.name) + " ON " +
            QuoteIdentifier(name_) + " (";
      for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + QuoteIdentifier(columns[i]);
      sql += ")";
      break;
    }
    case WorkspaceKind::FileGeodatabase:
      if (columns.size() != 1) throw GeodataError(Status::NotImplemented, "A .gdb index holds one field");
      // The store reads this statement without quotes; the names are the schema's own, the index name is checked.
      if (index.name.empty() || index.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789_") != std::string::npos)
        throw GeodataError(Status::InvalidArgument, "Invalid index name \"" + index.name + "\"");
      sql = "CREATE INDEX " + index.name + " ON " + name_ + "(" + columns[0] + ")";
      break;
    case WorkspaceKind::Folder:
      if (columns.size() != 1) throw GeodataError(Status::NotImplemented, "A .dbf index holds one field");
      sql = "CREATE INDEX ON " + QuoteIdentifier(name_) + " USING " + QuoteIdentifier(columns[0]);
      break;
    default:
      throw GeodataError(Status::AccessDenied, name_ + " is read-only");
  }
  workspace_->ExecuteStatement(sql);
}

bool OgrTable::HasSpatialIndex() {
  if (!geometryDef_) return false;
  switch (workspace_->Kind()) {
    case WorkspaceKind::GeoPackage: {
      const auto rows = workspace_->QueryTexts("SELECT HasSpatialIndex(" + QuoteLiteral(name_) + ", " +
                                               QuoteLiteral(fields_->At(1).name) + ")");
      return !rows.empty() && rows.front() == "1";
    }
    case WorkspaceKind::Folder:
      return workspace_->Path().Join(name_ + ".qix").Exists();
    case WorkspaceKind::FileGeodatabase:
      return true;  // the store builds one with every feature class
    default:
      return false;
  }
}

void OgrTable::CreateSpatialIndex() {
  workspace_->RequireWritable();
  if (!geometryDef_) throw GeodataError(Status::InvalidArgument, name_ + " is a table and has no shapes to index");
  if (HasSpatialIndex()) return;
  switch (workspace_->Kind()) {
    case WorkspaceKind::GeoPackage:
      workspace_->QueryTexts("SELECT CreateSpatialIndex(" + QuoteLiteral(name_) + ", " +
                             QuoteLiteral(fields_->At(1).name) + ")");
      return;
    case WorkspaceKind::Folder:
      workspace_->ExecuteStatement("CREATE SPATIAL INDEX ON " + QuoteIdentifier(name_));
      return;
    default:
      return;
  }
}

Subtypes OgrTable::GetSubtypes() {
  Subtypes subtypes;
  if (workspace_->Kind() != WorkspaceKind::GeoPackage) return subtypes;
  const std::string text = workspace_->LayerMetadata(name_, kSubtypesKey);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return subtypes;
  subtypes.fieldName = json.value("field", "");
  subtypes.defaultCode = json.value("default", 0);
  for (const auto& item : json.value("subtypes", nlohmann::json::array()))
    subtypes.subtypes.push_back({item.value("code", 0), item.value("name", "")});
  return subtypes;
}

void OgrTable::SetSubtypes(const Subtypes& subtypes) {
  workspace_->RequireWritable();
  if (workspace_->Kind() != WorkspaceKind::GeoPackage)
    throw GeodataError(Status::NotImplemented, "Subtypes of " + name_ + " cannot be stored in this workspace");
  const int index = fields_->FindField(subtypes.fieldName);
  if (index < 0 || (fields_->At(static_cast<std::size_t>(index)).type != FieldType::SmallInteger &&
                    fields_->At(static_cast<std::size_t>(index)).type != FieldType::Integer))
    throw GeodataError(Status::InvalidArgument, "The subtype field of " + name_ + " must be an integer field");
  nlohmann::json json;
  json["field"] = fields_->At(static_cast<std::size_t>(index)).name;
  json["default"] = subtypes.defaultCode;
  json["subtypes"] = nlohmann::json::array();
  for (const Subtype& s : subtypes.subtypes) json["subtypes"].push_back({{"code", s.code}, {"name", s.name}});
  workspace_->SetLayerMetadata(name_, kSubtypesKey, json.dump());
}

}  // namespace mbx::host::geodata
