/*
 * Turns the content of a drawing into the bytes of a whole file. WriteContainer chooses the writer
 * by version; R14 and 2000 files are laid out here in one growing buffer, the others by their own
 * writers. Places and sizes are known only once a section has been written, so the file start and
 * the locators go out as zeros and are patched later, and the check value over them comes last.
 * ObjectPages gives the object stream in pages rather than in one piece, with the same record
 * layout as WriteObjectStream.
 */
#include "kit/dwg/container/write.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/byte_cursor.h"
#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/r2004_write.h"
#include "kit/dwg/container/r2007_write.h"
#include "kit/dwg/container/sections.h"

namespace mbx::kit::dwg {
namespace {

struct VersionBytes {
  std::uint8_t maintenance, program, programMaintenance;
};

// A value outside the enum gives three zeros; WriteContainer refuses such a version before any of
// its writers runs.
VersionBytes BytesOf(Version v) {
  switch (v) {
    case Version::R14:
      return {0x0A, 0x15, 0x00};
    case Version::R2000:
      return {0x0F, 0x17, 0x00};
    case Version::R2004:
      return {0x68, 0x19, 0x00};
    case Version::R2007:
      return {0x32, 0x1B, 0x00};
  }
  return {0, 0, 0};
}

void Sentinel(ByteWriter& out, const std::uint8_t (&sentinel)[16], bool closing) {
  for (std::uint8_t b : sentinel) out.U8(closing ? static_cast<std::uint8_t>(~b) : b);
}

// For 2007 the texts gather in a stream of their own and are joined on after the last class; for
// earlier versions they stay among the other fields.
std::vector<std::uint8_t> ClassData(const ContainerContent& c) {
  BitWriter w(c.version), strings(c.version);
  const bool r2007 = AtLeast(c.version, Version::R2007);
  if (r2007) {
    w.RL(0);  // the bit count of data and texts, patched below
    w.SetStringStream(&strings);
  }
  if (AtLeast(c.version, Version::R2004)) {
    // The starting value is what an empty class list writes. With classes 500 and 503 the field
    // holds 503, whatever their order in the list.
    std::uint16_t highest = 499;
    for (const ClassDef& k : c.classes) highest = std::max(highest, k.number);
    w.BS(highest);
    w.RC(0);
    w.RC(0);
    w.B(true);
  }
  for (const ClassDef& k : c.classes) {
    w.BS(k.number), w.BS(k.proxyFlags), w.T(k.applicationName), w.T(k.cppName), w.T(k.dxfName);
    w.B(k.wasZombie), w.BS(k.itemClassId);
    if (AtLeast(c.version, Version::R2004)) {
      w.BL(k.instanceCount), w.BL(k.dwgVersion), w.BL(k.maintenanceVersion), w.BL(0), w.BL(0);
    }
  }
  if (r2007) {
    w.SetStringStream(nullptr);
    w.AppendStrings(strings);
    // Patched only after the texts are appended, because the count includes them.
    w.PatchRL(0, static_cast<std::uint32_t>(w.BitPosition()));
  }
  return w.Release();
}

}  // namespace

namespace detail {

// The size field counts the data alone, while the check value covers the size field and the data
// but neither sentinel. For 100 bytes of data the field says 100, the check value runs over 104
// bytes, and the whole frame takes 16 + 4 + 100 + 2 + 16 = 138 bytes.
void WriteFramed(ByteWriter& out, const std::uint8_t (&sentinel)[16], std::span<const std::uint8_t> data) {
  Sentinel(out, sentinel, false);
  const std::size_t sizeAt = out.Size();
  out.U32(static_cast<std::uint32_t>(data.size()));
  out.Append(data);
  const auto& bytes = out.Bytes();
  out.U16(Crc16(std::span<const std::uint8_t>(bytes.data() + sizeAt, 4 + data.size()), 0xC0C1));
  Sentinel(out, sentinel, true);
}

std::vector<std::uint8_t> HeaderSectionData(const ContainerContent& c) {
  return c.header.Write(c.version, WindowsCodePage(c.codePage));
}

std::vector<std::uint8_t> ClassSectionData(const ContainerContent& c) { return ClassData(c); }

// Appends each object as its size, its body and a check value over both. The offsets are added to
// whatever the list already holds and count from `origin`, which must not lie beyond the current
// end of `out`, or the unsigned subtraction wraps.
void WriteObjectStream(ByteWriter& out, const ContainerContent& c, std::uint64_t origin,
                       std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets) {
  for (const auto& [handle, body] : c.objects) {
    offsets.emplace_back(handle, out.Size() - origin);
    BitWriter size(Version::R2000);
    size.MS(static_cast<std::uint32_t>(body.size()));
    const std::size_t at = out.Size();
    out.Append(size.Bytes());
    out.Append(body);
    out.U16(Crc16(std::span<const std::uint8_t>(out.Bytes().data() + at, out.Size() - at), 0xC0C1));
  }
}

namespace {

std::vector<std::uint8_t> ModularSize(std::size_t size) {
  BitWriter bits(Version::R2000);
  bits.MS(static_cast<std::uint32_t>(size));
  return bits.Release();
}

}  // namespace

// Works out the offset of every object before any page is made, by adding up the record lengths
// that Next will produce: size field, body and 2 bytes of check value. A change to the record
// layout in Next must be made here too. `next_` is an iterator into the caller's objects, so these
// must stay alive and unchanged until the last page is taken.
ObjectPages::ObjectPages(const ContainerContent& c, std::size_t pageSize)
    : c_(c), pageSize_(pageSize), next_(c.objects.begin()) {
  offsets_.reserve(c.objects.size());
  for (const auto& [handle, body] : c.objects) {
    offsets_.emplace_back(handle, size_);
    size_ += ModularSize(body.size()).size() + body.size() + 2;
  }
  pending_ = {0xCA, 0x0D, 0x00, 0x00};
}

// Pages are cut by length alone, so an object may run across several. With pages of 1000 bytes and
// 1508 pending, the first call gives 1000 and keeps 508, which the next call tops up with further
// objects before cutting again. Only the last page can be shorter. The page size must be above
// zero, since otherwise nothing would ever leave `pending_`.
bool ObjectPages::Next(std::vector<std::uint8_t>& page) {
  while (pending_.size() < pageSize_ && next_ != c_.objects.end()) {
    const auto& body = (next_++)->second;
    const auto size = ModularSize(body.size());
    const std::size_t at = pending_.size();
    pending_.insert(pending_.end(), size.begin(), size.end());
    pending_.insert(pending_.end(), body.begin(), body.end());
    const std::uint16_t crc = Crc16(std::span<const std::uint8_t>(pending_).subspan(at), 0xC0C1);
    // Low byte first, as U16 writes it in WriteObjectStream.
    pending_.push_back(static_cast<std::uint8_t>(crc));
    pending_.push_back(static_cast<std::uint8_t>(crc >> 8));
  }
  if (pending_.empty()) return false;
  const std::size_t take = std::min(pageSize_, pending_.size());
  page.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(take));
  given_ += take;
  return true;
}

// Writes the pairs as differences from the pair before: handles 0x10 and 0x12 at offsets 100 and
// 160 become 0x10, 100, 2, 60. The handles must ascend, because their difference is unsigned;
// offsets may go backwards.
std::vector<std::uint8_t> ObjectMap(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets) {
  ByteWriter out;
  std::size_t i = 0;
  while (i < offsets.size()) {
    BitWriter block(Version::R2000);
    // Both start again from zero in every block, so a block can be read without the ones before
    // it.
    std::uint64_t handle = 0;
    std::int64_t offset = 0;
    // Tested before a pair is added, so the last pair may carry a block slightly past 2020 bytes.
    while (i < offsets.size() && block.Bytes().size() < 2020) {
      block.UMC(offsets[i].first - handle);
      block.MC(static_cast<std::int64_t>(offsets[i].second) - offset);
      handle = offsets[i].first;
      offset = static_cast<std::int64_t>(offsets[i].second);
      ++i;
    }
    const auto& data = block.Bytes();
    // The size counts its own two bytes but not the check value. Both are stored high byte first,
    // unlike the other numbers written here.
    const std::uint16_t size = static_cast<std::uint16_t>(data.size() + 2);
    const std::uint8_t sizeBytes[2] = {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.U8(sizeBytes[0]), out.U8(sizeBytes[1]);
    out.Append(data);
    const std::uint16_t crc = Crc16(data, Crc16(sizeBytes, 0xC0C1));
    out.U8(static_cast<std::uint8_t>(crc >> 8)), out.U8(static_cast<std::uint8_t>(crc));
  }
  // A block of size 2, which holds no pairs, ends the map; an empty list gives this block alone.
  const std::uint8_t last[2] = {0, 2};
  const std::uint16_t crc = Crc16(last, 0xC0C1);
  out.U8(0), out.U8(2), out.U8(static_cast<std::uint8_t>(crc >> 8)), out.U8(static_cast<std::uint8_t>(crc));
  return out.Release();
}

std::vector<std::uint8_t> AuxHeader(const ContainerContent& c) {
  const VersionBytes vb = BytesOf(c.version);
  ByteWriter out;
  out.U8(0xFF), out.U8(0x77), out.U8(0x01);
  out.U16(vb.program), out.U16(vb.maintenance);
  out.U32(1), out.U32(0xFFFFFFFF), out.U16(1), out.U16(0), out.U32(0);
  for (int i = 0; i < 2; ++i) out.U16(vb.program), out.U16(vb.maintenance);
  for (std::uint16_t v : {5, 0x893, 5, 0x893, 0, 1}) out.U16(v);
  out.Zeros(20);
  for (int i = 0; i < 2; ++i) out.U32(2460000), out.U32(0);
  out.U32(static_cast<std::uint32_t>(c.handleSeed));
  out.Zeros(6);
  out.U16(1);
  out.Zeros(12);
  out.U32(1);
  out.Zeros(16);
  return out.Release();
}

// Writes exactly 0x15 bytes and expects an empty buffer, since later steps use absolute places:
// the preview address at 0x0D, and the bytes at 0x11 and 0x12 that SecondHeader reads back.
void FileStart(ByteWriter& out, const ContainerContent& c) {
  const VersionBytes vb = BytesOf(c.version);
  out.Append(VersionCode(c.version));
  out.Zeros(5);
  out.U8(vb.maintenance);
  out.U8(AtLeast(c.version, Version::R2004) ? 3 : 1);
  out.U32(0);  // preview address, patched
  out.U8(vb.program);
  out.U8(vb.programMaintenance);
  out.U16(c.codePage);
}

}  // namespace detail

namespace {

std::vector<std::uint8_t> WriteR2000(const ContainerContent& c) {
  ByteWriter out;
  // The objects make nearly all of the file: room for them at once spares the copies of a growing buffer, which
  // would for a moment hold the file twice over.
  std::size_t objects = 0;
  for (const auto& [handle, body] : c.objects) objects += body.size() + 12;
  out.Reserve(objects + 0x10000);
  detail::FileStart(out, c);
  const std::uint32_t count = AtLeast(c.version, Version::R2000) ? 6 : 5;
  constexpr std::size_t kLocatorSize = 9;  // its number, place and size
  out.U32(count);
  const std::size_t locatorsAt = out.Size();
  out.Zeros(kLocatorSize * count);
  const std::size_t crcAt = out.Size();
  out.U16(0);
  Sentinel(out, kFileHeaderEndSentinel, false);

  struct Place {
    std::uint32_t offset = 0, size = 0;
  } places[6];
  // Takes the size from the current end of the buffer, so it must be called before anything else
  // is appended.
  auto mark = [&](int n, std::size_t start) {
    places[n] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(out.Size() - start)};
  };
  if (count == 6) {
    const std::size_t at = out.Size();
    out.Append(detail::AuxHeader(c));
    mark(5, at);
  }
  // Must come before the preview is appended, while the end of the buffer is still where it
  // starts, and before the second header copies the file's first bytes.
  out.Patch<std::uint32_t>(0x0D, static_cast<std::uint32_t>(out.Size()));
  out.Append(detail::Preview(c.previewBitmap, out.Size()));
  {
    const std::size_t at = out.Size();
    const auto data = detail::HeaderSectionData(c);
    detail::WriteFramed(out, kHeaderVariablesSentinel, data);
    mark(0, at);
  }
  {
    const std::size_t at = out.Size();
    const auto data = detail::ClassSectionData(c);
    detail::WriteFramed(out, kClassesSentinel, data);
    mark(1, at);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets;
  // With an origin of 0 the offsets are places in the file itself.
  detail::WriteObjectStream(out, c, 0, offsets);
  {
    const std::size_t at = out.Size();
    out.Append(detail::ObjectMap(offsets));
    mark(2, at);
  }
  {
    // The second header repeats the locators, all but the template's, which follows it.
    detail::SecondHeaderInput second;
    second.fileStart.assign(out.Bytes().begin(), out.Bytes().begin() + 0x15);
    for (std::uint32_t i = 0; i < count; ++i) {
      second.locators.push_back({static_cast<std::uint8_t>(i), places[i].offset, places[i].size});
    }
    out.Append(detail::SecondHeader(c, second, static_cast<std::uint32_t>(out.Size())));
  }
  {
    const std::size_t at = out.Size();
    out.U16(0), out.U16(c.header.Measurement());
    mark(4, at);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = locatorsAt + kLocatorSize * i;
    out.Patch<std::uint8_t>(at, static_cast<std::uint8_t>(i));
    out.Patch<std::uint32_t>(at + 1, places[i].offset);
    out.Patch<std::uint32_t>(at + 5, places[i].size);
  }
  static constexpr std::uint16_t kLocatorMask[7] = {0, 0, 0, 0xA598, 0x8101, 0x3CC4, 0x8461};
  // Covers everything before the check value, including the preview address and the locators, so
  // any patch to those bytes has to be made above. With six locators that is 0x15 + 4 + 54 = 79
  // bytes. The result is then combined with a mask chosen by the number of locators.
  const std::uint16_t crc = Crc16(std::span<const std::uint8_t>(out.Bytes().data(), crcAt), 0);
  out.Patch<std::uint16_t>(crcAt, static_cast<std::uint16_t>(crc ^ kLocatorMask[count]));
  return out.Release();
}

}  // namespace

std::vector<std::uint8_t> WriteContainer(const ContainerContent& content) {
  switch (content.version) {
    case Version::R14:
    case Version::R2000:
      return WriteR2000(content);
    case Version::R2004:
      return detail::WriteR2004(content);
    case Version::R2007:
      return detail::WriteR2007(content);
  }
  throw DwgWriteError("a DWG version that this build does not write");
}

}  // namespace mbx::kit::dwg
