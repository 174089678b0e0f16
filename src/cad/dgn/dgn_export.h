#pragma once
// Host geometry written as DGN elements of one model: points, lines, line strings, shapes, arcs, complex strings and
// shapes, texts and shared cells.
//
// Coordinates arrive in master units and are stored in units of resolution from the model's global origin. The
// element's dimension follows the model it goes to, never the document's flag: a 3D model may sit in a file whose
// first model is 2D.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/geometry/geometry.h"

namespace mbx::dgn {
class DgnDocument;
class DgnElement;
}  // namespace mbx::dgn

namespace mbx::cad {

/// The most vertices one line string or shape holds; longer parts become complex chains of such pieces, which is
/// the form other readers of design files accept.
inline constexpr std::size_t kDgnMaxVertices = 5000;

/// The height of a text whose record gives none, in master units.
inline constexpr double kDgnDefaultTextHeight = 8.0;

struct DgnTextPlacement {
  double height = kDgnDefaultTextHeight;  // master units; 0 or less gives the default
  double rotation = 0;                    // radians, counter-clockwise
  double widthFactor = 1;                 // the characters' width over their height
  std::uint32_t font = 0;
  std::uint16_t justification = 2;  // the DGN code; 2 puts the origin at the point
  /// Where the justification point goes, when it is not the text's point.
  std::optional<host::geometry::Point> justificationPoint;
};

/// The DGN justification code of a horizontal ("Left", "Center", "Right") and a vertical ("Top", "Middle", "Bottom",
/// "Baseline") alignment, the inverse of what the import reads. Unknown texts count as "Left" and "Bottom", so a
/// text without alignments gets 2, the code of new texts.
std::uint16_t DgnJustificationCode(std::string_view horizontal, std::string_view vertical);

/// The elements made for the geometry, headers before their components. A part of a single vertex is a point: a
/// line whose two ends coincide, the form in which design files keep points. Every other part is one complex string
/// (a ring one complex shape), straight ones too, whose components are its straight runs as line strings of at
/// most kDgnMaxVertices vertices, its arcs, and its Bézier segments as curve elements.
std::vector<dgn::DgnElement*> WriteDgnGeometry(dgn::DgnDocument& document, std::uint32_t model,
                                               const host::geometry::Geometry& g);
/// The element kinds that an entity type asks a geometry to be written as.
enum class DgnLineworkForm {
  Lines,        // one line per segment; points as zero-length lines
  LineStrings,  // one line string per part
  Shapes,       // one shape per part
  Chains,       // one complex chain per part (WriteDgnGeometry)
  Arcs,         // one arc per arc segment, a line per straight one
  Ellipses,     // one whole ellipse per arc segment
  Curves,       // one curve element per part
};

/// The elements made for the geometry in the given form, headers before their components; empty when the form
/// does not take the geometry's type. Bézier segments are written as curve elements wherever a part keeps its
/// curves (chains and arcs); a part that would exceed kDgnMaxVertices as one element becomes a chain instead. A part
/// without arcs given the ellipse form is the ellipse its points lie on, and makes nothing when they lie on none.
std::vector<dgn::DgnElement*> WriteDgnLinework(dgn::DgnDocument& document, std::uint32_t model,
                                               const host::geometry::Geometry& g, DgnLineworkForm form);

/// A text at the point, its characters in the drawing's code page or, when one is outside it, in UTF-16; a text
/// of several lines is a text node with one text per line, the node before its texts. Nothing when the point or
/// the text is missing.
std::vector<dgn::DgnElement*> WriteDgnText(dgn::DgnDocument& document, std::uint32_t model,
                                           const host::geometry::Point& at, std::string_view text,
                                           const DgnTextPlacement& placement);

/// An instance of the shared cell `name` at the point, turned by `angle` (radians) about Z. A name the drawing has
/// no definition of gets the placeholder symbol (a half circle and a diagonal of one master unit) as its definition,
/// and its first instance is placed like every later one. Null without a name or a point.
dgn::DgnElement* WriteDgnSharedCell(dgn::DgnDocument& document, std::uint32_t model, const host::geometry::Point& at,
                                    std::string_view name, double angle);

}  // namespace mbx::cad
