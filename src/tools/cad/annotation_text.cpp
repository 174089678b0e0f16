/*
 * Completes a drawing text's record from an annotation's text element and works out where the text
 * goes. Both public steps turn points into map units through AnnotationDisplay, whose factor of 0
 * means that the scale or unit cannot be used. ReadTextElementProperties mostly fills gaps the
 * feature's fields left, while PlaceExportText sets the rotation and the text origin whatever the
 * record held.
 */
#include "tools/cad/annotation_text.h"

#include <cmath>
#include <string>

#include "base/utf8.h"
#include "host/geometry/spatial_reference.h"
#include "tools/cad/export_engine.h"

namespace mbx::tools::cad {
namespace {

using mbx::cad::CadTextProperties;
namespace gd = host::geodata;
namespace geo = host::geometry;

// 72 points to the inch of 0.0254 m: 72 / 0.0254 = 2834.6457.
constexpr double kPointsPerMetre = 2834.6457;
constexpr double kHeightPerSize = 0.72;

bool NullOrUnset(const host::Variant& value) { return value.IsNull() || value.IsEmpty(); }

const char* HorizontalWord(gd::TextHorizontalAlignment alignment) {
  switch (alignment) {
    case gd::TextHorizontalAlignment::Left:
      return "Left";
    case gd::TextHorizontalAlignment::Center:
    case gd::TextHorizontalAlignment::Full:  // a drawing text has no full justification: it is centred
      return "Center";
    case gd::TextHorizontalAlignment::Right:
      return "Right";
  }
  // Reached by a value outside the enumeration; the caller then stores the numeric code and leaves
  // the word as it was.
  return nullptr;
}

const char* VerticalWord(gd::TextVerticalAlignment alignment) {
  switch (alignment) {
    case gd::TextVerticalAlignment::Top:
      return "Top";
    case gd::TextVerticalAlignment::Center:
      return "Middle";
    case gd::TextVerticalAlignment::Baseline:
      return "Baseline";
    case gd::TextVerticalAlignment::Bottom:
      return "Bottom";
  }
  return nullptr;
}

}  // namespace

double MetresPerMapUnit(std::string_view units) {
  // Case does not matter here, and an empty or unknown unit text counts as a metre.
  const bool degrees = EqualsNoCase(units, "degrees") || EqualsNoCase(units, "decimal degrees");
  return degrees ? host::geometry::kMetresPerDegree : 1.0;
}

double AnnotationDisplay::MapUnitsPerPoint() const {
  // The test for a finite number is needed beside the comparison: NaN <= 0.0 is false, so NaN
  // would otherwise pass into the division.
  if (!std::isfinite(referenceScale) || referenceScale <= 0.0) return 0.0;
  if (!std::isfinite(metresPerUnit) || metresPerUnit <= 0.0) return 0.0;
  // At a scale of 1000 with metres as units, a point is 1000 / 2834.6457 = 0.3528 map units.
  return referenceScale / kPointsPerMetre / metresPerUnit;
}

void ReadTextElementProperties(const gd::TextElement& element, const AnnotationDisplay& display,
                               CadTextProperties& record) {
  if (element.text.empty()) return;
  record[CadTextProperties::Value] = host::Variant(element.text);
  const double unitsPerPoint = display.MapUnitsPerPoint();
  // A size of 10 at 0.3528 units per point gives a height of 10 * 0.3528 * 0.72 = 2.54. Without a
  // usable factor or size the height stays unset.
  if (NullOrUnset(record[CadTextProperties::Height]) && unitsPerPoint > 0.0 && element.size > 0.0) {
    record[CadTextProperties::Height] = host::Variant(element.size * unitsPerPoint * kHeightPerSize);
  }
  if (NullOrUnset(record[CadTextProperties::Font])) {
    record[CadTextProperties::Font] = host::Variant(element.fontName);
    // Set only together with the element's font, so a font that came from the fields keeps its own
    // flag.
    record[CadTextProperties::FaceFont] = host::Variant(true);
  }
  if (record[CadTextProperties::Memo].IsNull()) record[CadTextProperties::Memo] = host::Variant(element.text);
  // Packed as 0xRRGGBB: red 255, green 128 and blue 0 become 0xFF8000.
  record.color = (std::uint32_t{element.color.red} << 16) | (std::uint32_t{element.color.green} << 8) |
                 std::uint32_t{element.color.blue};
  // The code decides for the word as well: where the fields gave a code, Justification is not
  // touched.
  if (NullOrUnset(record[CadTextProperties::HostHorizontalAlignment])) {
    record[CadTextProperties::HostHorizontalAlignment] =
        host::Variant(static_cast<std::int32_t>(element.horizontalAlignment));
    if (const char* word = HorizontalWord(element.horizontalAlignment))
      record[CadTextProperties::Justification] = host::Variant(std::string(word));
  }
  if (NullOrUnset(record[CadTextProperties::HostVerticalAlignment])) {
    record[CadTextProperties::HostVerticalAlignment] =
        host::Variant(static_cast<std::int32_t>(element.verticalAlignment));
    if (const char* word = VerticalWord(element.verticalAlignment))
      record[CadTextProperties::VerticalAlignment] = host::Variant(std::string(word));
  }
}

std::optional<geo::Geometry> PlaceExportText(const gd::TextElement& element, const AnnotationDisplay& display,
                                             const geo::Geometry* box, CadTextProperties& record) {
  // Tested before the first write, so a refused element leaves the record as it was.
  if (!std::isfinite(element.anchor.x) || !std::isfinite(element.anchor.y)) return std::nullopt;
  const double unitsPerPoint = display.MapUnitsPerPoint();
  geo::Geometry point(geo::GeometryType::Point);
  // Offsets are in points and scaled like sizes: 5 points at 0.3528 move the text by 1.76 units.
  // With a factor of 0 they drop out and the text sits on the anchor itself.
  point.MutablePoints().push_back(geo::Point{element.anchor.x + element.xOffset * unitsPerPoint,
                                             element.anchor.y + element.yOffset * unitsPerPoint});
  record[CadTextProperties::Rotation] = host::Variant(element.angle * kDegreeFactor);
  record.secondX = element.anchor.x;
  record.secondY = element.anchor.y;
  // The anchor set above, without its offsets, stays the origin when the box is null, has no parts
  // or has an empty first part.
  if (box != nullptr && !box->Parts().empty() && !box->Parts().front().Vertices().empty()) {
    const auto& first = box->Parts().front().Vertices().front();
    record.secondX = first.x;
    record.secondY = first.y;
  }
  return point;
}

}  // namespace mbx::tools::cad
