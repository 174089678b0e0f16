#include "tools/raster/cell_assignment.h"

#include <array>
#include <utility>

namespace mbx::tools::raster {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

CellAssignment PointAssignmentFromKeyword(std::string_view keyword) {
  static constexpr std::array<std::pair<std::string_view, CellAssignment>, 7> kKeywords{{
      {"SUM", CellAssignment::Sum},
      {"MEAN", CellAssignment::Mean},
      {"STANDARD_DEVIATION", CellAssignment::StandardDeviation},
      {"MAXIMUM", CellAssignment::Maximum},
      {"MINIMUM", CellAssignment::Minimum},
      {"RANGE", CellAssignment::Range},
      {"COUNT", CellAssignment::Count},
  }};
  for (const auto& [name, code] : kKeywords) {
    if (EqualsIgnoringCase(keyword, name)) return code;
  }
  return CellAssignment::MostFrequent;
}

CellAssignment PolylineAssignmentFromKeyword(std::string_view keyword) {
  return EqualsIgnoringCase(keyword, "MAXIMUM_COMBINED_LENGTH") ? CellAssignment::MaximumCombinedLength
                                                                : CellAssignment::MaximumLength;
}

CellAssignment PolygonAssignmentFromKeyword(std::string_view keyword) {
  if (EqualsIgnoringCase(keyword, "MAXIMUM_AREA")) return CellAssignment::MaximumArea;
  if (EqualsIgnoringCase(keyword, "MAXIMUM_COMBINED_AREA")) return CellAssignment::MaximumCombinedArea;
  return CellAssignment::CellCenter;
}

}  // namespace mbx::tools::raster
