#pragma once

// Framing of one object's body: its type, size, handle and common part, then its own fields and handles.

#include <cstdint>
#include <vector>

#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// The common part of an object as it is written.
struct ObjectFrame {
  std::uint64_t handle = 0;
  std::uint16_t type = 0;
  bool isEntity = false;
  // Objects: their owner; entities: the owner when `entityMode` is 0.
  std::uint8_t entityMode = 2;
  std::uint64_t owner = 0;
  Colour colour;
  /// From 2004 on, the colour object whose colour the entity has; 0 for none.
  std::uint64_t colourBook = 0;
  double linetypeScale = 1;
  std::uint8_t linetypeFlags = 0;  ///< 0 by layer, 1 by block, 2 continuous, 3 `linetype`.
  std::uint64_t linetype = 0;
  std::uint64_t layer = 0;
  /// From 2007 on, the material the entity has; 0 for that of its layer.
  std::uint64_t material = 0;
  std::uint16_t invisibility = 0;
  std::uint8_t lineWeight = 29;
  std::uint64_t previous = 0, next = 0;  ///< Neighbours in the block, before 2004.
  std::vector<std::uint64_t> reactors;   ///< Objects told of changes to this one.
  std::uint64_t extensionDictionary = 0;
  /// From 2004 on, whether a null extension dictionary still takes its place among the handles, as some files have.
  bool extensionDictionaryPlace = false;
  /// An entity's own picture in the proxy graphics form; most entities have none.
  std::vector<std::uint8_t> graphics;
  /// Extended data: the application's record and the encoded values.
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> extendedData;
};

/// Builds a body: the frame, then whatever a field list adds through `Fields()`.
class ObjectBuilder {
 public:
  ObjectBuilder(Version version, int codePage, const ObjectFrame& frame);
  FieldWriter& Fields() { return fields_; }
  /// The finished body, without its size prefix and check value.
  std::vector<std::uint8_t> Finish();

 private:
  void Links(const ObjectFrame& frame);
  Version version_;
  BitWriter data_;
  BitWriter strings_;
  BitWriter handles_;
  FieldWriter fields_;
  std::uint64_t sizeAt_ = 0;
};

template <class F>
std::vector<std::uint8_t> BuildObject(Version version, int codePage, const ObjectFrame& frame, F& fields) {
  ObjectBuilder builder(version, codePage, frame);
  try {
    fields.Fields(builder.Fields());
    if constexpr (requires { fields.Handles(builder.Fields()); }) {
      fields.Handles(builder.Fields());
    }
  } catch (const NonFiniteValue& x) {
    throw NonFiniteValue(x.value, frame.handle, frame.type);
  }
  return builder.Finish();
}

}  // namespace mbx::kit::dwg
