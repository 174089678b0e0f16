/*
 * Moves the display header between records and memory and derives what depends on it: range,
 * visibility, class and fill. V8 records are read field by field, while V7 elements are converted
 * to the same header. Ranges are found by drawing the element into a range collector, so they
 * depend on each kind's Draw override. Composite kinds pass drawing and transforming on to their
 * components through an iterator. IsHidden also records the level's symbology in a shared place,
 * which ties later by-level drawing to the last visible element asked.
 */
#include "dgn/core/graphic_element.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/fill_settings.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/record_fields.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn {

namespace {

constexpr std::uint16_t kV7Locked = 0x0100;
// The same bit value as property_bit::k3d, with another meaning in V7; ReadV7Header must therefore
// mask it out.
constexpr std::uint16_t kV7HasAttributes = 0x0800;
constexpr std::uint16_t kSharedCellDefinition = 34;
constexpr std::uint16_t kSharedCellInstance = 35;

// The names stand in the order of the class values. The class mask lets values up to 15 through,
// and 7 to 15 yield "Class ?".
const char* ClassName(std::uint32_t elementClass) {
  static const char* const names[] = {"Class PRIMARY",          "Class COMPONENT",    "Class CONSTRUCTION",
                                      "Class DIMENSION",        "Class PRIMARY_RULE", "Class LINEAR_PATTERNED",
                                      "Class CONSTRUCTION_RULE"};
  return elementClass < 7 ? names[elementClass] : "Class ?";
}

}  // namespace

std::int64_t RangeWord(double value) {
  constexpr double kLimit = 9.2233720368547748e18;  // 2^63
  if (std::isnan(value)) return 0;
  // The limits are tested before the cast because converting a double beyond the integer's reach
  // is undefined. 2^63 is itself a double but one more than the largest word, hence >=.
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(value));
}

// One instance serves the whole program, and callers get a reference to it, so a later IsHidden
// call changes what they see.
LevelSymbology& CurrentLevelSymbology() {
  static LevelSymbology symbology;
  return symbology;
}

DgnGraphicElement::DgnGraphicElement() {
  isGraphicClass_ = true;
  SetFlags(0x1100);
  SetEsize(56);
  SetWordsToAttributes(56);
}

DgnGraphicElement::~DgnGraphicElement() = default;

void DgnGraphicElement::ReadDisplayHeader(ByteCursor& record) { ReadFields(record, display_); }

void DgnGraphicElement::ReadHeader(ByteCursor& record) {
  DgnElement::ReadHeader(record);
  ReadDisplayHeader(record);
}

void DgnGraphicElement::ReadV7Header(ByteCursor& element) {
  const std::size_t start = element.Position();
  DgnElement::ReadV7Header(element);
  // A copy of the cursor reads the range, so `element` stays where the base header read left it,
  // at the graphic group.
  ByteCursor range(element);
  range.Seek(start + 4);
  std::array<std::uint64_t, 6> values{};
  // V7 stores each coordinate offset by 2^31: 0x80000064 becomes 100 and 0x7FFFFFFF becomes -1,
  // then sign-extended to 64 bits.
  for (auto& v : values)
    v = static_cast<std::uint64_t>(
        static_cast<std::int64_t>(static_cast<std::int32_t>(ReadV7UInt32(range) - 0x80000000U)));
  // V7 holds low and high corners, the display header low and extent: 100 and 250 become 100 and
  // 150.
  for (std::size_t i = 0; i < 3; ++i) {
    display_.range[i] = static_cast<std::int64_t>(values[i]);
    display_.range[i + 3] = static_cast<std::int64_t>(values[i + 3] - values[i]);
  }
  display_.graphicGroup = element.U16();
  element.Skip(2);  // attribute index: ReadAttributes takes it
  const std::uint16_t properties = element.U16();
  const std::uint8_t symbology = element.U8();
  const std::uint8_t colour = element.U8();
  // Saved because the next assignment replaces all property bits, 3D included.
  const bool was3d = Is3d();
  // Keeps only the class and the top four bits. For 0x1904 this leaves 0x1004: the locked bit
  // turns into an element flag below, and the attribute bit is not mistaken for 3D.
  display_.properties = properties & (property_bit::kClassMask | 0xF000);
  if (was3d) Set3d();
  if ((properties & kV7Locked) != 0) SetFlagBits(element_flag::kLocked);
  SetFlagBits(element_flag::kGraphics);
  // The low three bits are the style and the upper five the weight: 0x2B gives style 3 and weight
  // 5.
  display_.lineStyle = symbology & 7;
  display_.weight = (symbology >> 3) & 0x1F;
  display_.colour = colour;
  if (GetDocument() != nullptr && GetDocument()->Is3d()) Set3d();
}

void DgnGraphicElement::ReadAttributes(std::span<const std::uint8_t> element) {
  if (element.size() < kV7GraphicHeaderSize) return;
  ByteCursor cursor(element);
  cursor.Seek(30);
  const std::size_t index = cursor.U16();
  const std::uint16_t properties = cursor.U16();
  if ((properties & kV7HasAttributes) == 0) return;
  // The index counts 16-bit words from byte 32, so an index of 4 puts the linkages at byte 40.
  const std::size_t begin = 32 + 2 * index;
  if (begin >= element.size()) return;
  MutableLinkages().Parse(element.subspan(begin));
  // Must follow Parse, since the id comes from the linkages just read. The early returns above
  // leave the id untouched.
  SetElementId(GetLinkages().GetEntityId());
}

void DgnGraphicElement::WriteFixedHeaders(ByteWriter& out) const {
  WriteElementHeader(out);
  // Goes through the same Fields list as reading, so a change of field order there alters both
  // directions together.
  WriteFields(out, display_);
}

void DgnGraphicElement::WriteHeader(ByteWriter& out) {
  SetSizes(kGraphicHeaderSize - 4);
  WriteFixedHeaders(out);
  WriteLinkages(out);
}

// The range is refreshed first, so counting also rewrites the stored range of an element that
// draws points.
void DgnGraphicElement::CountComponents() {
  ComputeRange();
  DgnElement::CountComponents();
}

void DgnGraphicElement::ComputeRange() {
  // Shared cell definitions and instances keep the range they already have.
  if (GetType() == kSharedCellDefinition || GetType() == kSharedCellInstance) return;
  DgnRangeCollector collector;
  if (DgnDocument* document = GetDocument()) collector.SetDocument(&document->Fonts());
  Draw(nullptr, collector);
  const DgnRange& box = collector.GetRange();
  // An element that draws nothing keeps its old range instead of receiving an empty box.
  if (!box.hasPoints) return;
  // The extent is truncated from the difference of the corners: x from -3.5 to 4 stores low -3 and
  // extent 7. The z words change only for 3D elements.
  display_.range[0] = RangeWord(box.low.x);
  display_.range[1] = RangeWord(box.low.y);
  display_.range[3] = RangeWord(box.high.x - box.low.x);
  display_.range[4] = RangeWord(box.high.y - box.low.y);
  if (Is3d()) {
    display_.range[2] = RangeWord(box.low.z);
    display_.range[5] = RangeWord(box.high.z - box.low.z);
  }
}

// Gives the box in unrounded coordinates and stores nothing in the header. The cast is needed
// because Draw is not const; check hasPoints before using the corners.
void DgnGraphicElement::GetRange(DgnRange& box) const {
  DgnRangeCollector collector;
  if (DgnDocument* document = GetDocument()) collector.SetDocument(&document->Fonts());
  const_cast<DgnGraphicElement*>(this)->Draw(nullptr, collector);
  box = collector.GetRange();
}

bool DgnGraphicElement::IsHidden() const {
  if ((display_.properties & property_bit::kInvisible) != 0) return true;
  const DgnDocument* document = GetDocument();
  const DgnLevelEntry* entry = document != nullptr ? document->GetLevelEntry(GetLevel()) : nullptr;
  // Without a document or a level entry the element counts as visible, and the shared symbology
  // keeps its earlier values.
  if (entry == nullptr) return false;
  const std::uint16_t flags = entry->GetLevelFlags();
  if ((flags & level_flag::kFrozen) != 0 || (flags & level_flag::kOn) == 0) return true;
  LevelSymbology& symbology = CurrentLevelSymbology();
  // Reached only for a visible element on a known level, so ask IsHidden before drawing by-level
  // colours.
  symbology = {entry->LevelData().colour, entry->LevelData().lineWeight, entry->LevelData().lineStyle};
  SetByLevelColourIndex(static_cast<std::int32_t>(symbology.colour));
  return false;
}

// Defaults for kinds that do not override them: nothing is drawn, so ComputeRange finds no points,
// and each query or transform reports false.
void DgnGraphicElement::Draw(const DgnElementIterator*, DgnGeometrySink&) {}
bool DgnGraphicElement::Transform(const Matrix4&) { return false; }
bool DgnGraphicElement::GetKeyPoint(std::uint32_t, std::uint32_t, Point3d&) const { return false; }
bool DgnGraphicElement::GetPointAtFraction(double, Point3d&) const { return false; }
bool DgnGraphicElement::GetSnapPoint(const DgnSnapRequest&, Point3d&) const { return false; }

const void* DgnGraphicElement::GetLevelData() const {
  const DgnDocument* document = GetDocument();
  const DgnLevelEntry* entry = document != nullptr ? document->GetLevelEntry(GetLevel()) : nullptr;
  return entry != nullptr ? &entry->LevelData() : nullptr;
}

void DgnGraphicElement::SetClass(std::uint32_t elementClass) {
  // Replaces the class bits alone: class 5 on 0x1002 gives 0x1005, and higher bits of the argument
  // are dropped.
  display_.properties = static_cast<std::uint16_t>((display_.properties & ~property_bit::kClassMask) |
                                                   (elementClass & property_bit::kClassMask));
}

void DgnGraphicElement::RefreshFillSettings() {
  // The cached object has to go first, or GetFillSettings would return it without looking at the
  // linkages.
  fill_.reset();
  GetFillSettings();
}

const FillSettings* DgnGraphicElement::GetFillSettings() {
  if (fill_) return fill_.get();
  auto fill = FillSettings::Create(GetLinkages());
  // Only a real fill is cached. An unfilled element returns null and is examined again on each
  // call, so a fill linkage added later is noticed, while a changed one needs RefreshFillSettings.
  if (fill->GetMode() != FillMode::None) fill_ = std::move(fill);
  return fill_.get();
}

void DgnGraphicElement::DrawComponents(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  auto components = CreateComponentIterator(filter);
  // A null iterator means there are no components to visit.
  if (!components) return;
  components->Filter().graphicOnly = true;
  while (DgnElement* e = components->Next()) {
    // The caller's filter is handed down, so nested composites apply it to their own components
    // too.
    if (auto* graphic = AsGraphic(e)) graphic->Draw(filter, sink);
  }
}

void DgnGraphicElement::TransformComponents(const Matrix4& matrix) {
  auto components = CreateComponentIterator(nullptr);
  if (!components) return;
  while (DgnElement* e = components->Next()) {
    if ((e->GetFlags() & element_flag::kGraphics) == 0) continue;
    // The result is ignored: a component that cannot be transformed does not stop the rest.
    if (auto* graphic = AsGraphic(e)) graphic->Transform(matrix);
  }
}

void DgnGraphicElement::CopyTo(DgnDocument* document, DgnGraphicElement& target, bool move) const {
  target.display_ = display_;
  DgnElement::CopyTo(document, target, move);
  // Built from the target's own linkages, so it must come after the common part is copied; the two
  // elements never share a fill object.
  if (fill_) target.fill_ = FillSettings::Create(target.GetLinkages());
}

void DgnGraphicElement::Dump(const LineCallback& line) const {
  DgnElement::Dump(line);
  char text[256];
  // The signed casts show by-level and by-cell colours and weights as -1 and -2.
  std::snprintf(text, sizeof text, "color: %i, lweight: %i, lstyle: %i, props: 0x%04x",
                static_cast<std::int32_t>(display_.colour), static_cast<std::int32_t>(display_.weight),
                static_cast<std::int32_t>(display_.lineStyle), display_.properties);
  line(text);
  std::string words;
  if (display_.colour == kByLevelColour) words += "Color_BYLEVEL  ";
  if (display_.colour == kByCellColour) words += "Color_BYCELL  ";
  if (display_.weight == 0xFFFFFFFF) words += "Weight_BYLEVEL  ";
  if (display_.weight == 0xFFFFFFFE) words += "Weight_BYCELL  ";
  if (display_.lineStyle == kByLevelStyle) words += "LStyle_BYLEVEL  ";
  if (display_.lineStyle == kByCellStyle) words += "LStyle_BYCELL  ";
  if (!words.empty()) line(words.c_str());
  // Reports only fill settings already built; being const, the dump does not build them.
  if (fill_) line("Fill Info present");
  words.clear();
  const std::uint16_t p = display_.properties;
  if ((p & property_bit::k3d) != 0) words += "3D ";
  if ((p & property_bit::kPlanar) != 0) words += "PLANAR ";
  if ((p & property_bit::kScreen) != 0) words += "SCREEN ";
  if ((p & property_bit::kHole) != 0) words += "HOLE ";
  if ((p & property_bit::kNoSnap) != 0) words += "NSNAP ";
  if ((p & property_bit::kInvisible) != 0) words += "INVISIBLE ";
  if ((p & property_bit::kNew) != 0) words += "NEW ";
  if ((p & property_bit::kModified) != 0) words += "MODIFIED ";
  words += ClassName(GetClass());
  line(words.c_str());
  const char axes[] = {'x', 'y', 'z'};
  for (std::size_t i = 0; i < 3; ++i) {
    // Summed unsigned: a corrupt range wraps instead of overflowing.
    const std::uint64_t high =
        static_cast<std::uint64_t>(display_.range[i]) + static_cast<std::uint64_t>(display_.range[i + 3]);
    std::snprintf(text, sizeof text, " range %c low=%9lld  hi=%9lld  delta=%9lld", axes[i],
                  static_cast<long long>(display_.range[i]), static_cast<long long>(high),
                  static_cast<long long>(display_.range[i + 3]));
    line(text);
  }
}

}  // namespace mbx::dgn
