#pragma once

// Shape fonts (.shx): each character is a small program of pen moves, vectors and arcs.
//
// Every program is bounded by its own definition, subshape calls nest at most kMaxSubshapeDepth deep, one character
// runs at most kMaxCommands commands in all, and the point stack holds 32 points: a file that calls its shapes in a
// cycle, or fans out into many calls at each level, draws what it can and stops, where following its program
// literally would recurse without end or for longer than any drawing is worth.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "dgn/core/glyph_font.h"

namespace mbx::dgn {

class DgnShxFont final : public DgnGlyphFont {
 public:
  static constexpr int kMaxSubshapeDepth = 16;
  static constexpr long kMaxCommands = 100000;

  /// Null when the file cannot be read or is not a shape file of kind S or U.
  static std::shared_ptr<DgnShxFont> Create(std::string_view path);
  static std::shared_ptr<DgnShxFont> FromBytes(std::vector<std::uint8_t> bytes);

  int Above() const { return above_; }
  int Advance(std::uint8_t code) const { return advances_[code]; }
  bool HasCharacter(std::uint8_t code) const { return !programs_[code].empty(); }

  /// Runs the program of `code` from the origin (drawing into `sink` when given) and returns the pen's advance.
  double StrokeGlyph(std::uint8_t code, DgnGeometrySink* sink = nullptr, double scaleX = 1, double scaleY = 1);
  /// Runs the program of `code` at the pen of the text being drawn.
  void DrawGlyph(std::uint8_t code) override;

  explicit DgnShxFont(std::vector<std::uint8_t> bytes);

 private:
  bool Load();
  void Measure();
  double RunGlyph(std::uint8_t code, int depth);
  void StrokeArc(double start, double sweep, double radius);
  void EmitLine(const Point2d& a, const Point2d& b);
  int AdvanceUnits(std::uint8_t code) const override { return advances_[code]; }

  std::vector<std::uint8_t> bytes_;
  int above_ = 1;
  int below_ = 0;
  int modes_ = 0;
  std::array<std::span<const std::uint8_t>, 256> programs_{};
  std::array<int, 256> advances_{};

  // Drawing state; the pen, the scales and the sink are the glyph base's.
  Point2d current_;
  double halfX_ = 0.5;
  double halfY_ = 0.5;
  bool penDown_ = true;
  long budget_ = kMaxCommands;
};

}  // namespace mbx::dgn
