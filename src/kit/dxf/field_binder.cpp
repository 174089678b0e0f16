/*
 * Turns raw tags into values of the members an entity has registered. Registration fills slots_
 * with a group code, a subclass, a kind and an untyped pointer to the member; Take picks a slot
 * for a tag, and Store converts the value by the slot's kind and writes it through that pointer.
 * The entity must therefore stay at its address until reading ends. Chunked text gathers undecoded
 * in longRaw_ and reaches its member only through Finish, to be called after the last tag.
 */
#include "kit/dxf/field_binder.h"

#include <numbers>

namespace mbx::kit::dxf {

// Text that FromHex rejects gives 0; "1F" gives 31.
std::int64_t ParseHandleText(std::string_view text) {
  const auto h = Handle::FromHex(text);
  return h ? static_cast<std::int64_t>(h->value) : 0;
}

void AppendBinary(std::vector<std::uint8_t>& out, const RawTag& tag, bool binaryFile) {
  if (binaryFile) {
    out.insert(out.end(), tag.text.begin(), tag.text.end());
    return;
  }
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string_view t = tag.text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\r')) t.remove_suffix(1);
  // Digits are taken in pairs, so "1F0" yields the single byte 0x1F, and a character that is no
  // digit ends the conversion.
  for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
    const int hi = digit(t[i]), lo = digit(t[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
}

bool FieldBinder::Take(const RawTag& tag, std::string_view currentSubclass) {
  const Slot* match = nullptr;
  for (const Slot& slot : slots_) {
    if (slot.code != tag.code) continue;
    if (slot.subclass == currentSubclass) {
      match = &slot;
      break;
    }
    // The first slot with the code stands by as the fallback while the scan goes on, since a later
    // slot may match the subclass as well.
    if (!match) match = &slot;
  }
  if (!match) return false;
  Store(*match, tag);
  return true;
}

void FieldBinder::Finish() {
  if (longTarget_) *longTarget_ = codec_.Decode(longRaw_);
  longTarget_ = nullptr;
  longRaw_.clear();
}

void FieldBinder::Store(const Slot& slot, const RawTag& tag) {
  constexpr double kDegrees = std::numbers::pi / 180.0;
  const double real = tag.type == TagType::Text ? 0.0 : tag.real;
  switch (slot.kind) {
    case Slot::Real:
      *static_cast<double*>(slot.target) = real;
      break;
    case Slot::Degrees:
      *static_cast<double*>(slot.target) = real * kDegrees;
      break;
    case Slot::Int16:
      *static_cast<std::int16_t*>(slot.target) = static_cast<std::int16_t>(tag.integer);
      break;
    case Slot::Int32:
      *static_cast<std::int32_t*>(slot.target) = static_cast<std::int32_t>(tag.integer);
      break;
    case Slot::Text:
      *static_cast<std::string*>(slot.target) = codec_.Decode(tag.text);
      break;
    case Slot::HandleValue:
      *static_cast<Handle*>(slot.target) = Handle(static_cast<std::uint64_t>(ParseHandleText(tag.text)));
      break;
    case Slot::Ignore:
      break;
    case Slot::RealList:
      static_cast<std::vector<double>*>(slot.target)->push_back(real);
      break;
    case Slot::PointListX:
      static_cast<std::vector<Point3>*>(slot.target)->push_back({real, 0, 0});
      break;
    case Slot::PointListY: {
      auto& v = *static_cast<std::vector<Point3>*>(slot.target);
      // A y completes the point its x opened; before the first x there is no point, and the value
      // is dropped.
      if (!v.empty()) v.back().y = real;
      break;
    }
    case Slot::PointListZ: {
      auto& v = *static_cast<std::vector<Point3>*>(slot.target);
      if (!v.empty()) v.back().z = real;
      break;
    }
    case Slot::Point2ListX:
      static_cast<std::vector<Point2>*>(slot.target)->push_back({real, 0});
      break;
    case Slot::Point2ListY: {
      auto& v = *static_cast<std::vector<Point2>*>(slot.target);
      if (!v.empty()) v.back().y = real;
      break;
    }
    case Slot::TextChunk:
    case Slot::TextLast: {
      longTarget_ = static_cast<std::string*>(slot.target);
      longRaw_.append(tag.text);
      break;
    }
    case Slot::BinaryChunk:
      AppendBinary(*static_cast<std::vector<std::uint8_t>*>(slot.target), tag, binaryFile_);
      break;
  }
}

}  // namespace mbx::kit::dxf
