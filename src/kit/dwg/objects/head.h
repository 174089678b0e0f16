#pragma once

// The part that every object shares: its type, handle, extended data and, for entities, the common entity data;
// and the three windows of its body: data, texts (from 2007 on) and handles.
//
// The windows are fixed by sizes that the object itself states. Each is read by its own BitReader limited to its
// window, so a field list that reads too far fails at once instead of taking the next window's bits as its own.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/container.h"

namespace mbx::kit::dwg {

struct ExtendedData {
  std::uint64_t application = 0;
  std::vector<std::uint8_t> bytes;
};

struct ObjectHead {
  std::uint16_t type = 0;
  std::uint64_t handle = 0;
  std::vector<ExtendedData> extendedData;
  bool isEntity = false;

  // Entities only.
  std::uint8_t entityMode = 2;  ///< 0 owned by a block, 1 paper space, 2 model space.
  bool noLinks = true;
  bool linetypeByLayer = true;  ///< R14's flag; from 2000 on the linetype flags say it.
  Colour colour;
  bool colourBookHandle = false;  ///< From 2004 on: the colour is that of the colour object `colourBook`.
  double linetypeScale = 1.0;
  std::uint8_t linetypeFlags = 0;  ///< 0 by layer, 1 by block, 2 continuous, 3 a handle follows.
  std::uint8_t plotStyleFlags = 0;
  std::uint8_t materialFlags = 0;
  std::uint8_t shadowFlags = 0;
  std::uint16_t invisibility = 0;
  std::uint8_t lineWeight = 29;  ///< The stored index: 29 by layer, 30 by block, 31 default.

  // Both.
  std::uint32_t reactorCount = 0;
  bool noExtensionDictionary = false;

  // Handles, resolved to absolute values.
  std::uint64_t owner = 0;
  std::vector<std::uint64_t> reactors;
  std::uint64_t extensionDictionary = 0;
  std::uint64_t layer = 0;
  std::uint64_t linetype = 0;
  std::uint64_t previous = 0, next = 0;
  std::uint64_t plotStyle = 0, material = 0;
  std::uint64_t colourBook = 0;

  // Where the neighbour links of an R14 or 2000 entity lie, so that a save can relink it: the data bit of the
  // no-links flag, and the handle bits that the links take (empty when the flag says they are implied).
  std::uint64_t noLinksBit = 0;
  std::uint64_t linksStart = 0, linksEnd = 0;
};

/// An object opened for reading its own fields: the head already read, `data` at the first own field, `handles` at
/// the first own handle after the common ones.
class ObjectStreams {
 public:
  ObjectStreams(std::span<const std::uint8_t> body, Version version, std::uint64_t fileOffset, int codePage);

  BitReader data;
  BitReader strings;
  BitReader handles;
  std::uint64_t handleStreamStart = 0;  ///< Bit where the handles start.
  std::uint64_t stringStreamStart = 0;  ///< Bit where the texts start, from 2007 on; else the data's end.
  std::uint64_t graphicsBits = 0;
  std::uint64_t graphicsStart = 0;
  /// Reads a handle from the handle window and resolves it against the object's own handle.
  std::uint64_t Handle(std::uint64_t ownHandle) { return handles.H().Resolve(ownHandle); }
};

/// The line weight in hundredths of a millimetre (or -1 by layer, -2 by block, -3 default) of a stored index.
std::int16_t LineWeightFromIndex(std::uint8_t index);
std::uint8_t LineWeightIndex(std::int16_t weight);

/// Reads the common part of an object and leaves `streams` at its own fields.
ObjectHead ReadObjectHead(ObjectStreams& streams, const std::vector<ClassDef>& classes);

}  // namespace mbx::kit::dwg
