#include "dgn/elements/view_elements.h"

#include <cstdio>
#include <string>

#include "dgn/core/rotation.h"

namespace mbx::dgn::elements {

void DgnViewGroup::Dump(const LineCallback& line) const {
  line("View group");
  DgnElement::Dump(line);
  line(nullptr);
}

void DgnViewSpec::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "View specification for view %u", body_.viewNumber);
  line(text);
  DgnElement::Dump(line);
  line(nullptr);
}

void DgnViewSpec::GetViewGeometry(DgnViewGeometry& geometry) const {
  const auto& r = body_.rotation;
  Matrix4 rotation = MatrixSetIdentity();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) rotation(row, column) = r[static_cast<std::size_t>(3 * row + column)];
  }
  Point3d half{body_.viewDelta[0], body_.viewDelta[1], 0};
  MatrixTransformPoint3d(rotation, half);
  geometry.center = {body_.viewMinimum[0] + 0.5 * half.x, body_.viewMinimum[1] + 0.5 * half.y,
                     body_.viewMinimum[2] + 0.5 * half.z};
  geometry.extent = {body_.viewDelta[0], body_.viewDelta[1], body_.viewDelta[2]};
  geometry.unused = {0, 0};
  geometry.rotation = r;
}

DgnLevelMask* DgnViewSpec::GetLevelMask() const {
  auto components = CreateComponentIterator(nullptr);
  while (DgnElement* e = components ? components->Next() : nullptr) {
    if (e->GetType() == DgnLevelMask::kType) return ElementCast<DgnLevelMask>(e);
  }
  return nullptr;
}

CompanionRoot* DgnViewSpec::GetLevelMaskCompanion() const {
  DgnLevelMask* mask = GetLevelMask();
  return mask != nullptr ? mask->GetCompanion() : nullptr;
}

DgnLevelMask::DgnLevelMask(std::uint16_t view, std::uint32_t levelCount, std::span<const std::uint8_t> bits)
    : DgnLevelMask() {
  body_.viewNumber = view;
  body_.levelCount = levelCount;
  const std::size_t bytes = (static_cast<std::size_t>(levelCount) + 7) / 8;
  body_.maskBits.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, bits.size())));
  body_.maskBits.resize(bytes, 0);
}

void DgnLevelMask::ReadV7Header(ByteCursor& element) {
  DgnElement::ReadV7Header(element);
  for (auto& w : body_.maskWords) w = element.U16();
  body_.viewNumber = element.U16();
  const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(ReadV7Int32(element)));
  body_.maskValue = (high << 32) | ReadV7UInt32(element);
  body_.levelCount = ReadV7UInt32(element);
  const std::size_t bytes = (static_cast<std::size_t>(body_.levelCount) + 7) / 8;
  const auto bits = element.Take(bytes);  // a count the element cannot hold is a malformed element
  body_.maskBits.assign(bits.begin(), bits.end());
}

bool DgnLevelMask::IsLevelOn(std::uint32_t level) const {
  if (level == 0 || level > body_.levelCount || body_.maskBits.empty()) return true;
  const std::size_t bit = level - 1;
  if (bit / 8 >= body_.maskBits.size()) return true;
  return (body_.maskBits[bit / 8] >> (bit % 8) & 1) != 0;
}

void DgnLevelMask::SetLevelOn(std::uint32_t level, bool on) {
  if (level == 0 || level > body_.levelCount) return;
  const std::size_t bit = level - 1;
  if (bit / 8 >= body_.maskBits.size()) return;
  DropReadRecord();
  const auto mask = static_cast<std::uint8_t>(1U << (bit % 8));
  body_.maskBits[bit / 8] =
      static_cast<std::uint8_t>(on ? body_.maskBits[bit / 8] | mask : body_.maskBits[bit / 8] & ~mask);
}

void DgnLevelMask::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Level Mask Data for view %u", body_.viewNumber);
  line(text);
  DgnElement::Dump(line);
  std::string bytes;
  for (std::size_t i = 0; i < body_.maskBits.size(); ++i) {
    std::snprintf(text, sizeof text, "%02x ", body_.maskBits[i]);
    bytes += text;
    if (i % 8 == 7) {
      line(bytes.c_str());
      bytes.clear();
    }
  }
  if (!bytes.empty()) line(bytes.c_str());
  line(nullptr);
}

}  // namespace mbx::dgn::elements
