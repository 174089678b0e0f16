#pragma once

// What the two twins' dimension drawings share: the kind groups, the value texts, the fonts that measure them and the
// painter frame that dispatches a dimension to its group's drawing.

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "dgn/core/font.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/elements/dimension_element.h"

namespace mbx::dgn::elements::dimension_drawing {

inline constexpr double kHalfTurn = 3.141592654;
inline constexpr double kThreeQuarterTurn = 4.712388981;

enum class Group { None, Linear, Angular, Radius, Diameter, ParallelDiameter, Ordinate, CentreMark, LabelLine, Note };

/// The drawing of a kind; kind 14 is a diameter in 2D and a parallel diameter in 3D.
Group GroupOf(int kind, bool is3d);

/// "%g" of a value, without the locale.
std::string Number(double value);
/// A value followed by the one-byte degree sign of the drawing's code page.
std::string Degrees(double value);
/// The one-byte diameter sign, a space and the value.
std::string Diameter(double value);

/// The note string: the zero-terminated text in the trailing data after its header, or none.
std::optional<std::string> NoteText(const std::vector<std::uint8_t>& trailing, bool v8);

/// Measures dimension texts in font 0 of the element's document; an element outside a document measures with the
/// built-in fonts.
class TextMeasure {
 public:
  explicit TextMeasure(DgnDocument* document) : document_(document) {}
  DgnFont* Font();

 private:
  DgnDocument* document_;
  std::optional<DgnFontCache> cache_;
  DgnFontRef font_;
};

/// The frame of both dimension drawings, over the dimension and its text placement: the dimension's data, the
/// dispatch on the kind's group (with the point counts each group needs) and the text calls. `Painter` supplies each
/// group's drawing; a 2D dimension works with its matrix axes and a 3D one in its own plane, so the groups' geometry
/// stays with each painter.
template <class Painter, class Dimension, class TextParams>
class DimensionPainter {
 public:
  DimensionPainter(const Dimension& e, DgnGeometrySink& sink)
      : e_(e),
        sink_(sink),
        d_(e.GetBody().data),
        points_(e.GetBody().points),
        kind_(d_.kind),
        measure_(e.GetDocument()) {}

  void Draw() {
    auto& self = static_cast<Painter&>(*this);
    const std::size_t n = points_.size();
    switch (GroupOf(kind_, kIs3d)) {
      case Group::Linear:
        if (n > 1) self.Linear();
        break;
      case Group::Angular:
        if (n > 2) self.Angular();
        break;
      case Group::Radius:
        if (n > 2) self.Radius();
        break;
      case Group::Diameter:
        if (n > 2) self.DiameterLines();
        break;
      case Group::ParallelDiameter:
        if (n > 2) self.ParallelDiameter();
        break;
      case Group::Ordinate:
        self.Ordinate();
        break;
      case Group::CentreMark:
        if (n > 0) self.CentreMark();
        break;
      case Group::LabelLine:
        if (n > 1) self.LabelLine();
        break;
      case Group::Note:
        self.Note();
        break;
      case Group::None:
        break;
    }
  }

 protected:
  static constexpr bool kIs3d = std::is_same_v<TextParams, Text3dParams>;

  double Uor() const { return e_.GetUorPerMaster(); }
  /// The offset between stacked dimension lines.
  double Step() const { return IsNearZero(d_.stackOffset) ? 2.5 * d_.textHeight : d_.stackOffset; }
  void Text(const TextParams& p, const std::string& text) {
    sink_.SetTextColor(static_cast<std::int32_t>(d_.textColour));
    if constexpr (kIs3d) {
      sink_.Text3d(p, text, 1);
    } else {
      sink_.Text2d(p, text, 1);
    }
  }
  /// The text's width in font 0; without a font, the element's character width times the characters.
  double Measure(const TextParams& p, const std::string& text) {
    DgnFont* font = measure_.Font();
    if (font == nullptr) return d_.textWidth * static_cast<double>(text.size());
    if constexpr (kIs3d) {
      return font->TextWidth3d(&sink_, p, text);
    } else {
      return font->TextWidth2d(&sink_, p, text);
    }
  }

  const Dimension& e_;
  DgnGeometrySink& sink_;
  const DgnDimensionData& d_;
  const std::vector<DgnDimensionPoint>& points_;
  const int kind_;
  TextMeasure measure_;
};

}  // namespace mbx::dgn::elements::dimension_drawing
