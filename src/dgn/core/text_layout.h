#pragma once

// The parameter blocks of text elements and the justification grid that every font places text on.
//
// The grid's middle row lies at 0.4 of the text height, not at half of it: stored justification points were
// computed that way, and moving the row would shift every centred text that is read and written again.

#include <cstdint>

#include "dgn/core/rotation.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

class DgnTextStyleLinkage;

/// The block a 2D text element keeps, hands to sinks and lets fonts measure. Sizes are in units of resolution.
struct Text2dParams {
  std::uint32_t fontNumber = 0;
  std::uint16_t justification = 2;
  /// Bytes of the record's text block (marker words and characters); for a V7 text the character count.
  std::uint16_t byteCount = 0;
  double lengthMultiplier = 833333.3333333333;
  double heightMultiplier = 833333.3333333333;
  double length = 0;
  double height = 5000.0;
  double rotation = 0;
  Point2d origin;
  std::uint16_t dataFieldCount = 0;
  /// The grid point at which the origin stands; 0 (lower left on the baseline) for texts read from files.
  std::uint16_t originGridPoint = 0;
  /// The element's text-style linkage, owned by its linkage list; null when there is none.
  const DgnTextStyleLinkage* textStyle = nullptr;
};

struct Text3dParams {
  std::uint32_t fontNumber = 0;
  std::uint16_t justification = 2;
  std::uint16_t byteCount = 0;
  double lengthMultiplier = 833333.3333333333;
  double heightMultiplier = 833333.3333333333;
  double length = 0;
  double height = 5000.0;
  Quaternion orientation;
  Point3d origin;
  std::uint16_t dataFieldCount = 0;
  std::uint16_t originGridPoint = 0;
  const DgnTextStyleLinkage* textStyle = nullptr;
};

/// Number of grid points: 0-8 the box (bottom row first), 9-20 the margins around it.
inline constexpr int kGridPointCount = 21;

/// Grid point `index` of a box of width w and height h, relative to the lower-left corner on the baseline. An index
/// outside the grid counts as 0.
Point2d GridPosition(int index, double w, double h);
/// The grid point of a DGN justification code; codes without a point of their own give 0.
int JustificationToGridIndex(int code);
/// True when the block's text-style linkage stacks the characters downwards.
bool IsVerticalText(const DgnTextStyleLinkage* style);

}  // namespace mbx::dgn
