/*
 * Reads the part that objects have in common, using three readers over the same bytes: data, texts
 * and handles. ReadObjectHead has to find the start of the handle window first, and the version
 * decides whether that position comes right after the type or after the extended data and
 * graphics. From R2007 on, LocateStrings then finds the texts in front of it. The data flags are
 * read before the handles because they tell which references are stored.
 */
#include "kit/dwg/object_head.h"

#include <fmt/format.h>

#include "kit/dwg/object_types.h"

namespace mbx::kit::dwg {
// Works backwards from `end`: the last bit is the flag, and the 16-bit size lies before it. With
// an end of 1000 and a size of 200, the size is read at bit 983 and the texts start at 783.
// Without texts the result is end - 1, which keeps the flag itself out of the data window.
std::uint64_t LocateStrings(BitReader& strings, std::uint64_t end) {
  if (end < 1) strings.Fail("an object without room for its text flag");
  strings.SeekBit(end - 1);
  if (!strings.B()) {
    return end - 1;
  }
  if (end < 17) strings.Fail("an object without room for its text size");
  strings.SeekBit(end - 17);
  std::uint64_t size = strings.RS();
  std::uint64_t sizeAt = end - 17;
  // The top bit says that 16 more bits in front hold the size from bit 15 upwards: 0x8001 with 2
  // in front of it gives 1 + 2 * 32768 = 65537.
  if (size & 0x8000) {
    if (end < 33) strings.Fail("an object without room for its text size");
    strings.SeekBit(end - 33);
    size = (size & 0x7FFF) | (std::uint64_t{strings.RS()} << 15);
    sizeAt = end - 33;
  }
  if (size > sizeAt) {
    strings.Fail(fmt::format("a text stream of {} bits in an object of {}", size, sizeAt));
  }
  return sizeAt - size;
}

ObjectStreams::ObjectStreams(std::span<const std::uint8_t> body, Version version, std::uint64_t fileOffset,
                             int codePage)
    : data(body, version, fileOffset), strings(body, version, fileOffset), handles(body, version, fileOffset) {
  data.SetCodePage(codePage);
  strings.SetCodePage(codePage);
}

ObjectHead ReadObjectHead(ObjectStreams& s, const std::vector<ClassDef>& classes) {
  BitReader& r = s.data;
  const Version version = r.FileVersion();
  ObjectHead head;
  head.type = r.BS();
  head.isEntity = IsEntityType(head.type, classes);
  auto setHandleStream = [&](std::uint64_t bits) {
    if (bits > r.BitLimit()) {
      r.Fail(fmt::format("object data of {} bits in a body of {}", bits, r.BitLimit()));
    }
    s.handleStreamStart = bits;
    s.handles.SeekBit(bits);
    s.stringStreamStart = bits;
    if (AtLeast(version, Version::R2007)) {
      s.stringStreamStart = LocateStrings(s.strings, bits);
      s.strings.SetLimit(bits);
      s.strings.SeekBit(s.stringStreamStart);
      r.SetStringStream(&s.strings);
    }
  };
  if (AtLeast(version, Version::R2000)) {
    setHandleStream(r.RL());
  }
  head.handle = r.H().value;
  // A size of zero ends the list. The size is checked against the bits left before the buffer is
  // made and filled.
  for (std::uint16_t size = r.BS(); size != 0; size = r.BS()) {
    ExtendedData item;
    item.application = r.H().value;
    r.RequireBits(std::uint64_t{size} * 8);
    item.bytes.resize(size);
    r.RawBytes(item.bytes.data(), size);
    head.extendedData.push_back(std::move(item));
  }
  if (head.isEntity) {
    if (r.B()) {
      const std::uint32_t size = r.RL();
      r.RequireBits(std::uint64_t{size} * 8);
      // The graphics are skipped; their position and length in bits are kept in the streams.
      s.graphicsStart = r.BitPosition();
      s.graphicsBits = std::uint64_t{size} * 8;
      r.SeekBit(r.BitPosition() + s.graphicsBits);
    }
  }
  if (!AtLeast(version, Version::R2000)) {
    setHandleStream(r.RL());
  }
  // From here on data reads end where the texts begin, or before R2007 where the handles begin.
  r.SetLimit(s.stringStreamStart);

  if (head.isEntity) {
    head.entityMode = r.BB();
    head.reactorCount = r.BL();
    if (AtLeast(version, Version::R2004)) head.noExtensionDictionary = r.B();
    if (!AtLeast(version, Version::R2000)) head.linetypeByLayer = r.B();
    if (!AtLeast(version, Version::R2004)) {
      head.noLinksBit = r.BitPosition();
      head.noLinks = r.B();
    }
    if (AtLeast(version, Version::R2004)) {
      head.colour = r.ENC(head.colourBookHandle);
    } else {
      head.colour = r.CMC();
    }
    head.linetypeScale = r.BD();
    if (AtLeast(version, Version::R2000)) {
      head.linetypeFlags = r.BB();
      head.plotStyleFlags = r.BB();
    }
    if (AtLeast(version, Version::R2007)) {
      head.materialFlags = r.BB();
      head.shadowFlags = r.RC();
    }
    head.invisibility = r.BS();
    if (AtLeast(version, Version::R2000)) head.lineWeight = r.RC();
  } else {
    head.reactorCount = r.BL();
    if (AtLeast(version, Version::R2004)) head.noExtensionDictionary = r.B();
  }

  // Nothing in the handle window names a reference, so this order must match the stored one: one
  // read too many or too few shifts the meaning of those that follow. Relative handles resolve
  // against the object's own.
  auto& h = s.handles;
  const std::uint64_t own = head.handle;
  if (!head.isEntity || head.entityMode == 0) {
    head.owner = h.H().Resolve(own);
  }
  h.RequireItems(head.reactorCount, 8);
  for (std::uint32_t i = 0; i < head.reactorCount; ++i) head.reactors.push_back(h.H().Resolve(own));
  if (!head.noExtensionDictionary) head.extensionDictionary = h.H().Resolve(own);
  if (head.isEntity) {
    if (!AtLeast(version, Version::R2000)) {
      head.layer = h.H().Resolve(own);
      if (!head.linetypeByLayer) head.linetype = h.H().Resolve(own);
    }
    // Start and end stay equal when no links are stored; otherwise they enclose the previous and
    // next handles.
    head.linksStart = head.linksEnd = h.BitPosition();
    if (!AtLeast(version, Version::R2004) && !head.noLinks) {
      head.previous = h.H().Resolve(own);
      head.next = h.H().Resolve(own);
      head.linksEnd = h.BitPosition();
    }
    if (head.colourBookHandle) head.colourBook = h.H().Resolve(own);
    if (AtLeast(version, Version::R2000)) {
      head.layer = h.H().Resolve(own);
      // The two-bit flags announce a handle only with the value 3. For other values nothing is
      // stored, and reading one would take the next reference instead.
      if (head.linetypeFlags == 3) head.linetype = h.H().Resolve(own);
    }
    if (AtLeast(version, Version::R2007) && head.materialFlags == 3) head.material = h.H().Resolve(own);
    if (AtLeast(version, Version::R2000) && head.plotStyleFlags == 3) head.plotStyle = h.H().Resolve(own);
  }
  return head;
}

}  // namespace mbx::kit::dwg
