#include "cad/dgn/cad_dgn_drawing.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "base/utf8.h"
#include "cad/dgn/cad_dgn_entity.h"
#include "cad/dgn/dgn_shape_sink.h"
#include "cad/dgn/truetype_provider.h"
#include "cad/type_names.h"
#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/unknown_element.h"

namespace mbx::cad {

namespace {
constexpr std::uint16_t kSharedCellDefinitionType = 34;
constexpr std::uint16_t kAttributeTagType = 37;

// The DGN type of a kind by its name; a DWG or DXF multi-line text, which DGN has no type of that name for, is a text
// node, written as a text or a node of one text per line.
std::int32_t DgnExportTypeNameToCode(std::string_view name) {
  if (const std::int32_t code = DgnTypeNameToCode(name); code != 0) return code;
  constexpr std::int32_t kTextNodeCode = 7 + kDgnTypeBase;
  return EqualsNoCase(name, "MText") ? kTextNodeCode : 0;
}

DrawingFormatTables DgnTables() { return {&CadDgnColorTable(), &DgnExportTypeNameToCode, &DgnEntityTypeOfGeometry}; }

// A level's name, number, description, line style, weight, colour and switches as a layer record.
void FillLevelRecord(const dgn::DgnLevelEntry& entry, CadDgnLevelRecord& record) {
  const dgn::DgnLevelData& data = entry.LevelData();
  record.SetNumber(static_cast<std::int32_t>(data.levelNumber));
  record.Assign(entry.GetName(), entry.GetDescription(), DgnLineStyleName(static_cast<std::int32_t>(data.lineStyle)));
  record.SetColor(static_cast<std::uint16_t>(data.colour));
  record.SetLineWt(static_cast<std::int16_t>(data.lineWeight));
  CadLayerRecord::Flags flags;
  flags.on = (data.levelFlags & dgn::level_flag::kOn) != 0;
  flags.frozen = (data.levelFlags & dgn::level_flag::kFrozen) != 0;
  flags.locked = (data.levelFlags & dgn::level_flag::kLocked) == dgn::level_flag::kLocked;
  flags.plot = (data.levelFlags & dgn::level_flag::kPlotted) != 0;
  record.SetFlags(flags);
}

}  // namespace

/// One counted opening of the DGN library; the last one closed destroys every element still alive, so it is
/// released only after the document.
struct CadDgnDrawing::LibraryOpening {
  LibraryOpening() {
    dgn::DgnLibraryInit(dgn::kDgnLibraryVersion, 0);
    dgn::DgnSetTrueTypeFontProvider(MakeTrueTypeFontProvider());  // TrueType texts take their installed faces
  }
  ~LibraryOpening() { dgn::DgnLibraryTerm(); }
  LibraryOpening(const LibraryOpening&) = delete;
  LibraryOpening& operator=(const LibraryOpening&) = delete;
};

CadDgnDrawing::CadDgnDrawing() : CadDrawingBase(DgnTables()) {
  format_ = "DGN";
  version_ = "V8";
}

CadDgnDrawing::CadDgnDrawing(const std::filesystem::path& path) : CadDgnDrawing() {
  path_ = path;
  std::error_code error;
  if (std::filesystem::exists(path, error)) Open(path, false);
}

CadDgnDrawing::CadDgnDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version)
    : CadDrawingBase(DgnTables()) {
  path_ = path;
  format_ = format;
  version_ = version;
}

CadDgnDrawing::~CadDgnDrawing() { Close(); }

std::unique_ptr<CadDrawing> CadDgnDrawing::Clone() const {
  auto copy = std::make_unique<CadDgnDrawing>(path_, format_, version_);
  copy->lastError_ = lastError_;
  return copy;
}

bool CadDgnDrawing::Open(const std::filesystem::path& path, bool) {
  Close();
  path_ = path;
  lastError_.clear();
  try {
    library_ = std::make_unique<LibraryOpening>();
    document_.reset(dgn::DgnCreateDocument());
    dgn::DgnDocument& document = document_->Document();
    if (!document.Open(path)) {
      lastError_ = document.LastError();
      Close();
      return false;
    }
    version_ = document.IsV8() ? "V8" : "V7";
    warnings_.clear();
    for (const auto& [type, count] : document.UnreadRecords()) {
      warnings_.push_back(fmt::format("{} {} of type {} ({}) could not be read and {} kept in the file as {}", count,
                                      count == 1 ? "element" : "elements", type, DgnTypeName(type + kDgnTypeBase),
                                      count == 1 ? "is" : "are", count == 1 ? "it was" : "they were"));
    }
    CollectTagLinks();
  } catch (const std::exception& e) {
    lastError_ = e.what();
    Close();
    return false;
  }
  open_ = true;
  return true;
}

void CadDgnDrawing::Close() {
  entities_.reset();
  document_.reset();
  library_.reset();
  open_ = false;
  entityCount_ = 0;
  levelIndex_ = 0;
  madeLevels_.clear();
  fonts_.reset();
  tagsOf_.clear();
  attachedTags_.clear();
  pendingTags_.clear();
  pendingTag_ = 0;
}

std::uint32_t CadDgnDrawing::FindFontNumber(std::string_view name) const {
  if (document_ == nullptr || name.empty()) return 0;
  if (!fonts_) {
    constexpr std::uint32_t kFontNumbers = 5000;
    fonts_.emplace();
    for (std::uint32_t number = 0; number < kFontNumbers; ++number) {
      if (auto font = document_->Document().GetFontName(number)) fonts_->emplace_back(number, std::move(*font));
    }
  }
  for (const auto& [number, fontName] : *fonts_) {
    if (EqualsNoCase(fontName, name)) return number;
  }
  return 0;
}

dgn::DgnDocument* CadDgnDrawing::Document() const { return document_ != nullptr ? &document_->Document() : nullptr; }

bool CadDgnDrawing::SaveDrawingAs(const std::filesystem::path& path) {
  if (!open_ || !document_->Document().IsWritable()) {
    lastError_ = "the drawing is not open for writing";
    return false;
  }
  // V7 files are never rewritten: saving one would turn it into a V8 file under its old name.
  if (!document_->Document().IsV8()) {
    lastError_ = "V7 design files are read only";
    return false;
  }
  if (!document_->Document().Save(path)) {
    lastError_ = document_->Document().LastError();
    return false;
  }
  warnings_.clear();
  for (const auto& [why, count] : document_->Document().UnwrittenRecords()) {
    const std::string subtype = why.subtype >= 0 ? fmt::format(" subtype {}", why.subtype) : std::string();
    warnings_.push_back(fmt::format("{} {} of type {} ({}){} could not be written: {}", count,
                                    count == 1 ? "element" : "elements", why.type, DgnTypeName(why.type + kDgnTypeBase),
                                    subtype, why.reason));
  }
  return true;
}

bool CadDgnDrawing::OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) {
  return OpenAndSaveThrough<CadDgnDrawing>(target, source);
}

bool CadDgnDrawing::CreateNew(const std::filesystem::path& path) {
  Close();
  lastError_.clear();
  try {
    library_ = std::make_unique<LibraryOpening>();
    document_.reset(dgn::DgnCreateDocument());
    dgn::DgnDocument& document = document_->Document();
    const bool made = seed_.empty() ? document.CreateWorkFile(nullptr, seed3d_) : document.Open(seed_);
    if (!made) {
      lastError_ = document.LastError().empty() ? "the seed cannot be read" : document.LastError();
    } else if (!document.IsV8()) {
      lastError_ = "a V7 design file cannot seed a new drawing";
    } else if (!document.IsWritable()) {
      lastError_ = "the seed cannot be written";
    }
  } catch (const std::exception& e) {
    lastError_ = e.what();
  }
  if (!lastError_.empty()) {
    Close();
    return false;
  }
  path_ = path;
  version_ = "V8";
  open_ = true;
  return true;
}

bool CadDgnDrawing::CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) {
  if (!open_) return false;
  auto entity = std::make_unique<CadDgnEntity>(this, nullptr);
  entity->SetType(typeCode);
  out = std::move(entity);
  return true;
}

namespace {

// The number of a level's line style: a whole number, or one of the names the import gives them.
std::optional<std::uint32_t> LineStyleNumber(std::string_view text) {
  if (const auto number = host::Variant(std::string(text)).AsInt32(); number && *number >= 0) {
    return static_cast<std::uint32_t>(*number);
  }
  for (std::int32_t style = 0; style < 8; ++style) {
    if (DgnLineStyleName(style) == text) return static_cast<std::uint32_t>(style);
  }
  return std::nullopt;
}

// The settings of a layer record as a level's: its switches among the flags the level keeps besides them, its line
// style, weight and colour, and its name and description.
void WriteLevelSettings(const CadLayerRecord& record, dgn::DgnLevelEntry& entry) {
  namespace flag = dgn::level_flag;
  dgn::DgnLevelData& data = entry.GetLevelData();
  const CadLayerRecord::Flags& flags = record.GetFlags();
  std::uint16_t bits = data.levelFlags & ~(flag::kFrozen | flag::kLocked | flag::kOn | flag::kPlotted);
  if (flags.frozen) bits |= flag::kFrozen;
  if (flags.locked) bits |= flag::kLocked;
  if (flags.on) bits |= flag::kOn;
  if (flags.plot) bits |= flag::kPlotted;
  entry.SetLevelFlags(bits);
  if (const auto style = LineStyleNumber(record.GetLinetype())) data.lineStyle = *style;
  if (record.GetLineWt() >= 0) data.lineWeight = static_cast<std::uint32_t>(record.GetLineWt());
  if (record.GetColor() < 256) data.colour = record.GetColor();
  entry.SetName(record.GetName());
  if (!record.GetDescription().empty()) entry.SetDescription(record.GetDescription());
}

}  // namespace

bool CadDgnDrawing::AddLayer(CadLayerRecord& record) {
  if (!open_) return false;
  // Levels are found by name; an unnamed one could never be found again, nor may it blank a level's name.
  if (record.GetName().empty()) {
    lastError_ = "a level needs a name";
    return false;
  }
  dgn::DgnDocument& document = document_->Document();
  dgn::DgnLevelEntry* entry = nullptr;
  std::int32_t index = 0;
  while (dgn::DgnLevelEntry* found = document.NextLevelEntry(index)) {
    if (found->GetName() == record.GetName()) {
      entry = found;
      break;
    }
  }
  if (entry != nullptr && madeLevels_.contains(entry->LevelData().levelNumber)) {
    record.SetNumber(static_cast<std::int32_t>(entry->LevelData().levelNumber));
    return true;
  }
  if (entry == nullptr) {
    const std::uint32_t number = document.NewLevelNumber();
    if (number == 0) {
      lastError_ = "every level number is taken";  // never reuse level 0
      return false;
    }
    entry = dgn::DgnLevelEntry::Create(document, 0, 0);
    entry->GetLevelData().levelNumber = number;
    madeLevels_.insert(number);
  }
  WriteLevelSettings(record, *entry);
  entry->CountComponents();
  record.SetNumber(static_cast<std::int32_t>(entry->LevelData().levelNumber));
  return true;
}

bool CadDgnDrawing::CreateLayer(std::unique_ptr<CadLayerRecord>& out) {
  auto record = std::make_unique<CadDgnLevelRecord>();
  // A new record starts from the settings of level 0, so that what a row does not say stays as the drawing has it.
  if (const dgn::DgnLevelEntry* base = open_ ? document_->Document().GetLevelEntry(0) : nullptr) {
    FillLevelRecord(*base, *record);
    record->Assign({}, {}, record->GetLinetype());
  }
  out = std::move(record);
  return true;
}

// A tag is walked after its target when the target is one of the top-level elements the walk hands out; a tag of a
// component, or of an element the drawing does not hold, stays in its own place. The target is found however late
// in the file it stands, and one tag whose target cannot be found leaves the others alone.
void CadDgnDrawing::CollectTagLinks() {
  tagsOf_.clear();
  attachedTags_.clear();
  dgn::DgnDocument& document = document_->Document();
  std::unordered_set<std::uint64_t> topLevel;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> links;  // tag, target
  auto walk = document.CreateComponentIterator(nullptr);
  if (walk == nullptr) return;
  walk->Filter().graphicOnly = true;
  while (dgn::DgnElement* element = walk->Next()) {
    if (element->IsDeleted()) continue;
    topLevel.insert(element->GetElementId());
    if (element->GetType() != kAttributeTagType) continue;
    std::uint64_t target = 0;
    auto targetOf = [&target](auto* tag) {
      if (tag == nullptr) return;
      tag->ResolveReferences();
      target = tag->TargetId();
    };
    targetOf(dgn::ElementCast<dgn::elements::DgnAttributeTag2d>(element));
    targetOf(dgn::ElementCast<dgn::elements::DgnAttributeTag3d>(element));
    if (target != 0 && target != element->GetElementId()) links.emplace_back(element->GetElementId(), target);
  }
  for (const auto& [tag, target] : links) {
    if (!topLevel.contains(target)) continue;
    tagsOf_[target].push_back(tag);
    attachedTags_.insert(tag);
  }
}

std::unique_ptr<CadEntity> CadDgnDrawing::MakeEntity(dgn::DgnElement* element, bool attribute, bool hasAttributes) {
  auto entity = std::make_unique<CadDgnEntity>(this, element);
  entity->SetWalkRole(attribute, hasAttributes);
  ++entityCount_;
  return entity;
}

bool CadDgnDrawing::GetFirstEntity(std::unique_ptr<CadEntity>& out) {
  if (!open_) return false;
  entities_ = document_->Document().CreateComponentIterator(nullptr);
  if (entities_ == nullptr) return false;
  entities_->Filter().graphicOnly = true;
  entityCount_ = 0;
  pendingTags_.clear();
  pendingTag_ = 0;
  return GetNextEntity(out);
}

namespace {

// A V7 element of a control kind: the design file's header, its level symbology, digitizer setup and application
// elements, and the kinds that carry no display header. A V7 file marks no element as graphic, so its control
// elements are told by their type; a V8 record says which it is.
bool IsV7ControlElement(const dgn::DgnDocument& document, const dgn::DgnElement& element) {
  static constexpr std::uint16_t kControlTypes[] = {0, 1, 8, 9, 10, 32, 44, 48, 49, 50, 51, 57, 60, 61, 62, 63, 66};
  return !document.IsV8() && dgn::ElementCast<dgn::elements::DgnUnknownElement>(&element) != nullptr &&
         std::find(std::begin(kControlTypes), std::end(kControlTypes), element.GetType()) != std::end(kControlTypes);
}

}  // namespace

bool CadDgnDrawing::GetNextEntity(std::unique_ptr<CadEntity>& out) {
  if (!open_ || entities_ == nullptr) return false;
  // The tags of the element handed out last; one that no longer resolves is passed over.
  while (pendingTag_ < pendingTags_.size()) {
    if (dgn::DgnElement* tag = document_->Document().FindElementById(pendingTags_[pendingTag_++])) {
      out = MakeEntity(tag, true, false);
      return true;
    }
  }
  while (dgn::DgnElement* element = entities_->Next()) {
    // Shared cell definitions are drawn only through their instances; attached tags follow their targets.
    if (element->GetType() == kSharedCellDefinitionType || element->IsDeleted()) continue;
    if (IsV7ControlElement(document_->Document(), *element)) continue;
    if (!attachedTags_.empty() && attachedTags_.contains(element->GetElementId())) continue;
    pendingTags_.clear();
    pendingTag_ = 0;
    if (const auto found = tagsOf_.find(element->GetElementId()); found != tagsOf_.end()) pendingTags_ = found->second;
    out = MakeEntity(element, false, !pendingTags_.empty());
    return true;
  }
  entities_.reset();
  return false;
}

bool CadDgnDrawing::GetFirstLayer(std::unique_ptr<CadLayerRecord>& out) {
  levelIndex_ = 0;
  return GetNextLayer(out);
}

bool CadDgnDrawing::GetNextLayer(std::unique_ptr<CadLayerRecord>& out) {
  if (!open_) return false;
  const dgn::DgnLevelEntry* entry = document_->Document().NextLevelEntry(levelIndex_);
  if (entry == nullptr) return false;
  auto record = std::make_unique<CadDgnLevelRecord>();
  FillLevelRecord(*entry, *record);
  out = std::move(record);
  return true;
}

namespace {

// Adds what an element draws, through its components when it has them: a header may draw nothing of its own
// while its components do.
void AddToExtent(dgn::DgnDocument& document, dgn::DgnElement& element, DrawingExtent& extent) {
  if (element.GetType() == kSharedCellDefinitionType || element.IsDeleted()) return;
  if (element.HasComponents()) {
    auto components = element.CreateComponentIterator(nullptr);
    while (dgn::DgnElement* component = components->Next()) {
      if (components->GetDepth() == 0) AddToExtent(document, *component, extent);
    }
    return;
  }
  auto* graphic = dgn::ElementCast<dgn::DgnGraphicElement>(&element);
  if (graphic == nullptr) return;
  DgnShapeSink sink(document, element.GetModel());
  graphic->Draw(nullptr, sink);
  auto add = [&extent](const host::geometry::Point& p) { extent.Add(p.x, p.y, p.HasZValue() ? p.z : 0.0); };
  // An arc reaches beyond its end vertices: its box is the curve's, and Z is that of its vertices.
  for (const host::geometry::Path& path : sink.Paths()) {
    for (const host::geometry::Point& p : path.Vertices()) add(p);
    if (!path.HasCurves()) continue;
    const host::WKSEnvelope box = path.Envelope();
    const double z = path.Start().HasZValue() ? path.Start().z : 0.0;
    extent.Add(box.xMin, box.yMin, z);
    extent.Add(box.xMax, box.yMax, z);
  }
  for (const host::geometry::Point& p : sink.Points()) add(p);
}

}  // namespace

// The extent of what the entity walk hands out, hidden levels included: the library's own model range leaves out
// what is not displayed, and the import takes it all.
bool CadDgnDrawing::ComputeExtent(DrawingExtent& extent) {
  if (!open_) return false;
  dgn::DgnDocument& document = document_->Document();
  auto walk = document.CreateComponentIterator(nullptr);
  if (walk == nullptr) return false;
  walk->Filter().graphicOnly = true;
  while (dgn::DgnElement* element = walk->Next()) {
    DrawingExtent own;
    AddToExtent(document, *element, own);
    extent.AddEntity(own);
  }
  return extent.IsValid();
}

}  // namespace mbx::cad
