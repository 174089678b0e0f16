#pragma once

// The text element of an annotation feature: what is written, in which font, size and colour, and where.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/envelope.h"
#include "host/geometry/geometry.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::geodata {

enum class TextHorizontalAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2, Full = 3 };
enum class TextVerticalAlignment : std::uint8_t { Top = 0, Center = 1, Baseline = 2, Bottom = 3 };

struct TextColor {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const TextColor&, const TextColor&) = default;
};

/// One annotation's text and how it is drawn. The size is in points at the class's reference scale, the angle in
/// degrees counter-clockwise from east, the anchor in map units; the offsets move the text from its anchor in points.
/// A value type: the CAD export, coverage building and the importers all read and write it through the same text
/// form, so an element written by one reads back unchanged in the others.
struct TextElement {
  std::string text;
  std::string fontName = "Arial";
  double size = 10.0;  ///< points
  bool bold = false;
  bool italic = false;
  TextColor color;
  TextHorizontalAlignment horizontalAlignment = TextHorizontalAlignment::Left;
  TextVerticalAlignment verticalAlignment = TextVerticalAlignment::Baseline;
  double angle = 0.0;  ///< degrees
  double xOffset = 0.0;
  double yOffset = 0.0;
  WKSPoint anchor{};  ///< where the alignment point lies, in map units

  friend bool operator==(const TextElement&, const TextElement&) = default;
};

/// The element as compact JSON text; numbers locale-free and exact.
std::string ElementToText(const TextElement& element);
/// The element from its text form; nothing when the text is not one. Fields it lacks keep their defaults.
std::optional<TextElement> ElementFromText(std::string_view text);

/// Points per map unit at a reference scale, for map units in metres: 1 / scale × 2834.6457 / 0.72.
/// 0 when the scale is not a positive finite number.
double PointsPerMetre(double referenceScale);

/// Metres per unit of a coordinate system: 1 when it is unknown (or has no unit PROJ can name), `kMetresPerDegree`
/// for a degree, its linear unit otherwise.
double MetresPerUnit(const geometry::SpatialReference& reference);

/// The box the text covers on the map: `width` and `height` (map units) laid out from the anchor by the alignment and
/// turned by the angle. A clockwise ring of four corners, closed.
geometry::Geometry TextBox(const TextElement& element, double width, double height);

}  // namespace mbx::host::geodata
