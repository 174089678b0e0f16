/*
 * Reads, updates and writes the table entry of one level, and builds such entries from V7 data.
 * Setters change only the members; CountComponents then carries them into the string linkages, the
 * sizes and the document's index by level number, and WriteHeader runs it before any byte goes
 * out. For V7 files, DgnCreateV7LevelEntries has to run before DgnReadV7LevelNames, which only
 * renames entries the document already finds.
 */
#include "dgn/core/level_entry.h"

#include <cstdio>

#include "dgn/core/document.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/record_fields.h"

namespace mbx::dgn {

namespace {
// End of the known fields: they start at byte 36 and take 72 bytes.
constexpr std::size_t kLevelBodyEnd = 108;
constexpr std::uint32_t kLevelTable = 1;
constexpr std::uint32_t kLevelTableHeaderType = 96;
}  // namespace

DgnLevelEntry::DgnLevelEntry() {
  SetType(kType);
  SetLevel(kLevelTable);
  SetFlagBits(element_flag::kNonModel);
  SetCompanion(std::make_unique<DgnLevelEntryCompanion>(this));
}

// The level number is still its default, 0, when the entry joins the document; the caller fills in
// the level data afterwards.
DgnLevelEntry* DgnLevelEntry::Create(DgnDocument& document, std::uint32_t list, std::uint32_t model) {
  auto* entry = new DgnLevelEntry();
  entry->SetList(list);
  entry->SetModel(model);
  entry->SetDocument(&document);
  document.AppendComponent(entry);
  entry->SetElementId(document.NextElementId());
  return entry;
}

void DgnLevelEntry::ReadHeader(ByteCursor& record) {
  const std::size_t start = record.Position();
  DgnElement::ReadHeader(record);
  ReadFields(record, data_);
  // The word count starts after the record's first 4 bytes: 52 words put the end at 4 + 104 = 108,
  // just past the known fields.
  const std::size_t bodyEnd = start + 4 + 2 * static_cast<std::size_t>(GetWordsToAttributes());
  if (bodyEnd > record.Position()) {
    const auto rest = record.Take(bodyEnd - record.Position());
    extra_.assign(rest.begin(), rest.end());
  }
  // An entry that was read already has its place, so CountComponents must not attach it to the
  // table again.
  attached_ = true;
  GetStringLinkage(1, name_);
  GetStringLinkage(2, description_);
  if (GetDocument() != nullptr) GetDocument()->SetLevelEntry(data_.levelNumber, this);
}

void DgnLevelEntry::CountComponents() {
  DgnDocument* document = GetDocument();
  if (document != nullptr) document->SetLevelEntry(data_.levelNumber, this);
  // Level 64 is the one number whose copy differs: it is stored as 0.
  data_.levelNumberCopy = data_.levelNumber == 64 ? 0 : data_.levelNumber;
  // A string that still reads as the name keeps its bytes, whichever form they have.
  auto store = [this](std::uint32_t id, const std::string& text) {
    std::string stored;
    if (!GetStringLinkage(id, stored) || stored != text) SetStringLinkage(id, EncodeDgnText(text));
  };
  store(1, name_);
  if (!description_.empty()) store(2, description_);
  // Same reckoning as in ReadHeader: the first 4 bytes are not counted, the bytes kept in extra_
  // are.
  SetSizes(kLevelBodyEnd - 4 + extra_.size());
  DropReadRecord();
  // Without a suitable table header the entry stays unattached, and a later call tries again.
  if (!attached_ && document != nullptr) {
    if (DgnElement* table = document->FindTableHeader(kLevelTable);
        table != nullptr && table->GetType() == kLevelTableHeaderType) {
      attached_ = true;
      table->AppendComponent(this);
      InsertAfter(table);  // the entry attached last comes first
    }
  }
}

void DgnLevelEntry::WriteHeader(ByteWriter& out) {
  // Must come first, because the header written next holds the sizes it sets. The order below is
  // the one ReadHeader expects.
  CountComponents();
  WriteElementHeader(out);
  WriteFields(out, data_);
  out.Append(extra_);
  WriteLinkages(out);
}

void DgnLevelEntry::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Level %u table entry", data_.levelNumber);
  line(text);
  DgnElement::Dump(line);
  // A name of 256 bytes or more gets no line at all, while a long description is cut to fit the
  // buffer.
  if (name_.size() < 256) {
    std::snprintf(text, sizeof text, "name: %s", name_.c_str());
    line(text);
  }
  if (!description_.empty()) {
    std::snprintf(text, sizeof text, "name2: %s", description_.c_str());
    line(text);
  }
  line(nullptr);
}

void DgnCreateV7LevelEntries(DgnDocument& document, std::span<const std::uint8_t> element, DgnElement* before) {
  ByteCursor words(element);
  words.Seek(kV7HeaderSize);
  // An element that ends early yields entries only for the levels it holds.
  for (std::uint32_t level = 0; level < 64 && words.Remaining() >= 2; ++level) {
    const std::uint16_t w = words.U16();
    auto* entry = new DgnLevelEntry();
    entry->SetDocument(&document);
    entry->SetList(0);
    entry->SetModel(0);
    entry->SetName(level == 0 ? "Default" : std::to_string(level));
    DgnLevelData& data = entry->GetLevelData();
    // Style is in bits 0-2, weight in bits 3-7, colour in the high byte: 0x0513 gives style 3,
    // weight 2, colour 5.
    data.lineStyle = w & 7;
    data.lineWeight = (w >> 3) & 0x1F;
    data.colour = w >> 8;
    data.levelNumber = level;
    data.levelFlags = level_flag::kFromV7;
    // Registers the entry under its level number, so the number has to be set by now.
    entry->CountComponents();
    entry->InsertBefore(before);  // closes the document's run without being counted as a component
  }
}

void DgnReadV7LevelNames(DgnDocument& document, std::span<const std::uint8_t> element) {
  // The two words read below sit at bytes 38 and 40 and so end at 42.
  if (element.size() < 42) return;
  ByteCursor cursor(element);
  cursor.Seek(38);
  if (cursor.U16() != 0) return;
  const std::uint16_t count = cursor.U16();
  // Each record is 104 bytes: a 2-byte level, a 34-byte name and a 68-byte description. A cut-off
  // last record is not read.
  for (std::uint16_t i = 0; i < count && cursor.Remaining() >= 104; ++i) {
    ByteCursor entry = cursor.Sub(104);
    const std::uint16_t level = entry.U16();
    const auto name = entry.Take(34);
    const auto description = entry.Take(68);
    DgnLevelEntry* target = document.GetLevelEntry(level);
    if (target == nullptr) continue;
    auto text = [](std::span<const std::uint8_t> field) {
      std::string s(field.begin(), field.end());
      // A field filled to its end has no terminator; find then returns npos and substr takes the
      // whole field.
      return s.substr(0, s.find('\0'));
    };
    target->SetName(text(name));
    target->CountComponents();
    // An empty description leaves the one the entry has.
    if (description[0] != 0) {
      target->SetDescription(text(description));
      target->CountComponents();
    }
  }
}

}  // namespace mbx::dgn
