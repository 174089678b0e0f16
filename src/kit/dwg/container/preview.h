#pragma once

// The small picture of a drawing that file dialogs show before the drawing is opened.

#include <cstdint>
#include <vector>

#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// The width of every preview; its height follows the drawing's shape within the bounds below.
inline constexpr int kPreviewWidth = 256;
inline constexpr int kPreviewMinHeight = 64, kPreviewMaxHeight = 192;

/// The model space's line work fitted to its extents, as an 8-bit device-independent bitmap: the information header,
/// a palette whose entries are the drawing's colour indexes (0 is the background) and the rows from the bottom up,
/// without the file header of a .bmp file. Lines, polylines with their arcs, circles, arcs, ellipses, splines, the
/// outlines of solids and faces, points, and texts as their boxes are drawn, inserts with their block's entities and
/// attributes; entities on layers that are off or frozen are not. A drawing without such line work gives a blank
/// picture of the least height.
std::vector<std::uint8_t> PreviewBitmap(const Database& db);

/// The colour index whose colour is nearest to a true colour (0xRRGGBB), by the distance of the red, green and blue;
/// 1 to 255.
std::uint8_t NearestIndex(std::uint32_t rgb);

}  // namespace mbx::kit::dwg
