/*
 * Turns the stored definitions block of a tag set into a list of definitions and back again.
 * AfterRead parses the block and takes the set's name from a string linkage, while ReadV7Header
 * fills the same members from the older layout. Both pass each definition through
 * AddTagDefinition, which brings default values into one form. BeforeSizing goes the other way: it
 * stores the name, rebuilds the block with BuildBlock and derives the sizes and the checksum from
 * it. The companion methods only forward to the element.
 */
#include "dgn/elements/tag_set_definition.h"

#include <algorithm>
#include <cstdio>

#include "dgn/core/document.h"

namespace mbx::dgn::elements {

namespace {

// The string linkage that holds the set's name; AfterRead and BeforeSizing must use the same id,
// or a saved name is not found again.
constexpr std::uint32_t kNameString = 1;
constexpr std::uint16_t kV7HasAttributes = 0x0800;

/// A zero-terminated text at the cursor; the zero is passed over.
std::string ReadText(ByteCursor& cursor) {
  std::string text;
  for (std::uint8_t c = cursor.U8(); c != 0; c = cursor.U8()) text.push_back(static_cast<char>(c));
  return text;
}

/// Bytes of a default value of `type` as the block stores it.
std::size_t DefaultBytes(std::uint16_t type, std::size_t textLength) {
  // Text takes its length plus the zero, so "AB" needs 3 bytes. Types without a fixed size here,
  // kBinary among them, count as 0 and carry no default.
  switch (type) {
    case tag_value::kString:
      return textLength + 1;
    case tag_value::kShort:
      return 2;
    case tag_value::kInteger:
      return 4;
    case tag_value::kDouble:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Bytes 01 02 03 04 05 give the words 0x04030201 and 0x00000005, so the sum is 0x04030204. An
// empty block gives 0.
std::uint32_t TagBlockChecksum(std::span<const std::uint8_t> block) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < block.size(); i += 4) {
    std::uint32_t word = 0;
    // The byte is widened to unsigned before the shift; as a promoted int, a byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    for (std::size_t b = 0; b < 4 && i + b < block.size(); ++b) word |= std::uint32_t{block[i + b]} << (8 * b);
    sum ^= word;
  }
  return sum;
}

// A checksum, used size or count of bytes set through this reference lasts only until BeforeSizing
// derives them again; an allocated size survives if it is not below the used size.
DgnTagSetData& DgnTagSetDefinitionCompanion::GetTagSetData() { return Element().MutableSetData(); }
const std::string& DgnTagSetDefinitionCompanion::GetSetName() const { return Element().GetSetName(); }
const DgnTagDefinition* DgnTagSetDefinitionCompanion::GetNextTagDefinition(std::uint32_t& cursor) const {
  return Element().GetNextTagDefinition(cursor);
}
const DgnTagDefinition* DgnTagSetDefinitionCompanion::FindTagDefinition(std::uint16_t tagId) const {
  return Element().FindTagDefinition(tagId);
}
const DgnTagDefinition* DgnTagSetDefinitionCompanion::AddTagDefinition(std::uint16_t valueType, std::uint16_t tagId,
                                                                       std::uint16_t flags, std::string_view name,
                                                                       std::string_view prompt,
                                                                       std::span<const std::uint8_t> defaultValue) {
  return Element().AddTagDefinition(valueType, tagId, flags, name, prompt, defaultValue);
}
bool DgnTagSetDefinitionCompanion::RemoveTagDefinition(const DgnTagDefinition* definition) {
  return Element().RemoveTagDefinition(definition);
}

DgnTagSetDefinition::DgnTagSetDefinition() : RecordKind(kType) {
  SetFlagBits(element_flag::kComplexHeader | element_flag::kNonModel);
}

void DgnTagSetDefinition::SetSetName(std::string name) {
  DropReadRecord();
  setName_ = std::move(name);
}

const DgnTagDefinition* DgnTagSetDefinition::GetNextTagDefinition(std::uint32_t& cursor) const {
  // The cursor advances even past the last definition, so a finished walk keeps answering null
  // until the caller sets it back to 0.
  const std::uint32_t i = cursor++;
  return i < definitions_.size() ? definitions_[i].get() : nullptr;
}

const DgnTagDefinition* DgnTagSetDefinition::FindTagDefinition(std::uint16_t tagId) const {
  std::uint32_t cursor = 0;
  // Walks in list order, so the first definition wins if two share an id.
  while (const DgnTagDefinition* d = GetNextTagDefinition(cursor)) {
    if (d->tagId == tagId) return d;
  }
  return nullptr;
}

const DgnTagDefinition* DgnTagSetDefinition::AddTagDefinition(std::uint16_t valueType, std::uint16_t tagId,
                                                              std::uint16_t flags, std::string_view name,
                                                              std::string_view prompt,
                                                              std::span<const std::uint8_t> defaultValue) {
  DropReadRecord();
  auto d = std::make_unique<DgnTagDefinition>();
  // With three definitions in the list, 0xFFFF becomes id 4. Other ids are taken as given, without
  // a check for duplicates.
  d->tagId = tagId == 0xFFFF ? static_cast<std::uint16_t>(definitions_.size() + 1) : tagId;
  d->valueType = valueType;
  d->flags = flags;
  d->name = name;
  d->prompt = prompt;
  if (valueType == tag_value::kString) {
    // The text ends at its zero or at the end of the bytes given.
    const auto end = std::find(defaultValue.begin(), defaultValue.end(), std::uint8_t{0});
    d->defaultValue.assign(defaultValue.begin(), end);
    // The size leaves out the zero, and the cap of 0xFFFE leaves room for it within 16 bits. The
    // bytes 'A' 'B' 0 'C' give a size of 2 and three stored bytes, 'A' 'B' 0.
    d->defaultSize = static_cast<std::uint16_t>(std::min<std::size_t>(d->defaultValue.size(), 0xFFFE));
    d->defaultValue.resize(d->defaultSize);
    d->defaultValue.push_back(0);
  } else if (const std::size_t size = DefaultBytes(valueType, 0); size != 0) {
    d->defaultSize = static_cast<std::uint16_t>(size);
    d->defaultValue.assign(size, 0);
    // Missing bytes stay zero and surplus ones are ignored: two bytes given for an integer fill
    // the first two of four.
    std::copy_n(defaultValue.begin(), std::min(size, defaultValue.size()), d->defaultValue.begin());
  }
  definitions_.push_back(std::move(d));
  return definitions_.back().get();
}

bool DgnTagSetDefinition::RemoveTagDefinition(const DgnTagDefinition* definition) {
  // Matches by address, not by id or content, so null or another set's definition is not found and
  // changes nothing.
  const auto at = std::find_if(definitions_.begin(), definitions_.end(),
                               [&](const std::unique_ptr<DgnTagDefinition>& d) { return d.get() == definition; });
  if (at == definitions_.end()) return false;
  DropReadRecord();
  // Destroys the definition, so pointers to it end here; pointers to the others stay valid because
  // only their owners move.
  definitions_.erase(at);
  return true;
}

void DgnTagSetDefinition::AfterRead() {
  definitions_.clear();
  ByteCursor block(body_.block);
  // The block ends at its end or at a zero where a name would start.
  while (!block.AtEnd() && body_.block[block.Position()] != 0) {
    std::string name = ReadText(block);
    const std::uint16_t tagId = block.U16();
    std::string prompt = ReadText(block);
    const std::uint16_t type = block.U16();
    block.Skip(2);  // the default size, recomputed from the value
    const std::uint16_t flags = block.U16();
    block.Skip(1);
    std::span<const std::uint8_t> value;
    if (type == tag_value::kString) {
      // A copy of the cursor measures the text, so that the block's own cursor still stands at its
      // start when Take covers the text and its zero.
      ByteCursor text(block);
      const std::size_t length = ReadText(text).size();
      value = block.Take(length + 1);
    } else {
      value = block.Take(DefaultBytes(type, 0));
    }
    AddTagDefinition(type, tagId, flags, name, prompt, value);
  }
  if (auto name = GetLinkages().GetString(kNameString)) {
    setName_ = *name;
  } else {
    setName_.clear();
  }
  SetComponentCount(body_.count);
}

// The field order must match what AfterRead reads. A short named "A" with an empty prompt takes 2
// + 2 + 1 + 2 + 2 + 2 + 1 + 2 = 14 bytes.
std::vector<std::uint8_t> DgnTagSetDefinition::BuildBlock() const {
  ByteWriter out;
  for (const auto& d : definitions_) {
    out.Append(d->name);
    out.U8(0);
    out.U16(d->tagId);
    out.Append(d->prompt);
    out.U8(0);
    out.U16(d->valueType);
    out.U16(d->defaultSize);
    out.U16(d->flags);
    out.U8(d->keptByte);
    out.Append(d->defaultValue);
  }
  return out.Release();
}

void DgnTagSetDefinition::BeforeSizing() {
  const std::string* stored = nullptr;
  const auto current = GetLinkages().GetString(kNameString);
  if (current) stored = &*current;
  // Writes the linkage only if the text differs. An empty name creates none, but it does replace a
  // name already stored.
  if ((stored == nullptr && !setName_.empty()) || (stored != nullptr && *stored != setName_)) {
    MutableLinkages().SetStringText(kNameString, setName_);
  }
  std::vector<std::uint8_t> block = BuildBlock();
  // Checked before the body is touched, because the sizes below are 32-bit and would wrap.
  if (block.size() > 0xFFFFFFF0u) throw std::length_error("the tag set's definitions do not fit a record");
  if (block != body_.block) {
    // Bytes kept past the old block belong to it, not to the new one.
    body_.block = std::move(block);
    extra_.clear();
  }
  auto& data = body_.data;
  data.usedSize = static_cast<std::uint32_t>(body_.block.size());
  // The allocated size never shrinks here: with 200 allocated, a block of 150 bytes leaves 200 and
  // one of 260 raises it to 260.
  data.allocatedSize = std::max(data.allocatedSize, data.usedSize);
  data.checksum = TagBlockChecksum(body_.block);
  body_.count = GetComponentCount();
}

void DgnTagSetDefinition::ReadV7Attributes(std::span<const std::uint8_t> element) {
  if (element.size() < 36) return;
  ByteCursor cursor(element);
  cursor.Seek(30);
  const std::size_t index = cursor.U16();
  const std::uint16_t properties = cursor.U16();
  if ((properties & kV7HasAttributes) == 0) return;
  // The index counts 16-bit words from byte 32, so an index of 10 puts the attributes at byte 52.
  const std::size_t begin = 32 + 2 * index;
  if (begin >= element.size()) return;
  MutableLinkages().Parse(element.subspan(begin));
  // The id comes from the linkages, so they have to be parsed first.
  SetElementId(GetLinkages().GetEntityId());
}

void DgnTagSetDefinition::ReadV7Header(ByteCursor& element) {
  // The V7 header is not taken: the element stays a type-39 control element on level 0.
  ByteCursor whole(element);
  // Works on a copy of the cursor, so that reading the attributes does not move the element's own.
  ReadV7Attributes(whole.Take(whole.Remaining()));
  RaiseDocumentIdCounter();
  auto& data = body_.data;
  element.Seek(38);
  data.keptLong2 = element.U32();
  element.Skip(2);
  const std::uint16_t count = element.U16();
  element.Skip(2);
  setName_ = ReadText(element);
  element.Skip(1);
  data.keptLong = 0;
  data.signature = {'t', 'e', 'S', 't'};
  definitions_.clear();
  // The count is only an upper limit; the loop also stops where the data ends.
  for (std::uint16_t i = 0; i < count && !element.AtEnd(); ++i) {
    ByteCursor peek(element);
    if (peek.U8() == 0) break;  // an empty name ends the definitions
    std::string name = ReadText(element);
    const std::uint16_t tagId = ReadWord(element);
    std::string prompt = ReadText(element);
    const std::uint16_t type = ReadWord(element);
    element.Skip(5);
    // V7 numbers are decoded and written again in the block's form, since AddTagDefinition copies
    // value bytes unchanged.
    ByteWriter value;
    switch (type) {
      case tag_value::kString:
        // No zero is written after the text, as AddTagDefinition adds it.
        value.Append(ReadText(element));
        break;
      case tag_value::kShort:
        value.U16(ReadWord(element));
        break;
      case tag_value::kInteger:
        value.I32(ReadV7Int32(element));
        break;
      case tag_value::kDouble:
        value.F64(ReadVaxDouble(element));
        break;
      default:
        break;
    }
    AddTagDefinition(type, tagId, 0, name, prompt, value.Bytes());
  }
  // The block and its sizes are set here, but the checksum is left to BeforeSizing.
  body_.block = BuildBlock();
  data.allocatedSize = data.usedSize = static_cast<std::uint32_t>(body_.block.size());
  extra_.clear();
  CountComponents();
}

void DgnTagSetDefinition::Dump(const LineCallback& line) const {
  line("TagSet Definition");
  DgnElement::Dump(line);
  char text[256];
  for (std::size_t id = 1; id <= definitions_.size(); ++id) {
    const DgnTagDefinition* d = FindTagDefinition(static_cast<std::uint16_t>(id));
    if (d == nullptr) continue;
    // Long names or prompts are cut so that the line fits 255 characters and its zero.
    std::snprintf(text, sizeof text, "id: %i, type: %i, Name: %s, Prompt: %s", d->tagId, d->valueType, d->name.c_str(),
                  d->prompt.c_str());
    line(text);
  }
  // A null line ends the element's output, so callbacks must accept null.
  line(nullptr);
}

}  // namespace mbx::dgn::elements
