#include "dgn/core/document.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "dgn/core/complex_end.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/file_access.h"
#include "dgn/core/font_table.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/model_header.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/record_block.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn {

DgnDocument::DgnDocument()
    : modelData_(kMaxModels),
      modelHeaders_(kMaxModels, nullptr),
      modelStorageNames_(kMaxModels),
      levels_(kMaxLevels, nullptr) {
  SetType(element_type::kDocument);
  SetCompanion(std::make_unique<DgnDocumentCompanion>(this));
  SetDocument(this);
  // The document's own run: its end element stands directly after it.
  end_ = new DgnComplexEnd(ComplexEndKind::Document, this);
  end_->SetDocument(this);
}

DgnDocument::~DgnDocument() {
  // Model headers stand outside the run; they go first. Indexes are cleared so dying elements find nothing to forget.
  for (DgnModelHeader*& header : modelHeaders_) {
    delete header;
    header = nullptr;
  }
  byId_.Clear();
  blocks_.clear();
  cellsByName_.clear();
  cellNameOf_.clear();
  fontsByNumber_.clear();
  fontsStale_ = false;
  std::fill(levels_.begin(), levels_.end(), nullptr);
  SetDocument(nullptr);
  for (DgnElement* e = Next(); e != nullptr && e != EndElement(); e = e->Next()) e->SetDocument(nullptr);
  if (EndElement() != nullptr) EndElement()->SetDocument(nullptr);
}

DgnDocumentCompanion* DgnCreateDocument() {
  auto* document = new DgnDocument();
  return static_cast<DgnDocumentCompanion*>(document->GetCompanion());
}

bool DgnDocument::Fail(std::string message) {
  lastError_ = std::move(message);
  return false;
}

bool DgnDocument::Open(const std::filesystem::path& path) {
  recordsRead_ = 0;
  unreadRecords_.clear();
  readOnly_ = true;
  lastError_.clear();
  path_ = path.string();
  colourTable_.reset();  // a drawing without a colour table of its own uses the built-in one
  if (IsCompoundFile(path)) {
    std::string error;
    std::optional<StorageEntry> root = ReadCompoundFile(path, &error);
    if (!root) return Fail(error);
    if (!ReadV8(*root)) return false;
    original_ = std::move(root);
    LoadPreview();  // a drawing without a usable thumbnail simply has no preview
  } else {
    std::vector<std::uint8_t> bytes;
    std::uint32_t length = 0;
    if (!DgnReadWholeFile(path.string(), bytes, length)) return Fail("cannot read the file");
    if (!ReadV7(std::span<const std::uint8_t>(bytes).first(length))) return false;
  }
  DgnInsertComplexEnds(*this);
  readOnly_ = false;
  return true;
}

bool DgnDocument::OpenV7Bytes(std::span<const std::uint8_t> file) {
  recordsRead_ = 0;
  unreadRecords_.clear();
  readOnly_ = true;
  lastError_.clear();
  if (!ReadV7(file)) return false;
  DgnInsertComplexEnds(*this);
  readOnly_ = false;
  return true;
}

void DgnDocument::RaiseNextElementId(std::uint64_t id) {
  if (nextElementId_ <= (id & 0xFFFFFFFFULL)) nextElementId_ = id + 1;
}

std::uint32_t DgnDocument::CountModels() const {
  std::uint32_t count = 0;
  for (const DgnModelHeader* header : modelHeaders_) count += header != nullptr ? 1 : 0;
  return count;
}

DgnModelHeader* DgnDocument::NextModel(std::int32_t& index) const {
  for (std::int32_t i = std::max(index, 0); i < static_cast<std::int32_t>(kMaxModels); ++i) {
    if (modelHeaders_[static_cast<std::size_t>(i)] != nullptr) {
      index = i + 1;
      return modelHeaders_[static_cast<std::size_t>(i)];
    }
  }
  index = static_cast<std::int32_t>(kMaxModels);
  return nullptr;
}

DgnModelHeader* DgnDocument::GetModelRecord(std::uint32_t model) const {
  return model < kMaxModels ? modelHeaders_[model] : nullptr;
}

const DgnModelInfo* DgnDocument::GetModelInfo(std::uint32_t model) const {
  const DgnModelHeader* header = GetModelRecord(model);
  return header != nullptr ? &header->Info() : nullptr;
}

bool DgnDocument::IsModel3d(std::uint32_t model) const {
  const DgnModelInfo* info = GetModelInfo(model);
  return info != nullptr ? info->Is3d() : is3d_;
}

std::string DgnDocument::GetModelName(std::uint32_t model) const {
  std::string name;
  if (const DgnModelHeader* header = GetModelRecord(model)) header->GetStringLinkage(1, name);
  return name;
}

std::string DgnDocument::GetModelDescription(std::uint32_t model) const {
  std::string text;
  if (const DgnModelHeader* header = GetModelRecord(model)) header->GetStringLinkage(2, text);
  return text;
}

std::string DgnDocument::GetMasterUnitLabel(std::uint32_t model) const {
  std::string text;
  if (const DgnModelHeader* header = GetModelRecord(model)) {
    header->GetStringLinkage(19, text);
    return std::string(FirstCharacters(text, 2));
  }
  return v8_ ? std::string() : masterLabel_;
}

std::int32_t DgnDocument::FindModelByName(std::string_view name) const {
  for (std::uint32_t m = 0; m < kMaxModels; ++m) {
    if (modelHeaders_[m] != nullptr && EqualsNoCase(GetModelName(m), name)) return static_cast<std::int32_t>(m);
  }
  return -1;
}

std::uint32_t DgnDocument::GetModelBackgroundColor(std::uint32_t model) const {
  const DgnModelInfo* info = GetModelInfo(model);
  return info != nullptr ? info->bkcolor : 0;
}

Point3d DgnDocument::GetGlobalOrigin(std::uint32_t model) const {
  const DgnModelInfo* info = GetModelInfo(model);
  if (info == nullptr) return globalOrigin_;
  return {info->globalOrigin[0], info->globalOrigin[1], info->globalOrigin[2]};
}

double DgnDocument::GetUnitScale(std::uint32_t model) const {
  const DgnModelInfo* info = GetModelInfo(model);
  return info != nullptr ? info->UnitScale() : static_cast<double>(unitValues_[1] * unitValues_[2]);
}

double DgnDocument::GetUorPerMaster(std::uint32_t model) const {
  const DgnModelInfo* info = GetModelInfo(model);
  return info != nullptr ? info->UorPerMaster() : static_cast<double>(unitValues_[1] * unitValues_[2]);
}

void DgnDocument::ModelToMasterUnits3d(std::uint32_t model, Point3d& point) const {
  const double scale = GetUorPerMaster(model);
  const Point3d origin = GetGlobalOrigin(model);
  point = {(point.x - origin.x) * (1.0 / scale), (point.y - origin.y) * (1.0 / scale),
           (point.z - origin.z) * (1.0 / scale)};
}

std::uint32_t DgnDocument::SetLevelEntry(std::uint32_t level, DgnLevelEntry* entry) {
  if (level < kMaxLevels) levels_[level] = entry;
  return level;
}

DgnLevelEntry* DgnDocument::GetLevelEntry(std::uint32_t level) const {
  return level < kMaxLevels ? levels_[level] : nullptr;
}

std::uint32_t DgnDocument::NewLevelNumber() const {
  for (std::uint32_t n = 1; n < kMaxLevels; ++n) {
    if (levels_[n] == nullptr) return n;
  }
  return 0;
}

DgnLevelEntry* DgnDocument::NextLevelEntry(std::int32_t& index) const {
  for (std::int32_t i = std::max(index, 0); i < static_cast<std::int32_t>(kMaxLevels); ++i) {
    if (levels_[static_cast<std::size_t>(i)] != nullptr) {
      index = i + 1;
      return levels_[static_cast<std::size_t>(i)];
    }
  }
  index = static_cast<std::int32_t>(kMaxLevels);
  return nullptr;
}

std::uint16_t DgnDocument::GetLevelFlagsOf(std::uint32_t level) const {
  const DgnLevelEntry* entry = GetLevelEntry(level);
  return entry != nullptr ? entry->GetLevelFlags() : 0;
}

DgnElement* DgnDocument::FindElementById(std::uint64_t id) const {
  DgnElement* found = byId_.Find(id);
  // A sealed element is found once its block gives it back; a block unsealed for nothing holds no such id.
  while (found == nullptr) {
    auto block = std::find_if(blocks_.begin(), blocks_.end(), [id](const DgnRecordBlock* b) { return b->MayHold(id); });
    if (block == blocks_.end()) break;
    const_cast<DgnDocument*>(this)->Unseal(**block);
    found = byId_.Find(id);
  }
  return found;
}

DgnElement* DgnDocument::FindSharedCellDefinition(std::string_view name) const {
  auto found = cellsByName_.find(name);
  return found != cellsByName_.end() ? found->second : nullptr;
}

DgnElement* DgnDocument::FindTableHeader(std::uint32_t subtype) const {
  for (DgnElement* e = Next(); e != nullptr && e != EndElement(); e = e->Next()) {
    if (e->GetType() == 96 && e->GetLevel() == subtype) return e;
  }
  return nullptr;
}

DgnElement* DgnDocument::FindViewSpec(std::uint32_t model, std::uint16_t view) const {
  for (DgnElement* e = Next(); e != nullptr && e != EndElement(); e = e->Next()) {
    if (e->GetType() != 98 || e->GetModel() != model) continue;
    const auto* spec = dynamic_cast<const ViewSpecQuery*>(e);
    if (spec != nullptr && spec->IsInUse() && spec->ViewNumber() == view) return e;
  }
  return nullptr;
}

std::uint32_t DgnDocument::GetFileHeaderWord() const {
  const auto* header = dynamic_cast<const FileHeaderQuery*>(fileHeader_);
  return header != nullptr ? header->HeaderWord() : 0;
}

std::optional<std::string> DgnDocument::FindFontName(std::uint32_t fontNumber) const {
  if (fontsStale_) {
    fontsByNumber_.clear();
    for (const DgnElement* e = Next(); HasComponents() && e != nullptr && e != EndElement(); e = e->Next()) {
      if (const auto* entry = e->GetType() == 95 ? dynamic_cast<const FontEntryQuery*>(e) : nullptr) {
        fontsByNumber_.try_emplace(entry->FontNumber(), FontEntryRef{e, entry});
      }
    }
    fontsStale_ = false;
  }
  auto found = fontsByNumber_.find(fontNumber);
  if (found == fontsByNumber_.end()) return std::nullopt;
  return found->second.entry->FontName();
}

std::optional<std::string> DgnDocument::GetFontName(std::uint32_t number) const {
  if (auto own = FindFontName(number)) return own;
  return DgnFindFontName(number);
}

DgnFontCache& DgnDocument::Fonts() {
  if (!fonts_) fonts_ = std::make_unique<DgnFontCache>(this);
  return *fonts_;
}

void DgnDocument::IndexElement(DgnElement& element) {
  // The first element read under an id keeps it; a later one with the same id is found by neither walk nor index,
  // as the first one shadows it in list order too.
  byId_.Add(element.GetElementId(), &element);
}

void DgnDocument::IndexSharedCell(std::string_view name, DgnElement& definition) {
  // A definition is indexed under its present name only: an entry left under a former name would outlive the
  // definition, as only the present one is dropped when it dies.
  if (auto known = cellNameOf_.find(&definition); known != cellNameOf_.end()) {
    if (known->second == name) return;
    if (auto entry = cellsByName_.find(known->second); entry != cellsByName_.end() && entry->second == &definition) {
      cellsByName_.erase(entry);
    }
    cellNameOf_.erase(known);
  }
  if (cellsByName_.try_emplace(std::string(name), &definition).second) cellNameOf_[&definition] = std::string(name);
}

void DgnDocument::AppendComponent(DgnElement* component) {
  DgnElement::AppendComponent(component);
  if (component != nullptr && component->GetType() == 95 && dynamic_cast<const FontEntryQuery*>(component) != nullptr) {
    fontsStale_ = true;
  }
}

void DgnDocument::ForgetElement(const DgnElement& element) {
  if (element.IsRecordBlock()) {
    std::erase(blocks_, &element);
    return;
  }
  byId_.Remove(element.GetElementId(), &element);
  if (auto cell = cellNameOf_.find(&element); cell != cellNameOf_.end()) {
    cellsByName_.erase(cell->second);
    cellNameOf_.erase(cell);
  }
  // An entry found under its number may shadow another of the same number; past entries shadow nothing.
  for (const auto& [number, found] : fontsByNumber_) {
    if (found.element == &element) fontsStale_ = true;
  }
  if (element.GetType() == DgnLevelEntry::kType) {
    for (auto& level : levels_) {
      if (level == &element) level = nullptr;
    }
  }
  if (fileHeader_ == &element) fileHeader_ = nullptr;
}

void DgnDocument::AttachEnd(DgnElement& header, DgnComplexEnd& end) { header.end_ = &end; }

namespace {

// RecountComponents over the top-level elements from `first` up to `stop`.
void RecountRuns(DgnElement* first, DgnElement* stop) {
  // Counters per open run; the document's own level is the first.
  std::vector<std::uint32_t> counters{0};
  for (DgnElement* e = first; e != nullptr && e != stop; e = e->Next()) {
    if (const DgnComplexEnd* end = AsEnd(e)) {
      if (end->GetKind() != ComplexEndKind::Header || counters.size() < 2) continue;
      const std::uint32_t run = counters.back();
      counters.pop_back();
      if (DgnElement* owner = end->GetOwner()) {
        if (owner->GetComponentCount() != run - 1) {
          owner->SetComponentCount(run - 1);
          owner->DropReadRecord();  // the count is part of the record: write it anew
        }
      }
      counters.back() += run;
      continue;
    }
    if (counters.size() > 1) {
      e->SetFlagBits(element_flag::kComplex);
    } else {
      e->ClearFlagBits(element_flag::kComplex);
    }
    if (e->HasComponents()) {
      e->SetFlagBits(element_flag::kComplexHeader);
      counters.push_back(1);
    } else {
      ++counters.back();
    }
  }
}

}  // namespace

void DgnDocument::RecountComponents() { RecountRuns(Next(), EndElement()); }

bool DgnDocument::IsTopLevel(const DgnElement& element) const {
  // Back to the document, over the runs of earlier siblings: a header met before its end is one that holds the
  // element. Blocks only ever stand at the top.
  for (const DgnElement* p = element.Previous(); p != nullptr; p = p->Previous()) {
    if (p == this || p->IsRecordBlock()) return p->GetDocument() == this;
    if (const DgnComplexEnd* end = AsEnd(p)) {
      if (end->GetKind() == ComplexEndKind::IteratorMarker) continue;
      if (end->GetKind() != ComplexEndKind::Header || end->GetOwner() == nullptr) return false;
      p = end->GetOwner();
      continue;
    }
    if (p->HasComponents()) return false;
  }
  return false;
}

bool DgnDocument::Seal(DgnElement& element) {
  if (element.GetDocument() != this || &element == this || !IsWritable() || !IsTopLevel(element)) return false;
  const std::uint32_t list = element.GetList(), model = element.GetModel();
  if (list != element_list::kGraphic || GetModelRecord(model) == nullptr) return false;
  DgnElement* stop = element.HasComponents() ? element.EndElement()->Next() : element.Next();
  for (const DgnElement* e = &element; e != stop; e = e->Next()) {
    if (const DgnComplexEnd* end = AsEnd(e)) {
      if (end->GetKind() != ComplexEndKind::Header) return false;  // a walk stands inside
      continue;
    }
    // Kinds that look-ups and walks of the document's own find by other means than iterators stay objects.
    if (!e->IsGraphicClass() || e->GetType() == element_type::kReferenceAttachment || e->IsDeleted() ||
        e->GetSourceStream() != 0 || e->GetList() != list || e->GetModel() != model) {
      return false;
    }
  }
  // The records as the save writes them: its recount first, then each record.
  RecountRuns(&element, stop);
  sealed_.Truncate(0);
  std::uint32_t count = 0;
  std::uint64_t lowId = element.GetElementId(), highId = lowId;
  for (DgnElement* e = &element; e != stop; e = e->Next()) {
    if (e->IsComplexEnd()) continue;
    if (!e->WriteRecord(sealed_)) return false;
    lowId = std::min(lowId, e->GetElementId());
    highId = std::max(highId, e->GetElementId());
    ++count;
  }
  DgnRecordBlock* block = AsRecordBlock(element.Previous());
  if (block == nullptr || block->GetList() != list || block->GetModel() != model) block = NewRecordBlock(element);
  block->Append(sealed_.Bytes(), count, lowId, highId);
  delete &element;
  return true;
}

DgnRecordBlock* DgnDocument::NewRecordBlock(DgnElement& element) {
  const std::uint32_t list = element.GetList(), model = element.GetModel();
  auto sameList = [&](const DgnElement& e) { return e.GetList() == list && e.GetModel() == model; };
  // The save reaches the block having written the records of every earlier element of its list and model. When
  // those all fit in the first stream, they start the block's streams; an earlier block of the same list means the
  // save's place depends on what it holds, and the block only keeps its records.
  bool startsFresh = true;
  for (const DgnElement* p = element.Previous(); p != nullptr && p != this; p = p->Previous()) {
    if (p->IsRecordBlock() && sameList(*p)) {
      startsFresh = false;
      break;
    }
  }
  ByteWriter prefix;
  std::uint32_t count = 0;
  if (startsFresh) {
    RecountRuns(Next(), &element);
    for (DgnElement* e = Next(); e != nullptr && e != &element; e = e->Next()) {
      if (e->IsComplexEnd() || !sameList(*e)) continue;
      if (e->WriteRecord(prefix)) ++count;
      if (e->GetSourceStream() > 1 || prefix.Size() > kRecordStreamLimit) {
        startsFresh = false;  // the save has moved past the first stream here
        break;
      }
    }
  }
  auto* block = new DgnRecordBlock(*this, list, model, element);
  blocks_.push_back(block);
  block->Start(startsFresh ? std::span<const std::uint8_t>(prefix.Bytes()) : std::span<const std::uint8_t>(),
               startsFresh ? count : 0, startsFresh);
  return block;
}

std::size_t DgnDocument::Seal(std::span<DgnElement* const> elements) {
  // Components go with their header: they are known before any header is sealed, as sealing destroys them.
  std::vector<const DgnElement*> components;
  for (const DgnElement* e : elements) {
    if (!e->HasComponents()) continue;
    for (const DgnElement* c = e->Next(); c != nullptr && c != e->EndElement(); c = c->Next()) components.push_back(c);
  }
  std::sort(components.begin(), components.end());
  std::size_t sealed = 0;
  for (DgnElement* e : elements) {
    if (!std::binary_search(components.begin(), components.end(), e) && Seal(*e)) ++sealed;
  }
  return sealed;
}

DgnElement* DgnDocument::Unseal(DgnRecordBlock& block) {
  // Read as a file's records are, into the block's list and model; they count as no records read from a file.
  const std::uint32_t list = currentList_, model = currentModel_, read = recordsRead_;
  currentList_ = block.GetList();
  currentModel_ = block.GetModel();
  const bool is3d = IsModel3d(block.GetModel());
  DgnElement* first = nullptr;
  const bool unpacked = block.ForEachRecord([&](std::span<const std::uint8_t> record) {
    DgnElement* e = ReadV8Record(record, is3d, 0);
    if (e == nullptr) return;
    e->InsertBefore(&block);
    if (first == nullptr) first = e;
  });
  currentList_ = list;
  currentModel_ = model;
  recordsRead_ = read;
  DgnElement* after = block.Next();
  // The streams are this library's own, packed in memory: one that does not unpack is a fault of the library.
  if (!unpacked) throw std::logic_error("the records of sealed elements cannot be unpacked again");
  delete &block;
  if (first == nullptr) return after;
  DgnInsertComplexEnds(*this, first, after);
  return first;
}

DgnRangeRecord DgnDocument::ComputeModelRange(std::uint32_t model) {
  DgnRangeCollector collector;
  collector.SetDocument(&Fonts());
  DgnElementIterator top(nullptr, Next(), EndElement());
  while (DgnElement* e = top.Next()) {
    auto* graphic = ElementCast<DgnGraphicElement>(e);
    if (graphic == nullptr) continue;
    // Reference attachments draw whatever their model; everything else only when shown in this model.
    const bool attachment = e->GetType() == element_type::kReferenceAttachment;
    if (!attachment && (e->IsHidden() || e->GetList() == element_list::kNone || e->GetModel() != model)) continue;
    graphic->Draw(nullptr, collector);
  }
  const DgnRange& range = collector.GetRange();
  DgnRangeRecord record;
  record.hasPoints = range.hasPoints;
  if (range.hasPoints) {
    record.low[0] = range.low.x, record.low[1] = range.low.y, record.low[2] = range.low.z;
    record.high[0] = range.high.x, record.high[1] = range.high.y, record.high[2] = range.high.z;
  }
  return record;
}

std::uint32_t DgnDocument::Release() {
  if (--users_ == 0) {
    delete this;
    return 0;
  }
  return users_;
}

void DgnDocument::CompanionReleased() {
  static_cast<void>(ReleaseCompanion().release());  // the companion is being destroyed by its holder
  Release();
}

DgnDocumentCompanion::~DgnDocumentCompanion() {
  if (DgnElement* element = GetImplementation()) {
    Detach();
    static_cast<DgnDocument*>(element)->CompanionReleased();
  }
}

CompanionRoot* DgnDocumentCompanion::NextModel(std::int32_t& index) {
  DgnModelHeader* header = Element().NextModel(index);
  return header != nullptr ? header->GetCompanion() : nullptr;
}

CompanionRoot* DgnDocumentCompanion::GetModelRecord(std::uint32_t model) {
  DgnModelHeader* header = Element().GetModelRecord(model);
  return header != nullptr ? header->GetCompanion() : nullptr;
}

CompanionRoot* DgnDocumentCompanion::FindElementById(const std::uint64_t& id) {
  DgnElement* e = Element().FindElementById(id);
  return e != nullptr ? e->GetCompanion() : nullptr;
}

DgnDocument* DocumentOf(CompanionRoot* documentCompanion) {
  return documentCompanion != nullptr ? ElementCast<DgnDocument>(documentCompanion->GetImplementation()) : nullptr;
}

DgnDocumentCompanion* DocumentCompanionOf(DgnDocument* document) {
  return document != nullptr ? static_cast<DgnDocumentCompanion*>(document->GetCompanion()) : nullptr;
}

}  // namespace mbx::dgn
