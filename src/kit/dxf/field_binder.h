#pragma once
// Reading an entity's fields from group codes through the field list the entity declares.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dxf/dxf_text.h"
#include "kit/dxf/tag_stream.h"
#include "kit/model/geometry.h"
#include "kit/model/handle.h"
#include "kit/model/tag.h"

namespace mbx::kit::dxf {

/// Collects, from an entity's Fields(), which group code fills which member; then takes tags one by one. A tag is
/// matched to a field of the subclass it was read under if one has its code, else to any field with the code, so
/// files that name subclasses differently still read.
class FieldBinder {
 public:
  FieldBinder(const TextCodec& codec, bool binaryFile) : codec_(codec), binaryFile_(binaryFile) {}

  // The archive interface of Fields().
  static constexpr bool Reading() { return true; }
  void Subclass(std::string_view name) { subclass_ = name; }
  void operator()(int code, double& v) { Add(code, Slot::Real, &v); }
  void operator()(int code, std::int16_t& v) { Add(code, Slot::Int16, &v); }
  void operator()(int code, std::int32_t& v) { Add(code, Slot::Int32, &v); }
  void operator()(int code, std::string& v) { Add(code, Slot::Text, &v); }
  void operator()(int code, Handle& v) { Add(code, Slot::HandleValue, &v); }
  void operator()(int code, Point3& p) {
    Add(code, Slot::Real, &p.x), Add(code + 10, Slot::Real, &p.y), Add(code + 20, Slot::Real, &p.z);
  }
  void operator()(int code, Point2& p) { Add(code, Slot::Real, &p.x), Add(code + 10, Slot::Real, &p.y); }
  void Angle(int code, double& radians) { Add(code, Slot::Degrees, &radians); }
  void Count(int code, std::size_t) { Add(code, Slot::Ignore, nullptr); }
  void Reals(int code, std::vector<double>& v) { Add(code, Slot::RealList, &v); }
  void Points(int code, std::vector<Point3>& v) {
    Add(code, Slot::PointListX, &v), Add(code + 10, Slot::PointListY, &v), Add(code + 20, Slot::PointListZ, &v);
  }
  void Points(int code, std::vector<Point2>& v) {
    Add(code, Slot::Point2ListX, &v), Add(code + 10, Slot::Point2ListY, &v);
  }
  void LongText(int lastCode, int chunkCode, std::string& v) {
    Add(chunkCode, Slot::TextChunk, &v), Add(lastCode, Slot::TextLast, &v);
  }
  void Binary(int code, std::vector<std::uint8_t>& v) { Add(code, Slot::BinaryChunk, &v); }

  /// Stores the tag in its field; false when no field has its code.
  bool Take(const RawTag& tag, std::string_view currentSubclass);
  /// Decodes text that came in chunks, once all have arrived: a chunk may end inside a character.
  void Finish();

 private:
  struct Slot {
    enum Kind : std::uint8_t {
      Real,
      Degrees,
      Int16,
      Int32,
      Text,
      HandleValue,
      Ignore,
      RealList,
      PointListX,
      PointListY,
      PointListZ,
      Point2ListX,
      Point2ListY,
      TextChunk,
      TextLast,
      BinaryChunk
    };
    std::int16_t code;
    Kind kind;
    std::string_view subclass;
    void* target;
  };
  void Add(int code, Slot::Kind kind, void* target) {
    slots_.push_back({static_cast<std::int16_t>(code), kind, subclass_, target});
  }
  void Store(const Slot& slot, const RawTag& tag);

  const TextCodec& codec_;
  bool binaryFile_;
  std::string_view subclass_;
  std::vector<Slot> slots_;
  std::string longRaw_;
  std::string* longTarget_ = nullptr;
};

/// Appends binary bytes: a binary file's chunk as is, a text file's as hexadecimal digits.
void AppendBinary(std::vector<std::uint8_t>& out, const RawTag& tag, bool binaryFile);
std::int64_t ParseHandleText(std::string_view text);

}  // namespace mbx::kit::dxf
