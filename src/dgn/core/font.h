#pragma once

// Fonts by number, and the layout every font kind shares.
//
// A document asks its DgnFontCache for a font by number; whatever cannot be resolved gives the default font, so a
// text can always be measured. The cache keeps every font it made until it is destroyed; callers share them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dgn/core/text_layout.h"

namespace mbx::dgn {

class DgnGeometrySink;

/// The abstract font. Kinds supply width and drawing; the box and justification operations are built on them.
class DgnFont {
 public:
  virtual ~DgnFont() = default;
  DgnFont(const DgnFont&) = delete;
  DgnFont& operator=(const DgnFont&) = delete;

  std::uint32_t GetNumber() const { return number_; }
  void SetNumber(std::uint32_t number) { number_ = number; }

  /// Width in model units of `text` (as the element stores it, prefix included); 0 for a zero height multiplier.
  /// `sink` may be null.
  virtual double TextWidth2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) = 0;
  virtual double TextWidth3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) = 0;
  /// Strokes the glyphs into the sink.
  virtual void Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) = 0;
  virtual void Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) = 0;

  /// P(to) - P(from) on a box of width w and height h.
  static Point2d JustifyOffset(double w, double h, int from, int to);
  /// origin + R (P(to) - P(j)), j the origin's grid point (6 for a vertical text).
  Point2d GridPoint2d(const Text2dParams& params, double w, double h, int to) const;
  Point3d GridPoint3d(const Text3dParams& params, double w, double h, const Matrix4& rotation, int to) const;

  std::array<Point2d, 2> Baseline2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text);
  /// Lower left, lower right, upper right, upper left.
  std::array<Point2d, 4> Box2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text);
  std::array<Point2d, 4> OuterBox2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text);
  std::array<Point3d, 2> Baseline3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text);
  std::array<Point3d, 4> Box3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text);
  std::array<Point3d, 4> OuterBox3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text);

  /// The justification point of the block's justification code (the vertical flag plays no part).
  Point2d JustPoint2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text);
  void SetOriginFromJustPoint2d(DgnGeometrySink* sink, Text2dParams& params, std::string_view text,
                                const Point2d& point);
  Point3d JustPoint3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text);
  void SetOriginFromJustPoint3d(DgnGeometrySink* sink, Text3dParams& params, std::string_view text,
                                const Point3d& point);

  bool IsVertical() const { return vertical_; }
  double VerticalStep() const { return verticalStep_; }

 protected:
  DgnFont() = default;
  /// Sets the vertical flag and step for a text of height h.
  void BeginLayout(const DgnTextStyleLinkage* style, double h);

 private:
  template <class Params, std::size_t N>
  std::array<Point2d, N> BoxCorners2d(DgnGeometrySink* sink, const Params& params, std::string_view text,
                                      const std::array<int, N>& corners);
  template <std::size_t N>
  std::array<Point3d, N> BoxCorners3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text,
                                      const std::array<int, N>& corners);

  std::uint32_t number_ = 0;
  double verticalStep_ = 0;
  bool vertical_ = false;
};

using DgnFontRef = std::shared_ptr<DgnFont>;

/// Where a sink finds the fonts of the document it draws (the document's font cache).
class DgnFontSource {
 public:
  virtual ~DgnFontSource() = default;
  /// A font for every number: the default font when the number cannot be resolved (null only when even that
  /// could not be built).
  virtual DgnFontRef GetFont(std::uint32_t number) = 0;
};

/// The document's names for font numbers from 512: its own font table first, then the library's.
class DgnFontNameSource {
 public:
  virtual ~DgnFontNameSource() = default;
  virtual std::optional<std::string> GetFontName(std::uint32_t number) const = 0;
};

/// A document's fonts: 20 slots, slot 0 the built-in default font "smooth.fnt".
class DgnFontCache final : public DgnFontSource {
 public:
  static constexpr std::size_t kSlots = 20;
  /// `names` (the document) must outlive the cache; it may be null.
  explicit DgnFontCache(const DgnFontNameSource* names);

  DgnFontRef GetFont(std::uint32_t number) override;

 private:
  DgnFontRef Load(std::uint32_t number) const;

  const DgnFontNameSource* names_;
  std::array<DgnFontRef, kSlots> slots_;
};

/// The path of a shape font in the font directory, or none when `name` is not a bare file name (a name from a
/// drawing must never reach another folder) or the path would be too long.
std::optional<std::string> ShapeFontPath(std::string_view name);

// Library-wide font state; set it before documents are opened.
/// Part of starting the library; nothing can fail here.
inline bool DgnFontsInit() { return true; }
void DgnSetFontDirectory(std::string_view path);
const std::string& DgnFontDirectory();
void DgnDisableTrueTypeFonts();
bool DgnTrueTypeFontsEnabled();
/// Resets the directory and the TrueType switch and frees the font table (library shutdown).
void DgnResetFontState();

}  // namespace mbx::dgn
