#pragma once

// TrueType faces for the texts of DGN drawings, from the fonts installed on the system.

#include <memory>

#include "dgn/core/truetype_font.h"

namespace mbx::cad {

/// Finds a face by its family name through fontconfig (an installed family of that name only, never a substitute,
/// and never a path) and reads its glyphs with FreeType. Faces and glyphs are kept once read.
std::shared_ptr<dgn::TrueTypeFontProvider> MakeTrueTypeFontProvider();

}  // namespace mbx::cad
