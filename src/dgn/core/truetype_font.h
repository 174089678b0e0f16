#pragma once

// TrueType fonts by face name.
//
// The DGN library reads no font files of the system itself: a TrueTypeFontProvider, which the host installs (over
// the system's font library), finds faces by name and hands out advances and outlines. Without a provider, or for a
// face it does not know, a text measures 0.2 of its height per character and draws nothing, which is also what a
// drawing without the face shows.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dgn/core/font.h"

namespace mbx::dgn {

/// One glyph, in units of the face's cell height (ascent plus descent), y up from the baseline.
struct TrueTypeGlyph {
  double advance = 0;
  /// Closed outlines, each already flattened into points.
  std::vector<std::vector<Point2d>> contours;
};

class TrueTypeFace {
 public:
  virtual ~TrueTypeFace() = default;
  /// Ascent as a fraction of the cell height.
  virtual double Ascent() const = 0;
  /// None when the face has no glyph for the character.
  virtual std::optional<TrueTypeGlyph> Glyph(char32_t character) = 0;
};

class TrueTypeFontProvider {
 public:
  virtual ~TrueTypeFontProvider() = default;
  /// None when no face of that name can be had.
  virtual std::shared_ptr<TrueTypeFace> OpenFace(std::string_view name) = 0;
};

/// Installs the provider for fonts created from now on (null removes it).
void DgnSetTrueTypeFontProvider(std::shared_ptr<TrueTypeFontProvider> provider);

class DgnTrueTypeFont final : public DgnFont {
 public:
  /// Names are kept to 127 characters, as the face names of the system are.
  static std::shared_ptr<DgnTrueTypeFont> Create(std::string_view name);
  DgnTrueTypeFont(std::string name, std::shared_ptr<TrueTypeFace> face);

  const std::string& GetName() const { return name_; }
  bool HasFace() const { return face_ != nullptr; }

  double TextWidth2d(DgnGeometrySink* sink, const Text2dParams& params, std::string_view text) override;
  double TextWidth3d(DgnGeometrySink* sink, const Text3dParams& params, std::string_view text) override;
  /// Outlines as closed polylines; nothing without a face.
  void Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) override;
  void Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) override;

  /// Tenths of a degree of a 2D text's rotation, as the system's text output takes it.
  static int Escapement(double rotation);

 private:
  double Width(double heightMultiplier, double height, std::string_view text) const;
  template <class Params>
  void Draw(DgnGeometrySink& sink, const Params& params, std::string_view text, bool threeD);

  std::string name_;
  std::shared_ptr<TrueTypeFace> face_;
};

}  // namespace mbx::dgn
