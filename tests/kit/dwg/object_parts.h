#pragma once

// An object's parts that a change of version must keep, for the tests that write real objects again and compare.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/head.h"
#include "kit/dwg/objects/writer.h"

namespace mbx::kit::dwg {

/// The frame that writes an object with the head it was read with.
inline ObjectFrame FrameOf(const ObjectHead& head) {
  ObjectFrame f;
  f.type = head.type, f.handle = head.handle, f.owner = head.owner;
  f.reactors = head.reactors, f.extensionDictionary = head.extensionDictionary;
  f.extensionDictionaryPlace = !head.noExtensionDictionary;
  for (const ExtendedData& x : head.extendedData) f.extendedData.emplace_back(x.application, x.bytes);
  if (head.isEntity) {
    f.isEntity = true, f.entityMode = head.entityMode, f.colour = head.colour, f.linetypeScale = head.linetypeScale;
    f.linetypeFlags = head.linetypeFlags, f.linetype = head.linetype, f.layer = head.layer;
    f.invisibility = head.invisibility, f.lineWeight = head.lineWeight, f.previous = head.previous, f.next = head.next;
  }
  return f;
}

// An object as its data window, bit for bit (texts included), and the objects its handles name. Handles are compared
// by what they name, since a writer may store one as an offset from the object's own handle or as it is. Texts are
// compared by value, since some writers end a narrow text with a NUL that reading drops; so the size of the data in
// bits, which such a NUL changes, is left out too. Of an entity only its own fields and handles are compared: the
// common part is the model's to write, from what it holds.
struct Parts {
  std::vector<bool> data;
  std::vector<std::string> texts;
  std::vector<std::pair<int, std::uint64_t>> handles;  // the code when it is not an offset, and the handle named
};

inline Parts PartsOf(const std::vector<std::uint8_t>& body, const Container& c, std::uint64_t own,
                     const std::vector<BitReader::TextSpan>& texts) {
  ObjectStreams streams(body, c.version, 0, WindowsCodePage(c.codePage));
  const ObjectHead head = ReadObjectHead(streams, c.classes);
  const std::uint64_t ownData = head.isEntity ? streams.data.BitPosition() : 0;
  const std::uint64_t ownHandles = head.isEntity ? streams.handles.BitPosition() : streams.handleStreamStart;
  BitReader bits(body, c.version);
  bits.BS();
  if (!AtLeast(c.version, Version::R2000)) {  // the size follows the handle and the extended data
    bits.H();
    for (std::uint16_t size = bits.BS(); size != 0; size = bits.BS())
      bits.H(), bits.SeekBit(bits.BitPosition() + 8u * size);
  }
  const std::uint64_t sizeAt = bits.BitPosition();
  bits.SeekBit(0);
  Parts parts;
  for (const auto& t : texts) parts.texts.push_back(t.value);
  for (std::uint64_t i = 0; i < streams.handleStreamStart; ++i) {
    const bool bit = bits.B();
    const bool inSize = i >= sizeAt && i < sizeAt + 32;
    const bool inText =
        std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return i >= t.begin && i < t.end; });
    if (!inSize && !inText && i >= ownData) parts.data.push_back(bit);
  }
  bits.SeekBit(ownHandles);
  while (bits.BitsLeft() >= 8) {
    const HandleRef ref = bits.H();
    parts.handles.emplace_back(ref.code <= 5 ? ref.code : -1, ref.Resolve(own));
  }
  return parts;
}

}  // namespace mbx::kit::dwg
