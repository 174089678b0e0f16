/*
 * Turns a tool's keyword into the rule that decides a cell's value, comparing names without regard
 * to case. Text that a function does not recognise selects that geometry kind's default rule, so a
 * misspelt keyword raises no error here.
 */
#include "tools/raster/cell_assignment.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace mbx::tools::raster {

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
  // MOST_FREQUENT is not in the table: it reaches the fallback below just as an unknown keyword
  // does.
  for (const auto& [name, code] : kKeywords) {
    if (EqualsNoCase(keyword, name)) return code;
  }
  return CellAssignment::MostFrequent;
}

CellAssignment PolylineAssignmentFromKeyword(std::string_view keyword) {
  return EqualsNoCase(keyword, "MAXIMUM_COMBINED_LENGTH") ? CellAssignment::MaximumCombinedLength
                                                          : CellAssignment::MaximumLength;
}

CellAssignment PolygonAssignmentFromKeyword(std::string_view keyword) {
  if (EqualsNoCase(keyword, "MAXIMUM_AREA")) return CellAssignment::MaximumArea;
  if (EqualsNoCase(keyword, "MAXIMUM_COMBINED_AREA")) return CellAssignment::MaximumCombinedArea;
  return CellAssignment::CellCenter;
}

}  // namespace mbx::tools::raster
