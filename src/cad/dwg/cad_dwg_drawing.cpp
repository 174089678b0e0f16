/*
 * Presents a DWG, DXF or DXB database of the drawing kit as a host drawing: opening, creating and
 * saving it, walking its model space and layers, and adding layers. The database is shared with
 * the adapters handed out for its entities. Walks go forward only, and their position lives in one
 * Walk record that GetFirstEntity resets and the Next calls advance. Kit failures in opening,
 * creating and saving are caught here, clear the floating-point flags and leave the drawing marked
 * as not open.
 */
#include "cad/dwg/cad_dwg_drawing.h"

#include <algorithm>
#include <cfenv>

#include "cad/dwg/dwg_adapters.h"
#include "cad/kit_host_services.h"
#include "cad/kit_operations.h"
#include "kit/model/entity_geometry.h"

namespace mbx::cad {

// With no layer the record keeps its defaults.
CadDwgLayerRecord::CadDwgLayerRecord(const kit::Database& database, const kit::Layer* layer) {
  if (layer) LoadFromLayer(database, *layer);
}

// Takes layer "0" as the pattern for a new record, its name and handle included; AddLayer refuses
// that name, so the caller has to set another first.
CadDwgLayerRecord::CadDwgLayerRecord(const kit::Database& database) {
  if (const auto* layer = database.layers.Find("0")) LoadFromLayer(database, *layer);
}

void CadDwgLayerRecord::LoadFromLayer(const kit::Database& database, const kit::Layer& layer) {
  SetColor(static_cast<std::uint16_t>(layer.color.index));
  SetFlags({(layer.flags & kit::Layer::Frozen) != 0, (layer.flags & kit::Layer::Locked) != 0, !layer.off,
            (layer.flags & kit::Layer::FrozenInNewViewports) != 0, layer.plottable});
  SetHandle(layer.handle.Hex());
  SetName(layer.name);
  SetDescription(layer.description);
  // Looked up so that the record carries the name as the linetype table spells it; a linetype
  // missing from the table gives an empty name.
  const auto* linetype = database.linetypes.Find(layer.linetype);
  SetLinetype(linetype ? linetype->name : std::string());
  SetLineWt(layer.lineWeight);
}

namespace {

std::string FormatOfFileType(int fileType) {
  switch (fileType) {
    case 0:
      return "DWG";
    case 1:
      return "DXF";
    case 2:
      return "DXB";
    default:
      // Matches no form that SaveDrawingAs knows, so such a drawing can be read but not saved.
      return "XXX";
  }
}

/// The floating-point state after a failure of the format library, which may have left exceptions raised.
void ResetFloatingPoint() { std::feclearexcept(FE_ALL_EXCEPT); }

DrawingFormatTables DwgTables() { return {&CadDwgColorTable(), &DwgTypeNameToCode, &DwgEntityTypeOfGeometry}; }

}  // namespace

// Holds no database, so nothing can be walked or saved until Open succeeds or Clone fills the
// copy.
CadDwgDrawing::CadDwgDrawing() : CadDrawingBase(DwgTables()) { format_ = "DWG"; }

// Wraps a database that is already in memory and writes nothing. Without a model space the drawing
// stays closed.
CadDwgDrawing::CadDwgDrawing(std::shared_ptr<kit::Database> database)
    : CadDrawingBase(DwgTables()), database_(std::move(database)) {
  if (!database_) return;
  warnings_ = database_->warnings;  // what the reading changed or could not carry whole
  path_ = database_->fileName;
  modelSpace_ = database_->ModelSpace();
  if (modelSpace_) {
    format_ = database_->fileType == 1 ? "DXF" : database_->fileType == 2 ? "DXB" : "DWG";
    // The version of the file goes before the database's own, because a later save writes in
    // `version_`.
    version_ = database_->fileVersion != kit::Version::Unknown ? database_->fileVersion : database_->version;
    open_ = true;
  }
}

CadDwgDrawing::CadDwgDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version)
    : CadDrawingBase(DwgTables()) {
  // Version and format are set before CreateNew, which builds the database in the one and saves it
  // in the other.
  CadDwgDrawing::SetVersion(version);
  format_ = format;
  CreateNew(path);
}

// The copy shares the database rather than duplicating it, so an entity or layer added through one
// drawing shows in the other.
std::unique_ptr<CadDrawing> CadDwgDrawing::Clone() const {
  auto copy = std::make_unique<CadDwgDrawing>();
  copy->format_ = format_;
  copy->path_ = path_;
  copy->open_ = open_;
  copy->entityCount_ = entityCount_;
  copy->version_ = version_;
  copy->database_ = database_;
  copy->modelSpace_ = modelSpace_;
  copy->walk_ = walk_;
  return copy;
}

bool CadDwgDrawing::Open(const std::filesystem::path& path, bool) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return false;
  try {
    database_ = std::shared_ptr<kit::Database>(ReadDrawing(GlobalHostServices(), path));
    warnings_ = database_->warnings;
    lastError_.clear();
    path_ = path;
    modelSpace_ = database_->ModelSpace();
    format_ = FormatOfFileType(database_->fileType);
    SetVersion(
        VersionToText(database_->fileVersion != kit::Version::Unknown ? database_->fileVersion : database_->version));
    open_ = true;
  } catch (const std::exception& failure) {
    ResetFloatingPoint();
    open_ = false;
    lastError_ = failure.what();
  }
  return open_;
}

// The form written follows `format_`, not the extension of the path: a "DXF" drawing saved to
// plan.dwg is written as DXF. A failed save marks the drawing closed but keeps the database, so a
// later save that succeeds opens it again.
bool CadDwgDrawing::SaveDrawingAs(const std::filesystem::path& path) {
  if (!database_) return false;
  SaveType type;
  if (format_ == "DWG") {
    type = SaveType::Dwg;
  } else if (format_ == "DXF") {
    type = SaveType::Dxf;
  } else if (format_ == "DXB") {
    type = SaveType::Dxb;
  } else {
    return false;  // a drawing of no known form is not written in a guessed one
  }
  try {
    // Numbers are written without the locale, so no locale needs switching around the save. What the save left
    // out replaces what the open did: the warnings are always the last operation's.
    warnings_ = WriteDrawing(GlobalHostServices(), *database_, path, type, version_);
    open_ = true;
    lastError_.clear();
  } catch (const std::exception& error) {
    ResetFloatingPoint();
    open_ = false;
    lastError_ = error.what();
  }
  return open_;
}

std::string CadDwgDrawing::GetVersion() const { return VersionToText(version_); }
void CadDwgDrawing::SetVersion(std::string_view version) { version_ = VersionFromText(version); }

// The result takes the format and version read from the source, not those set on this drawing.
bool CadDwgDrawing::OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) {
  return OpenAndSaveThrough<CadDwgDrawing>(target, source);
}

// Replaces the database, then writes the empty drawing to the path at once, so the result is that
// of the save. The walk is reset in between because it may still point at an insert of the former
// database.
bool CadDwgDrawing::CreateNew(const std::filesystem::path& path) {
  try {
    database_ = std::shared_ptr<kit::Database>(
        CreateDatabase(version_ != kit::Version::Unknown ? version_ : kit::Version::AC1015));
  } catch (const std::exception&) {
    ResetFloatingPoint();
    open_ = false;
    return false;
  }
  path_ = path;
  open_ = true;
  modelSpace_ = database_->ModelSpace();
  *walk_ = Walk{};
  return SaveDrawingAs(path);
}

// Starts over at the path the drawing already has, replacing what it held with an empty database.
bool CadDwgDrawing::Create() { return !path_.empty() && CreateNew(path_); }

// Makes an adapter for a new entity of the given kind. A code outside the list returns false and
// leaves `out` as it was.
bool CadDwgDrawing::CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) {
  if (!modelSpace_) return false;
  std::unique_ptr<CadDwgEntity> adapter;
  switch (static_cast<DwgType>(typeCode)) {
    case DwgType::Line:
      adapter = std::make_unique<CadDwgLine>();
      break;
    case DwgType::Point:
      adapter = std::make_unique<CadDwgPoint>();
      break;
    case DwgType::Circle:
      adapter = std::make_unique<CadDwgCircle>();
      break;
    case DwgType::Ellipse:
      adapter = std::make_unique<CadDwgEllipse>();
      break;
    case DwgType::Spline:
      adapter = std::make_unique<CadDwgSpline>();
      break;
    case DwgType::Text:
      adapter = std::make_unique<CadDwgText>();
      break;
    case DwgType::Arc:
      adapter = std::make_unique<CadDwgArc>();
      break;
    case DwgType::Insert:
      adapter = std::make_unique<CadDwgBlockReference>();
      break;
    case DwgType::Polyline3d:
      adapter = std::make_unique<CadDwg3dPolyline>();
      break;
    case DwgType::MText:
      adapter = std::make_unique<CadDwgMText>();
      break;
    case DwgType::MLine:
      adapter = std::make_unique<CadDwgMline>();
      break;
    // The lightweight polyline takes CadDwgPolyline; the older 2D polyline below has an adapter of
    // its own.
    case DwgType::LwPolyline:
      adapter = std::make_unique<CadDwgPolyline>();
      break;
    case DwgType::Polyline2d:
      adapter = std::make_unique<CadDwg2dPolyline>();
      break;
    default:
      return false;
  }
  adapter->SetKitObjects(database_, modelSpace_);
  adapter->SetDrawing(this);
  out = std::move(adapter);
  return true;
}

bool CadDwgDrawing::CreateLayer(std::unique_ptr<CadLayerRecord>& out) {
  if (!database_) return out != nullptr;
  // Nothing enters the database here; that happens in AddLayer.
  out = std::make_unique<CadDwgLayerRecord>(*database_);
  return true;
}

std::unique_ptr<CadEntity> CadDwgDrawing::Adapt(kit::Entity& entity) {
  // Made before `currentInsert` changes, so an attribute's adapter receives the insert it belongs
  // to, while an insert's own receives null, cleared by GetNextEntity.
  auto adapter = MakeDwgAdapter(entity, database_, modelSpace_, walk_->currentInsert);
  if (auto* insert = kit::As<kit::Insert>(&entity)) {
    walk_->currentInsert = insert;
    walk_->nextAttribute = 0;
  }
  adapter->SetDrawing(this);
  return adapter;
}

// Must come before GetNextEntity, which gives nothing until `started` is set. The whole Walk is
// reset, so a layer walk under way loses its place too.
bool CadDwgDrawing::GetFirstEntity(std::unique_ptr<CadEntity>& out) {
  if (!database_) return false;
  modelSpace_ = database_->ModelSpace();
  *walk_ = Walk{};
  walk_->started = true;
  return GetNextEntity(out);
}

// Hands out an insert, then its attributes, then the next entity. A line, an insert with
// attributes A (erased) and B, and a circle come as line, insert, B, circle.
bool CadDwgDrawing::GetNextEntity(std::unique_ptr<CadEntity>& out) {
  if (!walk_->started || !modelSpace_) {
    out.reset();
    return false;
  }
  if (const auto* insert = walk_->currentInsert) {
    while (walk_->nextAttribute < insert->attributes.size()) {
      // The index moves on before the erased test, so a skipped attribute is not met again.
      auto& attribute = const_cast<kit::Attrib&>(insert->attributes[walk_->nextAttribute++]);
      if (attribute.erased) continue;
      out = Adapt(attribute);
      return true;
    }
  }
  auto& entities = modelSpace_->entities;
  while (walk_->nextEntity < entities.size()) {
    auto& entity = *entities[walk_->nextEntity++];
    if (entity.erased) continue;
    // Cleared before adapting, or the next entity would be given the previous insert as its own.
    walk_->currentInsert = nullptr;
    out = Adapt(entity);
    return true;
  }
  return false;
}

// Sums the live entities over every paper-space block, which the entity walk does not visit:
// layouts with 3 and 5 give 8. Attributes of inserts are not counted.
std::size_t CadDwgDrawing::PaperSpaceEntityCount() const {
  if (!database_) return 0;
  std::size_t count = 0;
  for (const auto& block : database_->blocks) {
    if (!block->IsPaperSpace()) continue;
    count += static_cast<std::size_t>(
        std::count_if(block->entities.begin(), block->entities.end(), [](const auto& e) { return !e->erased; }));
  }
  return count;
}

bool CadDwgDrawing::GetFirstLayer(std::unique_ptr<CadLayerRecord>& out) {
  if (!database_) return false;
  // Layers have their own index, so starting them leaves the entity walk where it is.
  walk_->nextLayer = 0;
  return GetNextLayer(out);
}

bool CadDwgDrawing::GetNextLayer(std::unique_ptr<CadLayerRecord>& out) {
  if (!database_) return false;
  while (walk_->nextLayer < database_->layers.Size()) {
    const auto& layer = database_->layers[walk_->nextLayer++];
    if (layer.erased) continue;
    out = std::make_unique<CadDwgLayerRecord>(*database_, &layer);
    return true;
  }
  return false;
}

// Adds to the box it is given without clearing it, so callers pass an empty one. As a side effect
// it recounts `entityCount_`, the live entities of model space without attributes.
bool CadDwgDrawing::ComputeExtent(DrawingExtent& box) {
  if (!modelSpace_ || !database_) return false;
  entityCount_ = 0;
  for (const auto& entity : modelSpace_->entities) {
    if (entity->erased) continue;
    ++entityCount_;
    kit::Extents3d e;
    try {
      e = kit::EntityExtents(*entity, *database_);
    } catch (const std::exception&) {
      // An entity whose extent cannot be worked out still counts as an entity but adds no box, and
      // the others go on.
      e = kit::Extents3d();
    }
    // The insertion point belongs to the extent even when the block's geometry lies elsewhere: a
    // block covering (5,5) to (6,6), inserted at (0,0), reaches from (0,0) to (6,6).
    if (const auto* insert = kit::As<kit::Insert>(entity.get())) e.Add(insert->insertion);
    if (e.IsValid()) {
      DrawingExtent own;
      own.Add(e.Min().x, e.Min().y, e.Min().z);
      own.Add(e.Max().x, e.Max().y, e.Max().z);
      box.AddEntity(own);
    }
  }
  return box.IsValid();
}

bool CadDwgDrawing::AddLayer(CadLayerRecord& record) {
  if (!database_) return false;
  // The record learns the name the layer takes, which its entities take by the same rule.
  std::string name = DwgSymbolName(record.GetName());
  if (name.empty()) name = "0";
  if (name != record.GetName()) record.SetName(name);
  // Layer "0" is never changed through a record, and a record without a name ends here as well.
  if (name == "0") return false;
  // A layer that already exists keeps its settings, and the record's are not applied.
  if (database_->layers.Has(name)) return true;
  // The record's handle is not carried over; it may be that of layer "0", from which CreateLayer
  // filled the record.
  auto& layer = database_->AddLayer(name);
  const auto color = record.GetColor();
  // Only a true palette index is taken. 0 and 256 stand for ByBlock and ByLayer, which mean
  // nothing on a layer, so the new layer keeps its initial colour.
  if (color >= 1 && color <= 255) layer.color = kit::Color::Index(static_cast<std::int16_t>(color));
  const auto& flags = record.GetFlags();
  layer.flags =
      static_cast<std::int16_t>((flags.frozen ? kit::Layer::Frozen : 0) | (flags.locked ? kit::Layer::Locked : 0) |
                                (flags.frozenInNewViewports ? kit::Layer::FrozenInNewViewports : 0));
  layer.off = !flags.on;
  layer.plottable = flags.plot;
  // A linetype the drawing lacks is made, as for an entity, rather than leaving the layer Continuous.
  if (const std::string linetype = DwgSymbolName(record.GetLinetype());
      !linetype.empty() && EnsureLinetype(*database_, linetype)) {
    layer.linetype = database_->linetypes.Find(linetype)->name;
  }
  // A negative weight is not a width, so the layer keeps the one it was made with.
  if (record.GetLineWt() >= 0) layer.lineWeight = record.GetLineWt();
  layer.description = record.GetDescription();
  return true;
}

}  // namespace mbx::cad
