/*
 * Reads, checks, moves, dumps and draws dimension elements, with one template serving the 2D and
 * 3D twins. A V7 record is decoded into the same body that the other methods use, and points tied
 * to another element are resolved through the document while reading, with the ties kept in a
 * dependency linkage. Points after the first may be stored relative to point 0, a rule that
 * GetPoint and Transform both have to respect. Drawing sends the symbology and fonts to the sink
 * and leaves the geometry to DrawDimension.
 */
#include "dgn/elements/dimension_element.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "dgn/core/linkage.h"

namespace mbx::dgn::elements {

// Kinds 1 to 19 index the table at kind - 1, so its order must not change. Numbers without a name,
// such as 20 or 0, give null, and callers have to test for it as Dump does.
const char* DimensionKindName(int kind) {
  static constexpr const char* kNames[] = {"Linear Size Arrow",
                                           "Linear Size Stroked",
                                           "Linear Locate Single",
                                           "Linear Locate Stacked",
                                           "Angle Size",
                                           "Arc Size",
                                           "Angle Location",
                                           "Arc Location",
                                           "Angle Lines",
                                           "Angle Axis",
                                           "Radius",
                                           "Diameter",
                                           "Diameter Parallel",
                                           "Diameter Perpendicular",
                                           "Custom Linear",
                                           "Ordinate",
                                           "Radius Extended",
                                           "Diameter Extended",
                                           "Center"};
  if (kind >= 1 && kind <= 19) return kNames[kind - 1];
  switch (kind) {
    case 50:
      return "Angle Axis X";
    case 51:
      return "Angle Axis Y";
    case 52:
      return "Label Line";
    case 53:
      return "Note";
    default:
      return nullptr;
  }
}

template <class D>
DgnDimension<D>::DgnDimension() : DgnDimension::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnDimension<D>::AfterRead() {
  // The count is a signed byte, so a stored 200 arrives as -56 and is refused here.
  if (this->body_.data.pointCount < 0) throw FormatError("a dimension with a negative point count");
}

template <class D>
void DgnDimension<D>::BeforeSizing() {
  // The check must come before the cast: 128 points would turn into a count of -128. The count is
  // taken from the list itself, so code that adds or removes points need not keep it up to date.
  if (this->body_.points.size() > 127) throw std::length_error("a dimension holds at most 127 points");
  this->body_.data.pointCount = static_cast<std::int8_t>(this->body_.points.size());
}

template <class D>
void DgnDimension<D>::ReadV7Header(ByteCursor& element) {
  // Taken before anything is consumed, because the seek further down is relative to the start of
  // the element.
  const std::size_t start = element.Position();
  this->ReadV7Attributes(element);
  DgnGraphicElement::ReadV7Header(element);
  DgnDimensionData& d = this->body_.data;
  // Clears values left from an earlier read, so fields that this header does not set hold their
  // defaults.
  d = DgnDimensionData{};
  d.realValue = ReadVaxDouble(element);
  d.word132 = element.U16();
  d.byte136 = element.U8();
  d.kind = element.Read<std::int8_t>();
  d.byte138 = element.U8();
  d.pointCount = element.Read<std::int8_t>();
  d.byte140 = element.U8();
  d.byte141 = element.U8();
  const std::uint8_t styleWeight = element.U8();
  // One byte holds both: the low three bits are the style and the upper five the weight. A byte of
  // 26 gives style 2 and weight 3.
  d.symbologyStyle = styleWeight & 0x07u;
  d.symbologyWeight = styleWeight >> 3;
  d.symbologyColour = element.U8();
  d.word180 = element.U16();
  d.textWidth = element.I32();
  d.textHeight = element.I32();
  d.word172 = element.U8();
  d.textColour = element.U8();
  d.half184 = element.U16();
  d.half188 = element.U8();
  d.half190 = element.U8();
  d.word192 = element.U16();
  // These settings are consecutive 32-bit integers in the record and become doubles here; the
  // order of the list is the order in the file.
  for (double* setting : {&d.witnessOffset, &d.witnessExtension, &d.real212, &d.real220, &d.real228, &d.terminatorWidth,
                          &d.terminatorHeight, &d.stackOffset, &d.centerSize}) {
    *setting = element.I32();
  }
  d.word268 = static_cast<std::uint32_t>(element.I32());
  d.word272 = static_cast<std::uint32_t>(element.I32());
  // Real files of both twins carry a 32-bit id and four 32-bit rotation values: the points start at byte 136.
  element.Seek(start + 116);
  this->SetElementId(static_cast<std::uint64_t>(static_cast<std::int64_t>(element.I32())));
  const Quaternion q = ReadFixedQuaternion(element);
  d.rotation = {q.w, q.x, q.y, q.z};
  // A negative count has to be stopped before the cast below, which would make it an enormous
  // unsigned number.
  if (d.pointCount < 0) element.Fail("a dimension with a negative point count");
  // Checks that all the 20-byte points are present before the list is filled.
  element.RequireItems(static_cast<std::uint64_t>(d.pointCount), 20);
  std::vector<std::uint8_t> associations;
  this->body_.points.clear();
  for (int i = 0; i < d.pointCount; ++i) this->body_.points.push_back(ReadV7Point(element, associations));
  if (!associations.empty()) {
    // One dependency for all the associations: one each under the same pair would replace each other.
    DependencyHead head;
    head.dlflags = static_cast<std::uint16_t>((2 << 10) | (2 << 8));
    // Each association is a 40-byte record, so 80 bytes make two roots. The count must be read
    // before the vector is moved into the linkage.
    head.rootCount = static_cast<std::uint16_t>(associations.size() / 40);
    this->MutableLinkages().Append(std::make_unique<DgnDependencyLinkage>(head, std::move(associations)));
  }
  this->extra_.clear();
}

template <class D>
DgnDimensionPoint DgnDimension<D>::ReadV7Point(ByteCursor& element, std::vector<std::uint8_t>& associations) const {
  const auto raw = element.Take(20);
  ByteCursor in(raw);
  DgnDimensionPoint p;
  const std::int32_t x = in.I32();
  const std::int32_t y = in.I32();
  const std::int32_t z = in.I32();
  p.offset = in.I32();
  p.pointWord = in.U16();
  p.flags = in.U16();
  // Byte 11 is the top byte of z, so it has a meaning of its own only when bit 0 of the flags
  // marks the point as associated. In that case x, y and z are not coordinates: x is the id of the
  // target element and the rest says where on it the point lies.
  const std::uint8_t associationKind = raw[11];
  if ((raw[18] & 1u) == 0 || (associationKind != 1 && associationKind != 3)) {
    p.point = {double(x), double(y), double(z)};
    return p;
  }
  std::array<std::uint8_t, 40> record{};
  auto put16 = [&](std::size_t at, std::size_t from) { std::memcpy(&record[at], &raw[from], 2); };
  // The id is widened with its sign, as the element's own id is in ReadV7Header, so that a
  // negative 32-bit value matches in both places.
  const auto target = static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
  std::memcpy(&record[8], &target, 8);
  record[0] = associationKind;
  double angle = 0;
  if (associationKind == 1) {
    // Kind 1 copies three 16-bit values, which are read back below as the index, numerator and
    // denominator of the snap request.
    put16(2, 4), put16(4, 6), put16(6, 8);
  } else {
    put16(2, 8);
    const auto stored = static_cast<std::uint32_t>(y);
    // The angle is stored as a sign bit and a magnitude, not in two's complement, at 360000 units
    // per degree: a magnitude of 32400000 is 90 degrees, or -90 with the top bit set.
    const double degrees = (stored & 0x7FFFFFFFu) / 360000.0;
    angle = (stored & 0x80000000u) != 0 ? -degrees : degrees;
    std::memcpy(&record[24], &angle, 8);
  }
  associations.insert(associations.end(), record.begin(), record.end());
  // The point lies on its target; a target that is not in the drawing leaves it at the origin.
  const DgnDocument* document = this->GetDocument();
  // The cast gives null both for a missing element and for one that is not graphic, so the two
  // cases end alike. The association record is already saved by then and survives a failed lookup.
  const auto* graphic =
      dynamic_cast<const DgnGraphicElement*>(document != nullptr ? document->FindElementById(target) : nullptr);
  Point3d at;
  bool found = false;
  if (graphic != nullptr) {
    DgnSnapRequest request;
    request.kind = associationKind;
    request.elementId = target;
    std::memcpy(&request.index, &record[2], 2);
    if (associationKind == 1) {
      std::memcpy(&request.numerator, &record[4], 2);
      std::memcpy(&request.denominator, &record[6], 2);
    } else {
      request.angle = angle * kRadiansPerDegree;  // the record keeps degrees; the request takes radians
    }
    found = graphic->GetSnapPoint(request, at);
  }
  // Coordinates are cut to whole units towards zero, so -2.7 becomes -2, in line with the integers
  // that unassociated points carry.
  if (found) p.point = {std::trunc(at.x), std::trunc(at.y), std::trunc(at.z)};
  return p;
}

template <class D>
Point3d DgnDimension<D>::GetPoint(std::size_t index) const {
  const auto& points = this->body_.points;
  Point3d p = points[index].point;
  // Point 0 is the base and is returned as stored, whatever its flag says. With point 0 at (100,
  // 50), a relative (10, 5) gives (110, 55). The index is not checked and must be below the number
  // of points.
  if (index > 0 && points[index].IsRelative()) {
    p.x += points[0].point.x;
    p.y += points[0].point.y;
    p.z += points[0].point.z;
  }
  return p;
}

template <class D>
bool DgnDimension<D>::Transform(const Matrix4& matrix) {
  auto& points = this->MutableBody().points;
  if (points.empty()) return true;
  // Copied because the loop overwrites point 0 first, while the relative points after it still
  // need the old position.
  const Point3d base = points[0].point;
  Point3d movedBase = base;
  MatrixTransformPoint3d(matrix, movedBase);
  for (std::size_t i = 0; i < points.size(); ++i) {
    Point3d& p = points[i].point;
    if (i > 0 && points[i].IsRelative()) {
      // A relative point is an offset from point 0: it turns and scales with it but is not moved a second time.
      Point3d absolute{base.x + p.x, base.y + p.y, base.z + p.z};
      MatrixTransformPoint3d(matrix, absolute);
      // Subtracting the moved base removes the translation again. With a base at x 100, a relative
      // 10 and a scale of 2, 110 becomes 220 and the base 200, which leaves 20.
      p = {absolute.x - movedBase.x, absolute.y - movedBase.y, absolute.z - movedBase.z};
    } else {
      MatrixTransformPoint3d(matrix, p);
    }
  }
  return true;
}

template <class D>
void DgnDimension<D>::Dump(const LineCallback& line) const {
  char text[256];
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): the record keeps the kind as a signed byte and the dump shows it so
  const int kind = this->body_.data.kind;
  if (const char* name = DimensionKindName(kind)) {
    std::snprintf(text, sizeof text, "%s Dimension - %s", D::kName, name);
  } else {
    std::snprintf(text, sizeof text, "%s Dimension (type %i)", D::kName, kind);
  }
  line(text);
  DgnGraphicElement::Dump(line);
  // A null line closes the dump of this element.
  line(nullptr);
}

template <class D>
void DgnDimension<D>::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  // Symbology and fonts go to the sink first, since the drawing that follows relies on them.
  // Without a document the sink keeps the fonts it already has.
  SendSymbology(*this, sink);
  if (DgnDocument* document = this->GetDocument()) sink.SetDocument(&document->Fonts());
  DrawDimension(*this, sink);
}

// The member bodies are in this source file, so both twins are instantiated here for other sources
// to link against.
template class DgnDimension<Dim2>;
template class DgnDimension<Dim3>;

}  // namespace mbx::dgn::elements
