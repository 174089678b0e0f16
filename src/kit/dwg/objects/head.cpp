/*
 * Reads the part common to every object body and leaves three bit readers placed for the object's
 * own fields. The readers share the same bytes: one takes values, one texts from 2007 on, one
 * handles. ReadObjectHead first learns where the handles start, then reads the data flags, and
 * only then the handles, since those flags decide which handles are present. The line weight
 * functions translate between the stored index and the model's value.
 */
#include "kit/dwg/objects/head.h"

#include <array>

#include <fmt/format.h>

#include "kit/dwg/objects/types.h"
#include "kit/model/entity.h"

namespace mbx::kit::dwg {
namespace {

// The position is the stored index, so the order is part of the format. The values must also stay
// ascending, since LineWeightIndex keeps the last one that isn't above its input.
constexpr std::array<std::int16_t, 24> kLineWeights = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                                       53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

}  // namespace

// Index 7 gives 25. Everything outside the table but 30 and 31 counts as by layer: 29 itself, the
// gap from 24 to 28, and 32 upwards.
std::int16_t LineWeightFromIndex(std::uint8_t index) {
  if (index < kLineWeights.size()) return kLineWeights[index];
  if (index == 30) return static_cast<std::int16_t>(kit::LineWeight::ByBlock);
  if (index == 31) return static_cast<std::int16_t>(kit::LineWeight::Default);
  return static_cast<std::int16_t>(kit::LineWeight::ByLayer);
}

// A weight between two entries is rounded down: 27 gives index 7, whose weight is 25. Anything
// above 211 gives the last index, 23.
std::uint8_t LineWeightIndex(std::int16_t weight) {
  if (weight == static_cast<std::int16_t>(kit::LineWeight::ByBlock)) return 30;
  if (weight == static_cast<std::int16_t>(kit::LineWeight::Default)) return 31;
  // By block and default are negative too, so they must be tested before this line takes the
  // remaining negatives as by layer.
  if (weight < 0) return 29;
  std::size_t best = 0;
  for (std::size_t i = 0; i < kLineWeights.size(); ++i) {
    if (kLineWeights[i] <= weight) best = i;
  }
  return static_cast<std::uint8_t>(best);
}

// All three readers start on the whole body; ReadObjectHead narrows them once the sizes are known.
// The handle reader gets no code page, as it reads no text.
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
  // The stored size counts bits from the start of the body, so it is also where the handles begin:
  // 800 in a body of 1000 bits leaves 200 for handles. Before 2007 the string start is set to the
  // same bit.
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
      // From here on, texts asked of the data reader come from the string window, which ends where
      // the handles start.
      r.SetStringStream(&s.strings);
    }
  };
  if (AtLeast(version, Version::R2000)) {
    setHandleStream(r.RL());
  }
  head.handle = r.H().value;
  for (std::uint16_t size = r.BS(); size != 0; size = r.BS()) {
    ExtendedData item;
    item.application = r.H().value;
    // The size is checked before the buffer grows, so a damaged size can't cause an allocation
    // that the body could never fill.
    r.RequireBits(std::uint64_t{size} * 8);
    item.bytes.resize(size);
    r.RawBytes(item.bytes.data(), size);
    head.extendedData.push_back(std::move(item));
  }
  if (head.isEntity) {
    if (r.B()) {
      const std::uint32_t size = r.RL();
      // The product needs 64 bits: a size of 0x20000000 bytes is 2^32 bits, which would wrap to 0
      // in 32.
      r.RequireBits(std::uint64_t{size} * 8);
      s.graphicsStart = r.BitPosition();
      s.graphicsBits = std::uint64_t{size} * 8;
      r.SeekBit(r.BitPosition() + s.graphicsBits);
    }
  }
  if (!AtLeast(version, Version::R2000)) {
    setHandleStream(r.RL());
  }
  // The limit is the start of the texts, not of the handles, so the bits left after a field list
  // count unread data alone.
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

  // No handle says what it is; only its place tells. A condition here that disagrees with the data
  // flags would shift every handle after it.
  auto& h = s.handles;
  const std::uint64_t own = head.handle;
  if (!head.isEntity || head.entityMode == 0) {
    head.owner = h.H().Resolve(own);
  }
  // The count comes from the file, so it is checked against the window before the loop; a handle
  // takes at least 8 bits.
  h.RequireItems(head.reactorCount, 8);
  for (std::uint32_t i = 0; i < head.reactorCount; ++i) head.reactors.push_back(h.H().Resolve(own));
  // Before 2004 the flag isn't stored and stays false, so a handle is read even if it is null.
  if (!head.noExtensionDictionary) head.extensionDictionary = h.H().Resolve(own);
  if (head.isEntity) {
    if (!AtLeast(version, Version::R2000)) {
      head.layer = h.H().Resolve(own);
      if (!head.linetypeByLayer) head.linetype = h.H().Resolve(own);
    }
    // Both ends start equal, which gives an empty range unless the two neighbour handles are read
    // below.
    head.linksStart = head.linksEnd = h.BitPosition();
    if (!AtLeast(version, Version::R2004) && !head.noLinks) {
      head.previous = h.H().Resolve(own);
      head.next = h.H().Resolve(own);
      head.linksEnd = h.BitPosition();
    }
    if (head.colourBookHandle) head.colourBook = h.H().Resolve(own);
    if (AtLeast(version, Version::R2000)) {
      head.layer = h.H().Resolve(own);
      if (head.linetypeFlags == 3) head.linetype = h.H().Resolve(own);
    }
    if (AtLeast(version, Version::R2007) && head.materialFlags == 3) head.material = h.H().Resolve(own);
    if (AtLeast(version, Version::R2000) && head.plotStyleFlags == 3) head.plotStyle = h.H().Resolve(own);
  }
  return head;
}

}  // namespace mbx::kit::dwg
