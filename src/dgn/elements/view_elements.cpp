/*
 * Prints view records as text, works out the volume a view shows, and reads and changes level
 * visibility in a packed bit mask. A view specification walks its components to find its level
 * mask record, where level 1 is the lowest bit of the first byte. The mask is filled from a
 * caller's bits or from a V7 element, and both paths size it from the level count.
 */
#include "dgn/elements/view_elements.h"

#include <cstdio>
#include <string>

#include "dgn/core/rotation.h"

namespace mbx::dgn::elements {

void DgnViewGroup::Dump(const LineCallback& line) const {
  line("View Group Header");
  DgnElement::Dump(line);
  line(nullptr);
}

void DgnViewSpec::Dump(const LineCallback& line) const {
  line("View specification");
  DgnElement::Dump(line);
  // The other fields of an invalid view stay unprinted, but the closing null line is still sent,
  // as after a full dump.
  if (body_.valid == 0) {
    line("View flaged as invalid.");
    line(nullptr);
    return;
  }
  char text[256];
  // Only the low 16 bits are printed: the default flags 0x0381B8DC show as b8dc, and since 0x80 is
  // set in them, as Visible.
  const auto flags = static_cast<unsigned>(body_.viewFlags & 0xFFFF);
  std::snprintf(text, sizeof text, "view %i, flags %x - %s", body_.viewNumber, flags,
                (body_.viewFlags & kVisible) != 0 ? "Visible" : "Not visible");
  line(text);
  std::snprintf(text, sizeof text, "Screen org:%f,%f", body_.screenOrigin[0], body_.screenOrigin[1]);
  line(text);
  std::snprintf(text, sizeof text, "width: %f,height: %f", body_.screenSize[0], body_.screenSize[1]);
  line(text);
  const auto& low = body_.viewMinimum;
  std::snprintf(text, sizeof text, "View minimum x=%f, y=%f, z=%f", low[0], low[1], low[2]);
  line(text);
  const auto& delta = body_.viewDelta;
  std::snprintf(text, sizeof text, "View delta x=%f, y=%f, z=%f", delta[0], delta[1], delta[2]);
  line(text);
  const auto& r = body_.rotation;
  std::snprintf(text, sizeof text, "rotation [ %f,%f,%f", r[0], r[1], r[2]);
  line(text);
  std::snprintf(text, sizeof text, "           %f,%f,%f", r[3], r[4], r[5]);
  line(text);
  std::snprintf(text, sizeof text, "           %f,%f,%f ]", r[6], r[7], r[8]);
  line(text);
  line(nullptr);
}

void DgnViewSpec::GetViewGeometry(DgnViewGeometry& geometry) const {
  const auto& r = body_.rotation;
  Matrix4 rotation = MatrixSetIdentity();
  std::size_t stored = 0;  // row by row
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) rotation(row, column) = r[stored++];
  }
  // Holds the full width and height until 0.5 is applied below. With an identity rotation, a
  // minimum of 0,0,0 and a delta of 100000,100000,0 the centre is 50000,50000,0.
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
  // Rounds up to whole bytes, so 10 levels take 2. When the given bits are shorter, the missing
  // bytes become 0 and their levels are off; surplus input is ignored.
  const std::size_t bytes = (static_cast<std::size_t>(levelCount) + 7) / 8;
  body_.maskBits.assign(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, bits.size())));
  body_.maskBits.resize(bytes, 0);
}

DgnLevelMaskCompanion<DgnLevelMask>* DgnLevelMask::CreateWithMask(DgnDocument& document, std::uint32_t list,
                                                                  std::uint32_t model, std::uint16_t view,
                                                                  std::uint32_t levelCount,
                                                                  std::span<const std::uint8_t> bits) {
  return Adopt(new DgnLevelMask(view, levelCount, bits), document, list, model);
}

void DgnLevelMask::ReadV7Header(ByteCursor& element) {
  DgnElement::ReadV7Header(element);
  for (auto& w : body_.maskWords) w = element.U16();
  body_.viewNumber = element.U16();
  // The high half comes first in the element. Reading it in its own statement fixes that order,
  // which the operands of | would not; halves 1 and 2 give 0x100000002.
  const auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(ReadV7Int32(element)));
  body_.maskValue = (high << 32) | ReadV7UInt32(element);
  body_.levelCount = ReadV7UInt32(element);
  const std::size_t bytes = (static_cast<std::size_t>(body_.levelCount) + 7) / 8;
  const auto bits = element.Take(bytes);  // a count the element cannot hold is a malformed element
  body_.maskBits.assign(bits.begin(), bits.end());
}

bool DgnLevelMask::IsLevelOn(std::uint32_t level) const {
  if (level == 0 || level > body_.levelCount || body_.maskBits.empty()) return true;
  // Levels count from 1 and bits from 0: level 10 is bit 9, found as bit 1 of byte 1.
  const std::size_t bit = level - 1;
  // Count and bytes can disagree, since the companion hands out the body for writing; a level
  // without a byte counts as on.
  if (bit / 8 >= body_.maskBits.size()) return true;
  return (body_.maskBits[bit / 8] >> (bit % 8) & 1) != 0;
}

void DgnLevelMask::SetLevelOn(std::uint32_t level, bool on) {
  if (level == 0 || level > body_.levelCount) return;
  const std::size_t bit = level - 1;
  if (bit / 8 >= body_.maskBits.size()) return;
  // Done only after the range checks, so an ignored call keeps the record as read, while a real
  // change drops it and gets saved.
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
    // Eight bytes fill a line and the check after the loop prints the rest: 10 bytes give lines of
    // 8 and 2.
    if (i % 8 == 7) {
      line(bytes.c_str());
      bytes.clear();
    }
  }
  if (!bytes.empty()) line(bytes.c_str());
  line(nullptr);
}

}  // namespace mbx::dgn::elements
