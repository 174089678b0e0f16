/*
 * Reads a distance typed as text and converts it to the units of a coordinate system.
 * ParseLinearDistance leaves one of three forms: a bare number, a number with a metre factor, or
 * an angle in degrees. DistanceInUnitsOf picks its formula by that form and by whether the system
 * is geographic, going through metres when the two differ.
 */
#include "host/framework/linear_distance.h"

#include <array>
#include <utility>

#include "base/number_text.h"
#include "base/utf8.h"

namespace mbx::host::framework {
namespace {

using geometry::kMetresPerDegree;

// Metres in one unit. Parsing and the help text both read this table, so a unit added here is
// accepted and listed at once.
constexpr std::array<std::pair<std::string_view, double>, 10> kUnits{{{"Millimeters", 0.001},
                                                                      {"Centimeters", 0.01},
                                                                      {"Decimeters", 0.1},
                                                                      {"Meters", 1.0},
                                                                      {"Kilometers", 1000.0},
                                                                      {"Inches", 0.0254},
                                                                      {"Feet", 0.3048},
                                                                      {"Yards", 0.9144},
                                                                      {"Miles", 1609.344},
                                                                      {"NauticalMiles", 1852.0}}};
constexpr std::string_view kDegrees = "DecimalDegrees";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<LinearDistance> ParseLinearDistance(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const auto blank = trimmed.find(' ');
  // Without a blank the position is npos, and substr then takes the whole text as the number.
  const auto number = ParseDouble(trimmed.substr(0, blank));
  if (!number) return std::nullopt;
  LinearDistance distance{*number, std::nullopt, false};
  if (blank == std::string_view::npos) return distance;
  // Trimmed again, so several blanks before the unit do no harm.
  const std::string_view unit = Trim(trimmed.substr(blank + 1));
  if (EqualsNoCase(unit, kDegrees)) {
    distance.degrees = true;
    return distance;
  }
  for (const auto& [name, metres] : kUnits) {
    if (EqualsNoCase(unit, name)) {
      distance.metresPerUnit = metres;
      return distance;
    }
  }
  // An unknown unit rejects the whole text rather than passing as a bare number.
  return std::nullopt;
}

std::string LinearUnitNames() {
  std::string names;
  for (const auto& [name, metres] : kUnits) names += std::string(name) + ", ";
  return names + std::string(kDegrees);
}

double DistanceInUnitsOf(const LinearDistance& distance, const geometry::SpatialReference& reference) {
  // An unknown system is treated as projected, with one metre to the unit by default.
  const bool geographic = !reference.IsUnknown() && reference.IsGeographic();
  if (distance.degrees) {
    if (geographic) return distance.value;
    return distance.value * kMetresPerDegree / reference.MetresPerUnit().value_or(1.0);
  }
  // A bare number already counts in the system's units.
  if (!distance.metresPerUnit) return distance.value;
  const double metres = distance.value * *distance.metresPerUnit;
  if (geographic) return metres / kMetresPerDegree;
  // 2 Kilometers become 2000 metres, and in a system with 0.3048 metres to the unit 2000 / 0.3048,
  // about 6561.7.
  return metres / reference.MetresPerUnit().value_or(1.0);
}

}  // namespace mbx::host::framework
