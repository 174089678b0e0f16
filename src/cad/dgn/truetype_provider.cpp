/*
 * Turns the outlines of installed fonts into closed point lists and advances that a text scales by
 * its height alone. The provider finds a font file by name, opens it with FreeType and keeps the
 * result under that name; the face loads a glyph on its first request, has FreeType walk the
 * outline into straight pieces and divides them by its cell. The FreeType library starts with the
 * first font file found and is shared by the provider and its faces, so a face may outlive the
 * provider that opened it.
 */
#include "cad/dgn/truetype_provider.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "cad/font_lookup.h"

namespace mbx::cad {

namespace {

using Library = std::shared_ptr<std::remove_pointer_t<FT_Library>>;

// Curves of an outline become this many straight pieces each: glyphs are drawn at text sizes.
constexpr int kCurvePieces = 8;

/// Collects an outline as closed point lists in font units.
struct OutlinePoints {
  std::vector<std::vector<dgn::Point2d>> contours;
  // Where the next curve starts: FreeType hands the callbacks only control and end points.
  dgn::Point2d last;

  // Runs at the next MoveTo and once more after the walk, since no MoveTo follows the last
  // contour. A contour of a single point is left as it is, and Load drops it.
  void Close() {
    if (!contours.empty() && contours.back().size() > 1) contours.back().push_back(contours.back().front());
  }
  void Add(const dgn::Point2d& p) {
    contours.back().push_back(p);
    last = p;
  }
  static dgn::Point2d Of(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }
  static OutlinePoints& From(void* user) { return *static_cast<OutlinePoints*>(user); }

  static int MoveTo(const FT_Vector* to, void* user) {
    OutlinePoints& self = From(user);
    self.Close();
    self.contours.emplace_back();
    self.Add(Of(to));
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    From(user).Add(Of(to));
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlinePoints& self = From(user);
    const dgn::Point2d a = self.last, b = Of(control), c = Of(to);
    // Starts at 1 because the start point is already in the contour; at the last step s is 0, so
    // the curve ends exactly on c. For (0,0), (4,8), (8,0), step 4 has t = 0.5 and adds (4,4).
    for (int i = 1; i <= kCurvePieces; ++i) {
      const double t = static_cast<double>(i) / kCurvePieces, s = 1 - t;
      self.Add({s * s * a.x + 2 * s * t * b.x + t * t * c.x, s * s * a.y + 2 * s * t * b.y + t * t * c.y});
    }
    return 0;
  }
  static int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    OutlinePoints& self = From(user);
    // The start is copied first, as Add moves `last` with each piece.
    const dgn::Point2d a = self.last, b = Of(control1), c = Of(control2), d = Of(to);
    for (int i = 1; i <= kCurvePieces; ++i) {
      const double t = static_cast<double>(i) / kCurvePieces, s = 1 - t;
      const double wa = s * s * s, wb = 3 * s * s * t, wc = 3 * s * t * t, wd = t * t * t;
      self.Add({wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y});
    }
    return 0;
  }
};

/// One face. Glyphs are measured in units of the face's cell (its ascent plus descent as the system's text output
/// takes them: the font's Windows metrics where it has them), which is what a TrueType text's height scales.
class FreeTypeFace final : public dgn::TrueTypeFace {
 public:
  FreeTypeFace(Library library, FT_Face face) : library_(std::move(library)), face_(face) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    double ascent = face_->ascender;
    // FreeType gives the descender as negative below the baseline, the Windows metrics as a
    // positive depth.
    double descent = -static_cast<double>(face_->descender);
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    // Stays above zero whatever the font says, since everything is divided by it. Windows metrics
    // of 1500 and 500 give a cell of 2000 and an ascent of 0.75.
    cell_ = ascent + descent > 0 ? ascent + descent : (face_->units_per_EM > 0 ? face_->units_per_EM : 1);
    ascent_ = ascent / cell_;
  }
  // The body runs before the members go, so the library is still alive when the face is closed.
  ~FreeTypeFace() override { FT_Done_Face(face_); }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  double Ascent() const override { return ascent_; }

  std::optional<dgn::TrueTypeGlyph> Glyph(char32_t character) override {
    auto found = glyphs_.find(character);
    // A character without a glyph is kept as nullopt, so it is not loaded again either.
    if (found == glyphs_.end()) found = glyphs_.emplace(character, Load(character)).first;
    return found->second;
  }

 private:
  std::optional<dgn::TrueTypeGlyph> Load(char32_t character) const {
    const FT_UInt index = FT_Get_Char_Index(face_, character);
    // Index 0 is the font's missing-glyph box, which is not drawn. Unscaled loading yields font
    // units, so no size needs setting on the face.
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE) != 0) return std::nullopt;
    dgn::TrueTypeGlyph glyph;
    glyph.advance = static_cast<double>(face_->glyph->advance.x) / cell_;
    if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      OutlinePoints outline;
      const FT_Outline_Funcs walk{
          &OutlinePoints::MoveTo, &OutlinePoints::LineTo, &OutlinePoints::ConicTo, &OutlinePoints::CubicTo, 0, 0};
      if (FT_Outline_Decompose(&face_->glyph->outline, &walk, &outline) == 0) {
        outline.Close();
        for (auto& contour : outline.contours) {
          for (auto& p : contour) p = {p.x / cell_, p.y / cell_};
          if (contour.size() > 1) glyph.contours.push_back(std::move(contour));
        }
      }
    }
    // A space comes back with its advance and no contours.
    return glyph;
  }

  Library library_;  // outlives the face
  FT_Face face_;
  double cell_ = 1;
  double ascent_ = 1;
  std::unordered_map<char32_t, std::optional<dgn::TrueTypeGlyph>> glyphs_;
};

class FreeTypeProvider final : public dgn::TrueTypeFontProvider {
 public:
  std::shared_ptr<dgn::TrueTypeFace> OpenFace(std::string_view name) override {
    const std::string key(name);
    if (auto known = faces_.find(key); known != faces_.end()) return known->second;
    std::shared_ptr<dgn::TrueTypeFace> face = Open(key);
    faces_.emplace(key, face);  // a face that is not installed is not looked for again
    return face;
  }

 private:
  std::shared_ptr<dgn::TrueTypeFace> Open(const std::string& name) {
    const auto file = FindTrueTypeFontFile(kit::FontDescription{name, 0, false, false});
    if (!file || !Init()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library_.get(), file->c_str(), 0, &face) != 0) return nullptr;
    if (!FT_IS_SCALABLE(face)) {
      // No FreeTypeFace owns the handle yet, so it is closed here.
      FT_Done_Face(face);
      return nullptr;
    }
    return std::make_shared<FreeTypeFace>(library_, face);
  }
  bool Init() {
    if (library_) return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    library_ = Library(library, FT_Done_FreeType);
    return true;
  }

  Library library_;
  std::map<std::string, std::shared_ptr<dgn::TrueTypeFace>> faces_;
};

}  // namespace

std::shared_ptr<dgn::TrueTypeFontProvider> MakeTrueTypeFontProvider() { return std::make_shared<FreeTypeProvider>(); }

}  // namespace mbx::cad
