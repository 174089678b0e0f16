/*
 * Writes a text element as JSON, reads it back, and works out the scale factors and the box
 * polygon for placing such a text on a map. The writer and the reader spell the same keys
 * separately, so a key added or renamed in one has to change in the other. Reading is all or
 * nothing: the helpers throw on a bad value, and ElementFromText turns that into an empty result.
 */
#include "host/geodata/annotation_element.h"

#include <array>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

namespace mbx::host::geodata {

namespace {

constexpr double kPointsPerMetre = 2834.6457;
constexpr double kPointsPerMetreAtScale = 0.72;

// Leaves `value` alone when the key is absent or null, which is how defaults survive. The
// serializer writes a non-finite number as null, so such a number reads back as the default.
template <class T>
void Take(const nlohmann::json& json, const char* key, T& value) {
  if (auto it = json.find(key); it != json.end() && !it->is_null()) value = it->get<T>();
}

// The current value seeds `code`, so an absent key passes the range check unchanged. The check
// precedes the cast: with `last` 3, a stored 4 throws instead of becoming an enumerator that does
// not exist.
template <class Enum>
void TakeEnum(const nlohmann::json& json, const char* key, Enum& value, int last) {
  int code = static_cast<int>(value);
  Take(json, key, code);
  if (code < 0 || code > last) throw std::out_of_range(key);
  value = static_cast<Enum>(code);
}

}  // namespace

std::string ElementToText(const TextElement& element) {
  // The text that dump() gives for an object of these members, written without building the object: the members in
  // the object's order, which is the keys' sorted order, and each value through the library's own serializer.
  std::string out;
  out.reserve(160 + element.text.size() + element.fontName.size());
  // Appends straight to `out`, between the pieces that `member` adds. Like dump(), it throws on
  // text that is not valid UTF-8.
  nlohmann::detail::serializer<nlohmann::json> serializer(nlohmann::detail::output_adapter<char>(out), ' ');
  // Opens the object before the first member; `member` then changes it to a comma.
  char separator = '{';
  auto member = [&](std::string_view key, const nlohmann::json& value) {
    out += separator;
    out += '"';
    out += key;
    out += "\":";
    serializer.dump(value, false, false, 0);
    separator = ',';
  };
  member("angle", element.angle);
  member("bold", element.bold);
  member("color", {element.color.red, element.color.green, element.color.blue});
  member("font", element.fontName);
  member("hAlign", static_cast<int>(element.horizontalAlignment));
  member("italic", element.italic);
  member("size", element.size);
  member("text", element.text);
  member("vAlign", static_cast<int>(element.verticalAlignment));
  member("x", element.anchor.x);
  member("xOffset", element.xOffset);
  member("y", element.anchor.y);
  member("yOffset", element.yOffset);
  out += '}';
  return out;
}

std::optional<TextElement> ElementFromText(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  try {
    TextElement element;
    Take(json, "text", element.text);
    Take(json, "font", element.fontName);
    Take(json, "size", element.size);
    Take(json, "bold", element.bold);
    Take(json, "italic", element.italic);
    if (auto it = json.find("color"); it != json.end()) {
      const auto rgb = it->get<std::array<std::uint8_t, 3>>();
      element.color = {rgb[0], rgb[1], rgb[2]};
    }
    TakeEnum(json, "hAlign", element.horizontalAlignment, 3);
    TakeEnum(json, "vAlign", element.verticalAlignment, 3);
    Take(json, "angle", element.angle);
    Take(json, "xOffset", element.xOffset);
    Take(json, "yOffset", element.yOffset);
    Take(json, "x", element.anchor.x);
    Take(json, "y", element.anchor.y);
    return element;
  } catch (const std::exception&) {  // a value of the wrong kind or out of range
    return std::nullopt;
  }
}

double MetresPerUnit(const geometry::SpatialReference& reference) {
  // A GeoPackage reports a class stored without a system as "Undefined geographic SRS", which has no units either.
  if (reference.IsUnknown() || reference.Name().starts_with("Undefined ")) return 1.0;
  if (reference.IsGeographic()) return geometry::kMetresPerDegree;
  return reference.MetresPerUnit().value_or(1.0);
}

// Callers must check for 0 before dividing by the result. At scale 1000 it is about 3.937, so a
// 10-point text is about 2.54 metres high on the map.
double PointsPerMetre(double referenceScale) {
  if (!std::isfinite(referenceScale) || referenceScale <= 0.0) return 0.0;
  return kPointsPerMetre / kPointsPerMetreAtScale / referenceScale;
}

// The box is laid out unturned around the anchor, then rotated. Width 10 and height 2, centred and
// top-aligned, give left -5 and bottom -2. The element's own size and offsets play no part.
geometry::Geometry TextBox(const TextElement& element, double width, double height) {
  double left = 0.0;
  switch (element.horizontalAlignment) {
    case TextHorizontalAlignment::Center:
      left = -width / 2;
      break;
    case TextHorizontalAlignment::Right:
      left = -width;
      break;
    default:
      break;
  }
  double bottom = 0.0;
  switch (element.verticalAlignment) {
    case TextVerticalAlignment::Top:
      bottom = -height;
      break;
    case TextVerticalAlignment::Center:
      bottom = -height / 2;
      break;
    default:
      break;
  }
  const double radians = element.angle * std::numbers::pi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  // Turns a point about the anchor: at 90 degrees, (10, 0) lands 10 units above it.
  auto corner = [&](double u, double v) {
    return geometry::Point{element.anchor.x + u * c - v * s, element.anchor.y + u * s + v * c};
  };
  // Clockwise: up the left side, along the top, down the right side.
  std::vector<geometry::Point> ring{corner(left, bottom), corner(left, bottom + height),
                                    corner(left + width, bottom + height), corner(left + width, bottom),
                                    corner(left, bottom)};
  return geometry::Geometry::MakePolygon({geometry::Path(std::move(ring))});
}

}  // namespace mbx::host::geodata
