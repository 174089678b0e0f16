#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <future>
#include <limits>
#include <map>

#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_factory.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/model_header.h"
#include "dgn/core/model_index.h"
#include "dgn/core/record_block.h"
#include "dgn/core/record_streams.h"
#include "dgn/core/session.h"
#include "dgn/core/zlib_stream.h"

// The V8 form of a drawing: a compound file whose record streams hold the element records, compressed.
//
// Real files differ from the plain layout in ways a reader must follow: a record stream's count is the word at offset
// 0 (the copy at 12 is 0), stream numbers have gaps and need not start at 1, model storages may be named in
// hexadecimal, and there are entries the library does not interpret. The reader therefore enumerates and sorts, and
// the writer puts every record back into the stream it came from and carries every other entry unchanged.

namespace mbx::dgn {

namespace {

constexpr std::size_t kHeaderPrefix = 20;
constexpr std::size_t kHeaderFieldsEnd = 336;
constexpr std::size_t kModelHeaderOffset = 4096;
constexpr std::size_t kStreamHeaderSize = 16;
constexpr const char* kSummaryName = "\x05SummaryInformation";
constexpr const char* kDocumentSummaryName =
    "\x05"
    "DocumentSummaryInformation";

std::uint32_t U32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteCursor cursor(bytes);
  cursor.Seek(offset);
  return cursor.U32();
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU64(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// The number of a record stream ("$12"), or none for any other name.
std::optional<std::uint32_t> RecordStreamNumber(std::string_view name) {
  if (name.size() < 2 || name[0] != '$') return std::nullopt;
  std::uint32_t number = 0;
  const char* first = name.data() + 1;
  const char* last = name.data() + name.size();
  auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

/// The bytes of every stream under `entry`: the size of the file as far as reading it goes.
std::uint64_t StoredBytes(const StorageEntry& entry) {
  std::uint64_t bytes = entry.bytes.size();
  for (const StorageEntry& child : entry.children) bytes += StoredBytes(child);
  return bytes;
}

std::vector<std::uint8_t> CompressedStream(DgnZlibStream& zlib, std::span<const std::uint8_t> plainPrefix,
                                           std::span<const std::uint8_t> content) {
  std::vector<std::uint8_t> bytes(plainPrefix.begin(), plainPrefix.end());
  std::vector<std::uint8_t> compressed = DeflateAll(zlib, content);
  bytes.insert(bytes.end(), compressed.begin(), compressed.end());
  return bytes;
}

/// Removes the record streams that are written again; a stream that held no records and gets none stays as it was.
template <class Streams>
void RemoveRecordStreams(StorageEntry& storage, const Streams& written) {
  std::erase_if(storage.children, [&written](const StorageEntry& child) {
    const auto number = RecordStreamNumber(child.name);
    if (child.isStorage || !number) return false;
    const bool heldNone = child.bytes.size() >= 4 && child.bytes[0] == 0 && child.bytes[1] == 0 &&
                          child.bytes[2] == 0 && child.bytes[3] == 0;
    return !heldNone || written.count(*number) != 0;
  });
}

}  // namespace

DgnZlibStream& DgnDocument::Zlib() {
  if (!zlib_) zlib_ = DgnZlibStream::Create();
  return *zlib_;
}

std::optional<std::vector<std::uint8_t>> DgnDocument::Inflate(std::span<const std::uint8_t> compressed,
                                                              const std::string& what) {
  // One stream never unpacks to more than a gigabyte, and all of them together not to more than the budget.
  constexpr std::uint64_t kStreamLimit = std::uint64_t{1} << 30;
  const std::uint64_t limit = std::min(kStreamLimit, readBudget_.Left());
  auto data = InflateAll(Zlib(), compressed, static_cast<std::size_t>(limit));
  if (!data) {
    if (!Zlib().PassedLimit()) return std::nullopt;
    if (limit == kStreamLimit) throw FormatError(what + " unpacks to more than a gigabyte");
    readBudget_.Refuse(what);
  }
  readBudget_.Take(data->size(), what);
  return data;
}

DgnElement* DgnDocument::ReadV8Record(std::span<const std::uint8_t> record, bool default3d, std::uint32_t stream) {
  ByteCursor peek(record);
  peek.Seek(4);
  const std::uint16_t type = peek.U16();
  const std::uint16_t flags = peek.U16();
  peek.Seek(16);
  const std::uint32_t level = peek.U32();
  if ((flags & element_flag::kDeleted) != 0) return nullptr;
  bool is3d = default3d;
  if ((flags & element_flag::kGraphics) != 0) {
    is3d = record.size() >= kGraphicHeaderSize && (record[45] & 0x08) != 0;  // properties bit 0x0800
  }
  const std::uint32_t code = is3d ? type + 1000U : type;
  const ElementFactory* factory = InstalledElementFactory();
  if (factory == nullptr) throw FormatError("no element kinds are installed");

  auto place = [&](std::unique_ptr<DgnElement> element) {
    element->SetDocument(this);
    element->SetList(currentList_);
    element->SetModel(currentModel_);
    element->InsertBefore(EndElement());
    ByteCursor cursor(record);
    element->ReadHeader(cursor);
    element->KeepReadRecord(record);
    element->SetSourceStream(stream);
    return element;
  };
  std::unique_ptr<DgnElement> element;
  try {
    element = place(factory->MakeV8(code, level, record));
  } catch (const FormatError&) {
    // The record breaks its kind's layout: it stays as an unknown element, raw, and is written back as read.
    element.reset();
    element = place(factory->MakeUnknown());
    ++unreadRecords_[type];
  }
  ++recordsRead_;
  return element.release();  // owned by the document's run from here on
}

bool DgnDocument::ReadRecordStreams(const StorageEntry& storage, std::uint32_t list, std::uint32_t model,
                                    bool default3d) {
  std::vector<std::pair<std::uint32_t, const StorageEntry*>> streams;
  for (const StorageEntry& child : storage.children) {
    if (auto number = RecordStreamNumber(child.name); number && !child.isStorage) streams.emplace_back(*number, &child);
  }
  std::sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  currentList_ = list;
  currentModel_ = model;
  for (const auto& [number, entry] : streams) {
    const std::string where = storage.name + "/" + entry->name;
    if (entry->bytes.size() < kStreamHeaderSize) return Fail(where + ": the record stream is cut short");
    const std::uint32_t count = U32At(entry->bytes, 0);
    if (count == 0) continue;
    auto data = Inflate(std::span<const std::uint8_t>(entry->bytes).subspan(kStreamHeaderSize), where);
    if (!data) return Fail(where + ": the records are cut short or damaged");
    if (!ReadRecordData(*data, count, default3d, number, where)) return false;
  }
  return true;
}

bool DgnDocument::ReadRecordData(std::span<const std::uint8_t> data, std::uint32_t count, bool default3d,
                                 std::uint32_t stream, const std::string& where) {
  // A header's run covers the records its count names. A deleted record inside a run is not built, so it leaves the
  // count of every header around it: each header loses the deleted records of its own range, found from a running
  // count of deletions, so that deep nesting costs no more than flat records.
  struct Run {
    DgnElement* header;
    std::uint32_t first, count;  ///< the index of the record after the header, and how many it covers
  };
  std::vector<Run> runs;
  std::vector<std::uint32_t> deletedBefore{0};  ///< deleted records among the first i
  std::size_t position = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (data.size() - position < kElementHeaderSize) return Fail(where + ": a record is cut short");
    const std::size_t size = 4 + 2 * static_cast<std::size_t>(U32At(data, position + 8));
    if (size < kElementHeaderSize || size > data.size() - position) return Fail(where + ": a record is cut short");
    DgnElement* e = ReadV8Record(data.subspan(position, size), default3d, stream);
    deletedBefore.push_back(deletedBefore.back() + (e == nullptr ? 1 : 0));
    if (e != nullptr && e->GetComponentCount() > 0) runs.push_back({e, i + 1, e->GetComponentCount()});
    position += size;
  }
  const auto read = static_cast<std::uint32_t>(deletedBefore.size() - 1);
  for (const Run& run : runs) {
    const std::uint32_t end = run.first + std::min(run.count, read - run.first);
    run.header->SetComponentCount(run.count - (deletedBefore[end] - deletedBefore[run.first]));
  }
  if (position != data.size()) return Fail(where + ": the records do not fill the stream");
  return true;
}

bool DgnDocument::ReadRecords(std::span<const std::uint8_t> records, std::uint32_t count, std::uint32_t list,
                              std::uint32_t model) {
  currentList_ = list;
  currentModel_ = model;
  try {
    return ReadRecordData(records, count, is3d_, 1, "records");
  } catch (const FormatError& e) {
    return Fail(e.what());
  }
}

bool DgnDocument::ReadModels(const StorageEntry& models) {
  // One base for all names: a name that is not decimal switches every name to hexadecimal.
  bool hexadecimal = false;
  for (const StorageEntry& child : models.children) {
    if (!child.isStorage || child.name.size() < 2) continue;
    const std::string_view digits = std::string_view(child.name).substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) hexadecimal = true;
  }
  for (const StorageEntry& child : models.children) {
    if (!child.isStorage || child.name.size() < 2) continue;
    std::uint32_t model = 0;
    const char* first = child.name.data() + 1;
    const char* last = child.name.data() + child.name.size();
    auto [end, error] = std::from_chars(first, last, model, hexadecimal ? 16 : 10);
    if (error != std::errc() || end != last || model >= kMaxModels) continue;  // no model of ours
    const StorageEntry* headerStream = child.Find("Dgn~Mh");
    if (headerStream == nullptr) continue;
    auto data = Inflate(headerStream->bytes, child.name + "/Dgn~Mh");
    if (!data) return Fail(child.name + "/Dgn~Mh: the model data is cut short or damaged");
    if (data->size() < kModelHeaderOffset + kElementHeaderSize) return Fail(child.name + ": no model header");
    const std::size_t size = 4 + 2 * static_cast<std::size_t>(U32At(*data, kModelHeaderOffset + 8));
    if (size < kElementHeaderSize || size > data->size() - kModelHeaderOffset) {
      return Fail(child.name + ": the model header is cut short");
    }
    currentModel_ = model;
    currentList_ = element_list::kModelHeader;
    DgnElement* header = ReadV8Record(std::span<const std::uint8_t>(*data).subspan(kModelHeaderOffset, size), false, 0);
    auto* modelHeader = ElementCast<DgnModelHeader>(header);
    if (modelHeader == nullptr) return Fail(child.name + ": the model header is no model header");
    if (modelHeaders_[model] != nullptr) return Fail(child.name + ": a second storage for one model");
    modelHeaders_[model] = modelHeader;
    modelHeader->Unlink();  // the model table owns it; it is not one of the model's elements
    modelData_[model] = std::move(*data);
    modelStorageNames_[model] = child.name;
    const bool model3d = IsModel3d(model);
    if (const StorageEntry* graphic = child.Find("Dgn^G"); graphic != nullptr && graphic->isStorage) {
      if (!ReadRecordStreams(*graphic, element_list::kGraphic, model, model3d)) return false;
    }
    if (const StorageEntry* control = child.Find("Dgn^C"); control != nullptr && control->isStorage) {
      if (!ReadRecordStreams(*control, element_list::kControl, model, model3d)) return false;
    }
  }
  return true;
}

bool DgnDocument::ReadV8(const StorageEntry& root) {
  v8_ = true;
  readBudget_ = AllocationBudget(StoredBytes(root));
  try {
    const StorageEntry* header = root.Find("Dgn~H");
    if (header == nullptr || header->isStorage || header->bytes.size() <= kHeaderPrefix) {
      return Fail("the file has no drawing header");
    }
    auto content = Inflate(std::span<const std::uint8_t>(header->bytes).subspan(kHeaderPrefix), "Dgn~H");
    if (!content) return Fail("the drawing header is cut short or damaged");
    headerBlock_.assign(header->bytes.begin(), header->bytes.begin() + kHeaderPrefix);
    headerBlock_.insert(headerBlock_.end(), content->begin(), content->end());
    if (headerBlock_.size() < kHeaderFieldsEnd) return Fail("the drawing header is too short");
    ByteCursor fields(headerBlock_);
    fields.Seek(292);
    is3d_ = fields.U32() != 0;
    fields.Seek(312);
    headerValue2_ = fields.U32();
    nextElementId_ = fields.U64();
    fields.Seek(332);
    headerValue_ = fields.U32();

    if (const StorageEntry* s = root.Find("Dgn~S"); s != nullptr && !s->isStorage) settingsBlock_ = s->bytes;
    modelFileBlock_.reset();
    if (const StorageEntry* file = root.Find("Dgn~Mf"); file != nullptr && !file->isStorage) {
      modelFileBlock_ = Inflate(file->bytes, "Dgn~Mf");
      if (!modelFileBlock_) modelFileBlock_ = file->bytes;  // kept as stored when it is not compressed
    }
    if (const StorageEntry* s = root.Find(kSummaryName); s != nullptr && !s->isStorage) summaryBlock_ = s->bytes;
    if (const StorageEntry* s = root.Find(kDocumentSummaryName); s != nullptr && !s->isStorage) {
      documentSummaryBlock_ = s->bytes;
    }
    if (const StorageEntry* nonModel = root.Find("Dgn^Nm"); nonModel != nullptr && nonModel->isStorage) {
      if (!ReadRecordStreams(*nonModel, element_list::kNone, 0, is3d_)) return false;
    }
    if (const StorageEntry* index = root.Find("Dgn^Ix"); index != nullptr && index->isStorage) {
      if (const StorageEntry* mix = index->Find("Dgn~Mix")) {
        auto block = Inflate(mix->bytes, "Dgn^Ix/Dgn~Mix");
        if (!block) return Fail("the model index is cut short or damaged");
        modelIndexBlock_ = std::move(*block);
      }
    }
    if (const StorageEntry* models = root.Find("Dgn-Md"); models != nullptr && models->isStorage) {
      if (!ReadModels(*models)) return false;
    }
  } catch (const FormatError& e) {
    return Fail(e.what());
  }
  return true;
}

bool DgnDocument::WriteRecordStreams(StorageEntry& storage, std::span<DgnElement* const> elements) {
  RecordStreamSet set;
  for (DgnElement* e : elements) {
    if (DgnRecordBlock* block = AsRecordBlock(e)) {
      // A block made its streams as its records came, from what the save writes before it: they are this save's
      // when the save has written just that. Otherwise its records are placed again one by one.
      if (block->Streams() != nullptr && set.HoldsOnly(block->Prefix(), block->PrefixCount())) {
        set.ContinueFrom(*block->Streams());
      } else if (!block->ForEachRecord([&](std::span<const std::uint8_t> record) { set.Add(record, 0); })) {
        return Fail("the records of sealed elements cannot be unpacked again");
      }
      continue;
    }
    // The record is written straight after the open stream's; when it belongs in the next stream it moves there.
    const std::size_t start = set.Open().Size();
    if (!e->WriteRecord(set.Open())) {
      if (auto why = e->WhyUnwritten()) ++unwrittenRecords_[std::move(*why)];
      continue;
    }
    set.Place(start, e->GetSourceStream());
  }
  std::map<std::uint32_t, std::vector<std::uint8_t>> streams = set.Finish();
  RemoveRecordStreams(storage, streams);
  if (!streams.empty()) PutU32(streams.rbegin()->second, 4, 3);
  for (auto& [number, stream] : streams) storage.AddStream("$" + std::to_string(number), std::move(stream));
  return true;
}

bool DgnDocument::WriteV8(StorageEntry& root) {
  if (headerBlock_.size() < kHeaderFieldsEnd) return Fail("the drawing has no header block");
  std::vector<std::uint8_t> header = headerBlock_;
  std::int32_t index = 0;
  std::uint32_t highest = 0;
  while (DgnModelHeader* m = NextModel(index)) highest = m->GetModel();
  PutU32(header, 292, is3d_ ? 1 : 0);
  PutU32(header, 308, highest);
  PutU32(header, 312, headerValue2_);
  PutU64(header, 316, nextElementId_);
  PutU32(header, 332, headerValue_);
  // A 3D flag that was read as some other non-zero word is written back as it was.
  if (is3d_ && U32At(headerBlock_, 292) != 0) PutU32(header, 292, U32At(headerBlock_, 292));
  root.AddStream("Dgn~H", CompressedStream(Zlib(), std::span<const std::uint8_t>(header).first(kHeaderPrefix),
                                           std::span<const std::uint8_t>(header).subspan(kHeaderPrefix)));
  if (settingsBlock_ && !settingsBlock_->empty()) root.AddStream("Dgn~S", *settingsBlock_);
  if (modelFileBlock_) root.AddStream("Dgn~Mf", DeflateAll(Zlib(), *modelFileBlock_));
  if (summaryBlock_ && !summaryBlock_->empty()) root.AddStream(kSummaryName, *summaryBlock_);
  if (documentSummaryBlock_ && !documentSummaryBlock_->empty()) {
    root.AddStream(kDocumentSummaryName, *documentSummaryBlock_);
  }
  std::vector<std::uint8_t> mark(64, 0);
  std::fill(mark.begin(), mark.begin() + 31, '~');
  std::fill(mark.begin() + 32, mark.begin() + 63, '.');
  root.AddStream("DgnMark", std::move(mark));
  // A file read keeps its index as it was; a drawing made here gets one that lists the models it has now.
  if (modelIndexBlock_.empty()) {
    std::vector<ModelIndexEntry> entries;
    index = 0;
    while (NextModel(index) != nullptr) {
      const auto m = static_cast<std::uint32_t>(index - 1);
      entries.push_back({m, IsModel3d(m), GetModelName(m), GetModelDescription(m)});
    }
    root.AddStorage("Dgn^Ix").AddStream("Dgn~Mix", DeflateAll(Zlib(), BuildModelIndex(entries)));
  } else {
    root.AddStorage("Dgn^Ix").AddStream("Dgn~Mix", DeflateAll(Zlib(), modelIndexBlock_));
  }
  // One walk sorts the elements into their lists, in list order: the streams of each list are written from its own.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<DgnElement*>> byList;  // by list and model
  std::vector<DgnElement*>* last = nullptr;
  std::pair<std::uint32_t, std::uint32_t> lastKey;
  for (DgnElement* e = Next(); e != nullptr && e != EndElement(); e = e->Next()) {
    if (e->IsComplexEnd()) continue;
    const std::pair key{e->GetList(), e->GetModel()};
    if (last == nullptr || key != lastKey) {  // neighbours mostly share their list
      last = &byList[key];
      lastKey = key;
    }
    last->push_back(e);
  }
  auto listOf = [&byList](std::uint32_t list, std::uint32_t model) -> std::span<DgnElement* const> {
    auto found = byList.find({list, model});
    return found != byList.end() ? std::span<DgnElement* const>(found->second) : std::span<DgnElement* const>();
  };
  if (!WriteRecordStreams(root.AddStorage("Dgn^Nm"), listOf(element_list::kNone, 0))) return false;
  StorageEntry& models = root.AddStorage("Dgn-Md");
  index = 0;
  while (DgnModelHeader* modelHeader = NextModel(index)) {
    const std::uint32_t m = static_cast<std::uint32_t>(index - 1);
    if (modelStorageNames_[m].empty()) {
      char name[16];
      std::snprintf(name, sizeof name, "#%06u", m);
      modelStorageNames_[m] = name;
    }
    StorageEntry& storage = models.AddStorage(modelStorageNames_[m]);
    if (!WriteRecordStreams(storage.AddStorage("Dgn^G"), listOf(element_list::kGraphic, m))) return false;
    if (!WriteRecordStreams(storage.AddStorage("Dgn^C"), listOf(element_list::kControl, m))) return false;
    // The model data block: 4096 carried bytes, the header's record, then whatever followed it.
    std::vector<std::uint8_t> data = modelData_[m].value_or(std::vector<std::uint8_t>(kModelHeaderOffset, 0));
    std::size_t oldEnd = data.size();
    if (data.size() >= kModelHeaderOffset + kElementHeaderSize) {
      oldEnd = std::min(data.size(),
                        kModelHeaderOffset + 4 + 2 * static_cast<std::size_t>(U32At(data, kModelHeaderOffset + 8)));
    }
    data.resize(std::max(data.size(), kModelHeaderOffset));
    ByteWriter record;
    modelHeader->WriteRecord(record);
    std::vector<std::uint8_t> rebuilt(data.begin(), data.begin() + kModelHeaderOffset);
    rebuilt.insert(rebuilt.end(), record.Bytes().begin(), record.Bytes().end());
    if (oldEnd < data.size())
      rebuilt.insert(rebuilt.end(), data.begin() + static_cast<std::ptrdiff_t>(oldEnd), data.end());
    storage.AddStream("Dgn~Mh", DeflateAll(Zlib(), rebuilt));
  }
  // The streams above hold list 0 of model 0 and the graphic and control lists of each model with a header: an
  // element of any other list or model has no place in the file.
  for (const auto& [key, elements] : byList) {
    const auto [list, model] = key;
    const bool placed =
        list == element_list::kNone
            ? model == 0
            : (list == element_list::kGraphic || list == element_list::kControl) && GetModelRecord(model) != nullptr;
    if (placed) continue;
    for (const DgnElement* e : elements) {
      ++unwrittenRecords_[{e->GetType(), -1, "its model has no model header, or its list no record stream"}];
    }
  }
  return true;
}

void DgnDocument::AttachNewTableEntries() {
  // Line-style entries made in memory join their table at their recompute, the writer's at the latest. Joining moves
  // them in the element list, so they are found first and recomputed before the writer walks the list.
  constexpr std::uint16_t kTableEntryType = 95;
  constexpr std::uint32_t kLineStyleNames = 7;
  constexpr std::uint32_t kLineStyleDefinitions = 8;
  std::vector<DgnElement*> entries;
  for (DgnElement* e = Next(); e != nullptr && e != EndElement(); e = e->Next()) {
    if (e->GetType() == kTableEntryType && !e->HasReadRecord() &&
        (e->GetLevel() == kLineStyleNames || e->GetLevel() == kLineStyleDefinitions)) {
      entries.push_back(e);
    }
  }
  for (DgnElement* e : entries) e->CountComponents();
}

bool DgnDocument::Save(const std::filesystem::path& path) {
  if (!IsWritable()) return Fail("the drawing cannot be saved: it was not read completely");
  lastError_.clear();
  unwrittenRecords_.clear();
  AttachNewTableEntries();
  RecountComponents();
  StorageEntry root = original_.value_or(StorageEntry{"", true, {}, {}});
  try {
    if (!WriteV8(root)) return false;
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  std::string error;
  if (!WriteCompoundFile(path, root, &error)) return Fail(error);
  path_ = path.string();
  return true;
}

}  // namespace mbx::dgn
