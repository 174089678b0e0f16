// The linkage list of an element: parsing, sizing, writing and the look-ups by kind.

#include "dgn/core/linkage.h"

namespace mbx::dgn {

// ---- the list

DgnLinkageList::DgnLinkageList(const DgnLinkageList& source) { *this = source; }

// Each linkage is copied through its virtual Clone, so the two lists share no linkage objects.
// Pointers and references into the old contents of this list dangle afterwards.
DgnLinkageList& DgnLinkageList::operator=(const DgnLinkageList& source) {
  // Without this test a self-assignment would clear the very linkages it is about to clone.
  if (this == &source) return *this;
  linkages_.clear();
  for (const auto& linkage : source.linkages_) linkages_.push_back(linkage->Clone());
  tail_ = source.tail_;
  return *this;
}

// Cuts the area into linkages by their header words alone; ReadLinkage then picks the kind for
// each slice. Linkages already in the list stay in front of the new ones.
bool DgnLinkageList::Parse(std::span<const std::uint8_t> area) {
  std::size_t position = 0;
  while (position < area.size()) {
    const std::size_t remaining = area.size() - position;
    // One leftover byte cannot hold a header word, so it is given the minimum size 8 and falls
    // into the tail branch below. Since a size is at least 8, each pass moves forward and
    // ReadLinkage gets the 8 bytes it demands.
    const std::size_t size = remaining >= 2 ? LinkageSizeFromHeader(area[position], area[position + 1]) : 8;
    if (size > remaining) {
      // With 20 bytes left and a declared size of 24, all 20 go to the tail. Nothing behind this
      // point can be parsed, because the start of the next linkage depends on this size.
      tail_.assign(area.begin() + static_cast<std::ptrdiff_t>(position), area.end());
      return false;
    }
    linkages_.push_back(ReadLinkage(area.subspan(position, size)));
    position += size;
  }
  return true;
}

std::size_t DgnLinkageList::GetSize() const {
  std::size_t size = tail_.size();
  for (const auto& linkage : linkages_) size += linkage->Size();
  return size;
}

// An empty list writes nothing, not even the alignment byte. That byte is not part of GetSize, so
// a caller that computes record lengths has to count it separately.
void DgnLinkageList::Write(ByteWriter& out, std::size_t recordStart) const {
  if (Empty()) return;
  // Linkages start on a 16-bit word boundary counted from the record's start: with recordStart 10
  // and 111 bytes written the distance is 101, so one zero byte goes out first.
  if ((out.Size() - recordStart) % 2 != 0) out.U8(0);
  for (const auto& linkage : linkages_) linkage->Write(out);
  out.Append(tail_);
}

// Takes ownership; the pointer must not be null, since it is dereferenced for the result. The
// returned reference survives later growth of the vector, which moves only the pointers, and ends
// when the linkage is destroyed.
DgnLinkage& DgnLinkageList::Append(std::unique_ptr<DgnLinkage> linkage) {
  linkages_.push_back(std::move(linkage));
  return *linkages_.back();
}

DgnLinkage& DgnLinkageList::Prepend(std::unique_ptr<DgnLinkage> linkage) {
  linkages_.insert(linkages_.begin(), std::move(linkage));
  return *linkages_.front();
}

std::unique_ptr<DgnLinkage> DgnLinkageList::RemoveFirst() {
  if (linkages_.empty()) return nullptr;
  // The pointer is moved out before the erase, so the linkage passes to the caller instead of
  // being destroyed with its slot. The tail is left alone.
  auto first = std::move(linkages_.front());
  linkages_.erase(linkages_.begin());
  return first;
}

std::unique_ptr<DgnLinkage> DgnLinkageList::RemoveLast() {
  if (linkages_.empty()) return nullptr;
  auto last = std::move(linkages_.back());
  linkages_.pop_back();
  return last;
}

// Compares addresses, not contents. A null argument matches nothing and gives null, which lets the
// Remove... methods pass on a failed Find... result without a test of their own.
std::unique_ptr<DgnLinkage> DgnLinkageList::Remove(const DgnLinkage* linkage) {
  const auto it = std::find_if(linkages_.begin(), linkages_.end(), [&](const auto& l) { return l.get() == linkage; });
  if (it == linkages_.end()) return nullptr;
  auto removed = std::move(*it);
  linkages_.erase(it);
  return removed;
}

void DgnLinkageList::Clear() {
  linkages_.clear();
  tail_.clear();
}

// Finds the cursor again by a linear search on each call, so a cursor that is no longer in the
// list ends the walk with null. To remove linkages while walking, fetch the next one before
// removing the current one.
DgnLinkage* DgnLinkageList::Next(const DgnLinkage* cursor) const {
  auto it = linkages_.begin();
  if (cursor != nullptr) {
    it = std::find_if(linkages_.begin(), linkages_.end(), [&](const auto& l) { return l.get() == cursor; });
    if (it == linkages_.end()) return nullptr;
    ++it;
  }
  return it == linkages_.end() ? nullptr : it->get();
}

// DMRS linkages are skipped because they carry no user data. The match is on the id only, so a
// generic linkage with this id is returned too; use As to check the kind before using its fields.
DgnLinkage* DgnLinkageList::NextWithUserDataId(const DgnLinkage* cursor, std::uint16_t id) const {
  for (DgnLinkage* l = Next(cursor); l != nullptr; l = Next(l))
    if (l->Kind() != LinkageKind::Dmrs && l->GetUserDataId() == id) return l;
  return nullptr;
}

DgnLinkage* DgnLinkageList::FindByUserDataId(std::uint16_t id) const { return NextWithUserDataId(nullptr, id); }

void DgnLinkageList::DumpAll(const DumpLineFn& print) const {
  for (const auto& linkage : linkages_) linkage->Dump(print);
}

// Returns the first linkage in file order that is of kind T and satisfies `match`; As compares the
// kind tag, so `match` sees only linkages of its own type.
template <class T>
T* DgnLinkageList::FindFirst(const std::function<bool(const T&)>& match) const {
  for (const auto& linkage : linkages_)
    if (auto* typed = linkage->template As<T>(); typed != nullptr && match(*typed)) return typed;
  return nullptr;
}

DgnDmrsLinkage& DgnLinkageList::AddDmrs(std::uint16_t id, std::uint32_t mslink, std::uint8_t ltype) {
  return static_cast<DgnDmrsLinkage&>(Append(std::make_unique<DgnDmrsLinkage>(id, mslink, ltype)));
}

DgnDmrsLinkage* DgnLinkageList::FindDmrs(std::uint16_t id) const {
  return FindFirst<DgnDmrsLinkage>([&](const DgnDmrsLinkage& l) { return l.GetId() == id; });
}

// Does not look for an existing string with this id. If there is one, FindString keeps returning
// the earlier linkage; SetStringText is the method that looks first.
DgnStringLinkage& DgnLinkageList::AddString(std::uint32_t stringId, std::string_view bytes) {
  return static_cast<DgnStringLinkage&>(Append(std::make_unique<DgnStringLinkage>(stringId, std::string(bytes))));
}

DgnStringLinkage* DgnLinkageList::FindString(std::uint32_t stringId) const {
  return FindFirst<DgnStringLinkage>([&](const DgnStringLinkage& l) { return l.GetStringId() == stringId; });
}

std::optional<std::string> DgnLinkageList::GetString(std::uint32_t stringId) const {
  if (const auto* linkage = FindString(stringId)) return linkage->GetString();
  return std::nullopt;
}

bool DgnLinkageList::GetStringBuffer(std::uint32_t stringId, std::span<char> buffer) const {
  // Must come before the size arithmetic below: with an empty buffer, size() - 1 would wrap around
  // and there would be no room for the terminator.
  if (buffer.empty()) return false;
  const auto* linkage = FindString(stringId);
  const std::string_view text = linkage != nullptr ? std::string_view(linkage->GetString()) : std::string_view();
  // A 4-byte buffer and the text "abcdef" give count 3, so the buffer holds "abc" and a
  // terminator. The result is still true: it tells that the string exists, not that it fitted.
  const std::size_t count = std::min(buffer.size() - 1, text.size());
  std::copy_n(text.begin(), count, buffer.begin());
  buffer[count] = '\0';
  return linkage != nullptr;
}

DgnStringLinkage& DgnLinkageList::SetStringText(std::uint32_t stringId, std::string_view bytes) {
  // Setting the text a string already holds leaves it as read, so that saving it changes no byte.
  if (DgnStringLinkage* same = FindString(stringId); same != nullptr && same->GetString() == bytes) return *same;
  // A different text is stored in a new linkage at the end of the list, so the string's place in
  // file order changes and pointers to the old linkage dangle.
  RemoveString(stringId);
  return AddString(stringId, bytes);
}

bool DgnLinkageList::RemoveString(std::uint32_t stringId) { return Remove(FindString(stringId)) != nullptr; }

DgnEntityIdLinkage& DgnLinkageList::AddEntityId(std::uint32_t value) {
  return static_cast<DgnEntityIdLinkage&>(Append(std::make_unique<DgnEntityIdLinkage>(value)));
}

DgnEntityIdLinkage* DgnLinkageList::FindEntityId() const {
  return FindFirst<DgnEntityIdLinkage>([](const DgnEntityIdLinkage&) { return true; });
}

// A result of 0 can also be a stored 0; FindEntityId tells the two cases apart.
std::uint32_t DgnLinkageList::GetEntityId() const {
  const auto* linkage = FindEntityId();
  return linkage != nullptr ? linkage->GetValue() : 0;
}

DgnDbLinkLinkage& DgnLinkageList::AddDbLink(std::uint16_t userDataId, std::uint16_t id, std::uint32_t mslink,
                                            std::uint8_t ltype) {
  return static_cast<DgnDbLinkLinkage&>(Append(std::make_unique<DgnDbLinkLinkage>(userDataId, id, mslink, ltype)));
}

// Stores exactly one root, so `roots` must hold the bytes of a single root of `rootType`, in the
// length ReadRoots takes for that type.
DgnDependencyLinkage& DgnLinkageList::AddDependency(std::uint16_t appId, std::uint16_t appValue, int rootType,
                                                    std::vector<std::uint8_t> roots) {
  RemoveDependency(appId, appValue);
  DependencyHead head;
  head.appId = appId;
  head.appValue = appValue;
  // The root type goes to bits 10-13, where GetRootType reads it: type 2 gives 0x0800 | 0x0200 =
  // 0x0A00, and type 0 gives 0x0200.
  head.dlflags = static_cast<std::uint16_t>((rootType << 10) | (2 << 8));
  head.rootCount = 1;
  return static_cast<DgnDependencyLinkage&>(Append(std::make_unique<DgnDependencyLinkage>(head, std::move(roots))));
}

// Root type 0 is 8 bytes: the low word first, then the high word.
DgnDependencyLinkage& DgnLinkageList::AddElementIdDependency(std::uint16_t appId, std::uint16_t appValue,
                                                             std::uint32_t low, std::uint32_t high) {
  ByteWriter root;
  root.U32(low);
  root.U32(high);
  return AddDependency(appId, appValue, 0, root.Release());
}

DgnDependencyLinkage& DgnLinkageList::AddTaggedDependency(std::uint16_t appId, std::uint16_t appValue, std::uint32_t a,
                                                          std::uint32_t b) {
  // The root starts as 40 zero bytes; only the tag at byte 0 and the two values at bytes 8-15 are
  // set. Tag 7 is among those TaggedRootSize measures as 40 bytes.
  std::array<std::uint8_t, 40> root{};
  root[0] = 7;
  ByteWriter values;
  values.U32(a);
  values.U32(b);
  std::copy(values.Bytes().begin(), values.Bytes().end(), root.begin() + 8);
  return AddTaggedDependencyRaw(appId, appValue, root);
}

// The first byte of `root` is its tag and should be 1-8, 10 or 11, the tags whose roots ReadRoots
// takes as 40 bytes; the tag is not checked here.
DgnDependencyLinkage& DgnLinkageList::AddTaggedDependencyRaw(std::uint16_t appId, std::uint16_t appValue,
                                                             std::span<const std::uint8_t, 40> root) {
  return AddDependency(appId, appValue, 2, std::vector<std::uint8_t>(root.begin(), root.end()));
}

DgnDependencyLinkage* DgnLinkageList::FindDependency(std::uint16_t appId, std::uint16_t appValue) const {
  return FindFirst<DgnDependencyLinkage>(
      [&](const DgnDependencyLinkage& l) { return l.GetHead().appId == appId && l.GetHead().appValue == appValue; });
}

bool DgnLinkageList::RemoveDependency(std::uint16_t appId, std::uint16_t appValue) {
  return Remove(FindDependency(appId, appValue)) != nullptr;
}

DgnSolidFillLinkage& DgnLinkageList::AddSolidFill(std::uint32_t color) {
  return static_cast<DgnSolidFillLinkage&>(Append(std::make_unique<DgnSolidFillLinkage>(color)));
}

// The new record has no flags set, so its body is just the 4-byte flags word until the caller
// fills it through MutableRecord.
DgnPatternFillLinkage& DgnLinkageList::AddPatternFill() {
  return static_cast<DgnPatternFillLinkage&>(Append(std::make_unique<DgnPatternFillLinkage>()));
}

}  // namespace mbx::dgn
