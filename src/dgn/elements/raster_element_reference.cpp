/*
 * Fills raster reference headers and components from V7 element bytes, looks up component data by
 * type and prints both kinds. A component keeps everything after the common element header as one
 * byte block that opens with its 16-bit type. The header searches by walking its components, and
 * its companion offers that search for types 7, 8 and 10. The pointers returned lead into a
 * component's own vector, so they hold only until that vector changes or the component is
 * destroyed.
 */
#include "dgn/elements/raster_element_reference.h"

#include <cstdio>
#include <cstring>

#include "dgn/core/element_iterator.h"

namespace mbx::dgn::elements {

DgnRasterRefFields& DgnRasterRefHeaderCompanion::GetRasterRefFields() { return Element().MutableBody().fields; }
const std::uint8_t* DgnRasterRefHeaderCompanion::FindComponentDataType7() const {
  return Element().FindComponentData(7);
}
const std::uint8_t* DgnRasterRefHeaderCompanion::FindComponentDataType8() const {
  return Element().FindComponentData(8);
}
const std::uint8_t* DgnRasterRefHeaderCompanion::FindComponentDataType10() const {
  return Element().FindComponentData(10);
}
std::vector<std::uint8_t>& DgnRasterRefComponentCompanion::GetData() { return Element().MutableData(); }

void DgnRasterRefComponent::ReadV7Header(ByteCursor& element) {
  DgnElement::ReadV7Header(element);
  const auto rest = element.Take(element.Remaining());
  extra_.assign(rest.begin(), rest.end());
}

std::optional<std::int16_t> DgnRasterRefComponent::DataType() const {
  if (extra_.size() < 2) return std::nullopt;
  ByteCursor type(extra_);
  return type.I16();
}

void DgnRasterRefComponent::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Raster Reference Component Data type %i", DataType().value_or(-1));
  line(text);
  DgnElement::Dump(line);
  line(nullptr);
}

void DgnRasterRefHeader::ReadV7Header(ByteCursor& element) {
  const std::size_t start = element.Position();
  // Copied before the base class moves the cursor, so that CountV7Run starts at the head of this
  // element.
  ByteCursor header(element);
  DgnElement::ReadV7Header(element);
  const std::uint32_t run = CountV7Run(*this, header, 28);
  body_.count = run > 0 ? run - 1 : 0;  // the element after the header is its own, never loaded
  SetComponentCount(body_.count);
  element.Seek(start + 42);
  const auto field = element.Take(66);
  std::string name;
  for (std::uint8_t c : field) {
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  SetStringLinkage(31, name);
  SetStringLinkage(3, name);
  auto& f = body_.fields;
  f.refLong1 = element.U16();
  element.Seek(start + 114);
  for (double* value : {&f.refDouble1, &f.refDouble2, &f.refDouble3, &f.refDouble4, &f.refDouble5}) {
    *value = ReadVaxDouble(element);
  }
  element.Seek(start + 220);
  const std::uint8_t b0 = element.U8();
  const std::uint8_t b1 = element.U8();
  // The low byte is b0 with its two halves swapped; bit 0x08 of b0 puts 0xFF in the high byte in
  // place of b1. So b0 = 0x0F gives 0xFFF00000, the field's default, and b0 = 0x21 with b1 = 0x05
  // gives 0x05120000.
  const std::uint32_t low = static_cast<std::uint32_t>((b0 << 4) | (b0 >> 4)) & 0xFFu;
  const std::uint32_t high = (b0 & 0x08u) != 0 ? 0xFFu : b1;
  f.refLong7 = ((high << 8) | low) << 16;
  element.Seek(start + 230);
  f.refDouble6 = element.F64();
  f.refDouble7 = element.F64();
  f.refLong5 = f.refLong6 = 300;
}

const std::uint8_t* DgnRasterRefHeader::FindComponentData(std::int16_t dataType) const {
  auto components = CreateComponentIterator(nullptr);
  if (!components) return nullptr;
  while (DgnElement* e = components->Next()) {
    const auto* component = ElementCast<DgnRasterRefComponent>(e);
    // A component with fewer than two bytes has no type and so matches no request.
    if (component != nullptr && component->DataType() == dataType) return component->Data().data();
  }
  return nullptr;
}

void DgnRasterRefHeader::Dump(const LineCallback& line) const {
  line("Raster Reference Header");
  DgnElement::Dump(line);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
