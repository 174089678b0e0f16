// The strokes of the three built-in stroke fonts, and the font data built from them.
//
// The strokes are this library's own, drawn on a 32 x 48 cell with the baseline at 0 and descenders to -12. The
// three fonts share them: "stdtext.fnt" draws them as they stand with a fixed advance and spacing, "smooth.fnt" and
// "fancy.fnt" widen them and advance by each glyph's own width. Accented letters are composed from a base letter
// and a mark. The data is laid out as a stroke-font file so that the built-in fonts and fonts read from disk go
// through one reader.

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "dgn/core/stroke_font.h"

namespace mbx::dgn {

namespace {

// One character: its code in the font's tables and its strokes as text, the pen lifting at each
// ';'. An x has to be 0 or more, since its encoded form has no sign; a y can go down to -15, which
// is stored as 0.
struct GlyphStrokes {
  int code;
  const char* strokes;  // polylines "x,y x,y ..." separated by ';'
};

// Printable ASCII.
constexpr GlyphStrokes kAscii[] = {
    {'!', "16,48 16,14;16,4 16,0"},
    {'"', "10,48 10,36;22,48 22,36"},
    {'#', "10,44 6,4;22,44 18,4;2,32 30,32;2,16 30,16"},
    {'$', "30,40 24,46 8,46 2,40 2,30 8,24 24,24 30,18 30,8 24,2 8,2 2,8;16,52 16,-4"},
    {'%', "2,0 30,48;4,48 12,48 12,38 4,38 4,48;20,10 28,10 28,0 20,0 20,10"},
    {'&', "30,0 6,30 6,42 12,48 20,48 24,42 24,36 2,16 2,6 8,0 18,0 30,14"},
    {'\'', "16,48 16,36"},
    {'(', "20,52 12,40 10,24 12,8 20,-4"},
    {')', "12,52 20,40 22,24 20,8 12,-4"},
    {'*', "16,40 16,16;6,34 26,22;6,22 26,34"},
    {'+', "16,38 16,10;2,24 30,24"},
    {',', "18,4 16,0 12,-8"},
    {'-', "4,24 28,24"},
    {'.', "16,4 16,0"},
    {'/', "2,0 30,48"},
    {'0', "8,48 24,48 30,40 30,8 24,0 8,0 2,8 2,40 8,48;4,6 28,42"},
    {'1', "8,40 16,48 16,0;8,0 24,0"},
    {'2', "2,40 8,48 24,48 30,40 30,30 2,0 30,0"},
    {'3', "2,42 8,48 24,48 30,42 30,30 24,24 12,24;24,24 30,18 30,6 24,0 8,0 2,6"},
    {'4', "24,0 24,48 2,14 30,14"},
    {'5', "30,48 4,48 2,26 20,28 30,20 30,6 24,0 8,0 2,6"},
    {'6', "28,44 22,48 10,48 2,38 2,8 8,0 24,0 30,8 30,20 24,26 8,26 2,20"},
    {'7', "2,48 30,48 12,0"},
    {'8', "8,24 2,30 2,42 8,48 24,48 30,42 30,30 24,24 8,24 2,18 2,6 8,0 24,0 30,6 30,18 24,24"},
    {'9', "30,28 24,22 8,22 2,28 2,42 8,48 24,48 30,40 30,10 22,0 10,0 4,4"},
    {':', "16,32 16,28;16,4 16,0"},
    {';', "16,32 16,28;18,4 16,0 12,-8"},
    {'<', "30,42 2,24 30,6"},
    {'=', "2,32 30,32;2,16 30,16"},
    {'>', "2,42 30,24 2,6"},
    {'?', "2,40 8,48 24,48 30,40 30,32 16,22 16,14;16,4 16,0"},
    {'@', "22,16 12,16 10,24 12,32 22,32 22,16 28,16 30,24 30,40 24,48 8,48 2,40 2,8 8,0 28,0"},
    {'A', "0,0 16,48 32,0;27,15 5,15"},
    {'B', "2,0 2,48 22,48 28,42 28,30 22,24 2,24;22,24 30,18 30,6 24,0 2,0"},
    {'C', "30,40 24,48 8,48 2,40 2,8 8,0 24,0 30,8"},
    {'D', "2,0 2,48 20,48 30,36 30,12 20,0 2,0"},
    {'E', "30,48 2,48 2,0 30,0;2,24 22,24"},
    {'F', "30,48 2,48 2,0;2,24 22,24"},
    {'G', "30,40 24,48 8,48 2,40 2,8 8,0 24,0 30,8 30,22 18,22"},
    {'H', "2,48 2,0;30,48 30,0;2,24 30,24"},
    {'I', "8,48 24,48;16,48 16,0;8,0 24,0"},
    {'J', "30,48 30,8 24,0 8,0 2,8 2,14"},
    {'K', "2,48 2,0;30,48 2,18;12,26 30,0"},
    {'L', "2,48 2,0 30,0"},
    {'M', "2,0 2,48 16,20 30,48 30,0"},
    {'N', "2,0 2,48 30,0 30,48"},
    {'O', "8,48 24,48 30,40 30,8 24,0 8,0 2,8 2,40 8,48"},
    {'P', "2,0 2,48 24,48 30,42 30,30 24,24 2,24"},
    {'Q', "8,48 24,48 30,40 30,8 24,0 8,0 2,8 2,40 8,48;18,12 30,-2"},
    {'R', "2,0 2,48 24,48 30,42 30,30 24,24 2,24;14,24 30,0"},
    {'S', "30,40 24,48 8,48 2,40 2,30 8,24 24,24 30,18 30,8 24,0 8,0 2,8"},
    {'T', "2,48 30,48;16,48 16,0"},
    {'U', "2,48 2,8 8,0 24,0 30,8 30,48"},
    {'V', "2,48 16,0 30,48"},
    {'W', "0,48 8,0 16,32 24,0 32,48"},
    {'X', "2,48 30,0;30,48 2,0"},
    {'Y', "2,48 16,24 30,48;16,24 16,0"},
    {'Z', "2,48 30,48 2,0 30,0"},
    {'[', "22,52 12,52 12,-4 22,-4"},
    {'\\', "2,48 30,0"},
    {']', "10,52 20,52 20,-4 10,-4"},
    {'^', "6,36 16,48 26,36"},
    {'_', "0,-8 32,-8"},
    {'`', "12,48 20,40"},
    {'a', "4,30 10,32 22,32 28,26 28,0;28,18 10,18 4,14 4,4 10,0 22,0 28,6"},
    {'b', "2,48 2,0;2,24 10,32 24,32 30,24 30,8 24,0 10,0 2,8"},
    {'c', "30,26 24,32 8,32 2,24 2,8 8,0 24,0 30,6"},
    {'d', "30,48 30,0;30,24 22,32 8,32 2,24 2,8 8,0 22,0 30,8"},
    {'e', "2,16 30,16 30,24 24,32 8,32 2,24 2,8 8,0 24,0 30,6"},
    {'f', "28,46 22,48 16,48 10,42 10,0;2,32 24,32"},
    {'g', "30,32 30,-6 24,-12 8,-12 4,-8;30,24 22,32 8,32 2,24 2,8 8,0 22,0 30,8"},
    {'h', "2,48 2,0;2,24 10,32 24,32 30,24 30,0"},
    {'i', "16,32 16,0;16,44 16,40"},
    {'j', "20,32 20,-6 14,-12 6,-12;20,44 20,40"},
    {'k', "4,48 4,0;28,32 4,12;12,18 28,0"},
    {'l', "12,48 16,48 16,4 20,0"},
    {'m', "2,0 2,32;2,26 8,32 12,32 16,26 16,0;16,26 22,32 26,32 30,26 30,0"},
    {'n', "2,0 2,32;2,24 10,32 24,32 30,24 30,0"},
    {'o', "8,32 24,32 30,24 30,8 24,0 8,0 2,8 2,24 8,32"},
    {'p', "2,32 2,-12;2,24 10,32 24,32 30,24 30,8 24,0 10,0 2,8"},
    {'q', "30,32 30,-12;30,24 22,32 8,32 2,24 2,8 8,0 22,0 30,8"},
    {'r', "4,0 4,32;4,20 14,30 20,32 28,32"},
    {'s', "28,28 22,32 8,32 2,28 2,20 8,16 24,16 30,12 30,4 24,0 8,0 2,4"},
    {'t', "12,44 12,6 18,0 26,0;2,32 24,32"},
    {'u', "2,32 2,8 8,0 22,0 30,8;30,32 30,0"},
    {'v', "2,32 16,0 30,32"},
    {'w', "0,32 8,0 16,24 24,0 32,32"},
    {'x', "2,32 30,0;30,32 2,0"},
    {'y', "2,32 16,0;30,32 12,-12 4,-12"},
    {'z', "2,32 30,32 2,0 30,0"},
    {'{', "22,52 16,48 16,28 10,24 16,20 16,0 22,-4"},
    {'|', "16,52 16,-4"},
    {'}', "10,52 16,48 16,28 22,24 16,20 16,0 10,-4"},
    {'~', "2,22 8,28 14,26 18,22 24,20 30,26"},
};

// Marks placed over a base letter; y counts from the top of the base (48 capitals, 32 small letters).
enum class Mark { Acute, Grave, Circumflex, Diaeresis, Ring, Tilde, Cedilla, Slash, None };

// Strokes of a mark that sits above its letter. Cedilla and Slash fall to the empty default
// because CompositeStrokes draws those two itself from fixed points.
const char* MarkStrokes(Mark mark) {
  switch (mark) {
    case Mark::Acute:
      return "14,4 22,12";
    case Mark::Grave:
      return "10,12 18,4";
    case Mark::Circumflex:
      return "8,4 16,12 24,4";
    case Mark::Diaeresis:
      return "10,8 10,4;22,8 22,4";
    case Mark::Ring:
      return "12,4 20,4 20,12 12,12 12,4";
    case Mark::Tilde:
      return "6,6 12,10 20,6 26,10";
    default:
      return "";
  }
}

// A letter with a mark. `base` has to be in kAscii, since CompositeStrokes looks its strokes up
// there and relies on finding them.
struct Composite {
  int code;
  char base;
  Mark mark;
};

// The upper half of the 8-bit set in the layout that stroke fonts index, composed where a base letter fits.
constexpr Composite kComposites[] = {
    {0x80, 'C', Mark::Cedilla},    {0x81, 'u', Mark::Diaeresis}, {0x82, 'e', Mark::Acute},
    {0x83, 'a', Mark::Circumflex}, {0x84, 'a', Mark::Diaeresis}, {0x85, 'a', Mark::Grave},
    {0x86, 'a', Mark::Ring},       {0x87, 'c', Mark::Cedilla},   {0x88, 'e', Mark::Circumflex},
    {0x89, 'e', Mark::Diaeresis},  {0x8A, 'e', Mark::Grave},     {0x8B, 'i', Mark::Diaeresis},
    {0x8C, 'i', Mark::Circumflex}, {0x8D, 'i', Mark::Grave},     {0x8E, 'A', Mark::Diaeresis},
    {0x8F, 'A', Mark::Ring},       {0x90, 'E', Mark::Acute},     {0x93, 'o', Mark::Circumflex},
    {0x94, 'o', Mark::Diaeresis},  {0x95, 'o', Mark::Grave},     {0x96, 'u', Mark::Circumflex},
    {0x97, 'u', Mark::Grave},      {0x98, 'y', Mark::Diaeresis}, {0x99, 'O', Mark::Diaeresis},
    {0x9A, 'U', Mark::Diaeresis},  {0xA0, 'a', Mark::Acute},     {0xA1, 'i', Mark::Acute},
    {0xA2, 'o', Mark::Acute},      {0xA3, 'u', Mark::Acute},     {0xA4, 'n', Mark::Tilde},
    {0xA5, 'N', Mark::Tilde},      {0xED, 'O', Mark::Slash},
};

// Symbols of their own in the same set.
constexpr GlyphStrokes kSymbols[] = {
    {0x9B, "24,40 8,40 2,32 2,16 8,8 24,8;16,48 16,0"},
    {0x9C, "28,42 22,48 14,48 8,42 8,0 28,0;2,24 20,24"},
    {0x9D, "2,48 16,24 30,48;16,24 16,0;6,20 26,20;6,10 26,10"},
    {0x9F, "28,46 22,48 18,44 14,4 10,-2 4,-2;6,26 24,26"},
    {0xA6, "8,40 22,40 22,28 8,28 8,36 22,36;6,20 26,20"},
    {0xA7, "8,40 22,40 22,24 8,24 8,40;6,16 26,16"},
    {0xA8, "30,8 24,0 8,0 2,8 2,14 16,24 16,30;16,40 16,44"},
    {0xAB, "14,36 2,24 14,12;30,36 18,24 30,12"},
    {0xAC, "2,30 30,30 30,18"},
    {0xAD, "16,48 16,44;16,32 16,0"},
    {0xAE, "14,36 2,24 14,12;30,36 18,24 30,12"},
    {0xAF, "2,36 14,24 2,12;18,36 30,24 18,12"},
    {0xE0, "30,32 20,12 14,2 8,0 2,6 2,24 8,32 14,30 22,8 30,0"},
    {0xE1, "2,-12 2,40 8,48 20,48 26,42 26,32 18,26 28,18 28,6 22,0 10,0 2,6"},
    {0xE3, "2,32 30,32;8,32 8,0;24,32 24,0"},
    {0xE4, "30,48 2,48 18,24 2,0 30,0"},
    {0xE6, "4,32 4,-12;4,8 10,0 22,0 28,8 28,32"},
    {0xEA, "4,0 10,0 4,12 4,36 10,48 22,48 28,36 28,12 22,0 28,0"},
    {0xEC, "2,24 8,30 14,24 18,18 24,14 30,20 24,26 18,22 14,18 8,14 2,18 2,24"},
    {0xF0, "2,38 30,38;2,24 30,24;2,10 30,10"},
    {0xF1, "16,40 16,16;4,28 28,28;4,4 28,4"},
    {0xF2, "4,44 28,32 4,20;4,8 28,8"},
    {0xF3, "28,44 4,32 28,20;4,8 28,8"},
    {0xF6, "16,40 16,36;2,24 30,24;16,12 16,8"},
    {0xF7, "2,30 8,34 14,32 18,28 24,26 30,30;2,16 8,20 14,18 18,14 24,12 30,16"},
    {0xF8, "12,48 20,48 24,44 24,36 20,32 12,32 8,36 8,44 12,48"},
    {0xF9, "14,26 18,26 18,22 14,22 14,26"},
    {0xFA, "15,25 17,25 17,23 15,23 15,25"},
    {0xFB, "2,22 10,14 16,0 30,48"},
    {0xFC, "6,48 6,34;6,44 10,48 18,48 22,44 22,34"},
    {0xFD, "6,44 10,48 18,48 22,44 22,40 6,30 22,30"},
    {0xFE, "6,44 10,48 18,48 22,44 22,40 18,38 22,36 22,32 18,30 10,30 6,32"},
};

// What sets one built-in font apart from another, as Build applies it. A fixedAdvance other than 0
// leaves the strokes where they stand in the cell; 0 makes the font proportional, each glyph being
// shifted to the left and measured.
struct FontStyle {
  const char* name;
  std::size_t bytes;     // size of the built data, padded
  std::int16_t spacing;  // glyph units added to every advance
  double widen;          // x scale of the shared strokes
  int fixedAdvance;      // 0: each glyph's own width plus a margin of 3
  // The space has no strokes to measure, so its advance is given here.
  int spaceAdvance;
  int extraAdvanceA;            // the capital A of the proportional fonts is set a little apart
  std::string_view upperCodes;  // which codes above 126 the font has; empty: all
  // Taken out after upperCodes has let a code in; like upperCodes, it has no effect below 127.
  std::string_view missingCodes;
};

// The order matters: BuiltInStrokeFontData pairs entry i here with built font i. With an advance
// of 32 and a spacing of 12, stdtext.fnt moves the pen 44 units per character; the other two have
// no spacing and get their gaps from the margin inside each advance.
constexpr FontStyle kStyles[] = {
    {"stdtext.fnt", 3541, 12, 1.0, 32, 32, 0, "", "\xE0\xE3\xE4\xFE"},
    {"smooth.fnt", 4306, 0, 1.3125, 0, 21, -2, "\xED\xF1\xF8", ""},
    {"fancy.fnt", 6036, 0, 1.625, 0, 24, 5, "", "\xE3\xE4\xFE"},
};

using Polyline = std::vector<std::pair<int, int>>;

// Reads the text in one pass over `i`, an index that the `number` lambda shares and moves on.
// "16,48 16,14;16,4 16,0" gives two polylines of two points each.
std::vector<Polyline> ParseStrokes(std::string_view text) {
  std::vector<Polyline> lines;
  Polyline line;
  std::size_t i = 0;
  // Reads an optional minus sign and the digits after it, and leaves `i` on the first character
  // that is not a digit. "-12,4" gives -12 and stops at the comma; without digits the result is 0.
  const auto number = [&]() {
    int sign = 1;
    if (i < text.size() && text[i] == '-') {
      sign = -1;
      ++i;
    }
    int value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) value = value * 10 + (text[i++] - '0');
    return sign * value;
  };
  while (i < text.size()) {
    if (text[i] == ';') {
      lines.push_back(std::move(line));
      // A moved-from vector is valid but its contents are unspecified, so it is cleared before the
      // next polyline goes into it.
      line.clear();
      ++i;
      continue;
    }
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    const int x = number();
    // Stepped over without a look at what it is, so every pass moves `i` forward and the loop ends
    // for any text.
    ++i;  // ','
    const int y = number();
    line.emplace_back(x, y);
  }
  // The last polyline has no ';' after it and is stored here. Empty text gives no polylines at
  // all.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Linear search, run once for each composite letter while a font is being built. Null for a
// character outside kAscii, which includes the space.
const GlyphStrokes* FindAscii(char c) {
  for (const auto& g : kAscii)
    if (g.code == c) return &g;
  return nullptr;
}

// Adds the mark to the base letter's strokes as further polylines, so that the encoder and the
// width functions see one ordinary glyph.
std::vector<Polyline> CompositeStrokes(const Composite& c) {
  auto lines = ParseStrokes(FindAscii(c.base)->strokes);
  const bool capital = std::isupper(static_cast<unsigned char>(c.base)) != 0;
  const int top = capital ? 48 : 32;
  if (c.mark == Mark::Cedilla) {
    // Hangs from the baseline, so the same points serve 'C' and 'c' whatever their height.
    lines.push_back({{16, 0}, {18, -6}, {12, -10}});
  } else if (c.mark == Mark::Slash) {
    lines.push_back({{0, -4}, {32, 52}});
  } else if (c.mark != Mark::None) {
    for (auto line : ParseStrokes(MarkStrokes(c.mark))) {
      // Lifts the mark onto the letter: the acute "14,4 22,12" becomes 14,36 22,44 over 'e' and
      // 14,52 22,60 over 'E'.
      for (auto& [x, y] : line) y += top;
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// A character parsed but not yet widened or shifted, since both of these depend on the font.
struct Glyph {
  int code;
  std::vector<Polyline> lines;
};

// Parses the three tables afresh on each call, which happens once per font.
std::vector<Glyph> AllGlyphs() {
  std::vector<Glyph> glyphs;
  for (const auto& g : kAscii) glyphs.push_back({g.code, ParseStrokes(g.strokes)});
  for (const auto& c : kComposites) glyphs.push_back({c.code, CompositeStrokes(c)});
  for (const auto& s : kSymbols) glyphs.push_back({s.code, ParseStrokes(s.strokes)});
  // Puts the glyph data in code order; the offsets would find it in any order. No code occurs
  // twice in the tables. If one did, both glyphs would be encoded and the one handled last would
  // take over the offset and the advance.
  std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  return glyphs;
}

// Tells whether the font has a glyph for the code. 0xE1 is in stdtext.fnt, whose upperCodes is
// empty and whose missingCodes does not list it; 0xE0 is listed there and left out. smooth.fnt has
// neither, because its upperCodes names just three others.
bool InStyle(const FontStyle& style, int code) {
  if (code < 127) return true;
  // The lists hold plain chars, which may be signed, so the code is converted to the same type
  // before it is compared.
  const char c = static_cast<char>(code);
  if (!style.upperCodes.empty() && style.upperCodes.find(c) == std::string_view::npos) return false;
  return style.missingCodes.find(c) == std::string_view::npos;
}

// Added to each y so that descenders fit an unsigned byte, and written to the header so that the
// reader can take it off again: y -12 is stored as 3, y 48 as 63.
constexpr std::uint8_t kBaseline = 15;

// Appends the glyph as pairs of bytes, x then y, closed by 0xFF. Both this pen and the reader's
// start at the origin, so 'A' in stdtext.fnt, which begins at 0,0, opens directly with 0x90 0x3F,
// the line to 16,48, and then 0xA0 0x0F, the line to 32,0.
void EncodeGlyph(const Glyph& glyph, double widen, int shift, std::vector<std::uint8_t>& out) {
  // A polyline that starts where the pen stands needs no move.
  std::pair<int, int> pen{0, 0};
  for (const auto& line : glyph.lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::pair<int, int> point{static_cast<int>(std::lround(line[i].first * widen)) - shift, line[i].second};
      if (i == 0 && point == pen) continue;
      // The high bit tells the reader to draw to the point instead of moving there. x has the
      // other seven bits, and 127 with the high bit set would read as the closing 0xFF; the widest
      // stroke, 32 * 1.625 = 52, stays below that.
      out.push_back(static_cast<std::uint8_t>((point.first & 0x7F) | (i > 0 ? 0x80 : 0)));
      // The limit of 127 keeps bit 7 clear, which in this byte would announce an arc. The strokes
      // here reach from y -12 to 60, stored as 3 to 75, so the clamp changes none of them.
      out.push_back(static_cast<std::uint8_t>(std::clamp(point.second + kBaseline, 0, 127)));
      pen = point;
    }
  }
  out.push_back(0xFF);
}

// The rightmost x after widening, counted from the cell's left edge and not from the glyph's own.
// It rounds as EncodeGlyph does; with another rounding the advance could differ from the drawn
// strokes by a unit.
int GlyphWidth(const Glyph& glyph, double widen) {
  int width = 0;
  for (const auto& line : glyph.lines)
    for (const auto& [x, y] : line) width = std::max(width, static_cast<int>(std::lround(x * widen)));
  return width;
}

// The leftmost x after widening. It starts from 127, the largest x that seven bits hold, so that
// any point of these glyphs replaces it.
int GlyphLeft(const Glyph& glyph, double widen) {
  int left = 127;
  for (const auto& line : glyph.lines)
    for (const auto& [x, y] : line) left = std::min(left, static_cast<int>(std::lround(x * widen)));
  return left;
}

// Proportional fonts move a narrow glyph to the left of its cell, keeping a bearing of 2 units of the strokes.
int LeftBearing(double widen) { return static_cast<int>(std::lround(2 * widen)); }

// Lays the data out as DgnFntFileFont reads it: advances at 0, offsets at 256, the header at 768,
// an empty glyph at 782, then the strokes. Each code first gets a default advance and offset,
// which the glyphs of this style then replace.
std::vector<std::uint8_t> Build(const FontStyle& style) {
  std::vector<std::uint8_t> data(768, 0);
  // Low byte first, as U16At reads it. An offset has 16 bits, so every glyph has to start below
  // 65536.
  const auto setOffset = [&](int code, std::size_t offset) {
    data[256 + 2 * code] = static_cast<std::uint8_t>(offset & 0xFF);
    data[256 + 2 * code + 1] = static_cast<std::uint8_t>(offset >> 8);
  };
  // Seven 16-bit words, of which the reader takes the first as cell height, the third as baseline
  // and the fifth as spacing.
  const std::int16_t header[7] = {48, 0, kBaseline, 0, style.spacing, 0, 0};
  for (std::int16_t v : header) {
    data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  const std::size_t empty = data.size();
  data.push_back(0xFF);
  // Entry 0 is given up to the header. The others start out at the lone 0xFF, so a code without
  // strokes, such as the space, draws nothing.
  for (int code = 0; code < 256; ++code) setOffset(code, code == 0 ? 768 : empty);
  const int margin = style.fixedAdvance == 0 ? 3 : 0;
  // Writes 0 in the proportional fonts, where a code without a glyph therefore takes no room; in
  // stdtext.fnt such a code still advances by 32.
  for (int code = 1; code < 256; ++code) data[code] = static_cast<std::uint8_t>(style.fixedAdvance);
  data[' '] = static_cast<std::uint8_t>(style.spaceAdvance);
  for (const auto& glyph : AllGlyphs()) {
    if (!InStyle(style, glyph.code)) continue;
    // Has to come before EncodeGlyph, while the end of the data is still the place where this
    // glyph will start.
    setOffset(glyph.code, data.size());
    // Brings the leftmost point to the bearing but never moves a glyph to the right. 'I' in
    // smooth.fnt starts at 8 * 1.3125, rounded to 11, and with a bearing of 3 shifts by 8; 'A'
    // starts at 0 and stays.
    const int shift =
        style.fixedAdvance == 0 ? std::max(0, GlyphLeft(glyph, style.widen) - LeftBearing(style.widen)) : 0;
    EncodeGlyph(glyph, style.widen, shift, data);
    // The right edge after the shift, plus the margin: 'I' in smooth.fnt ends at 32, so its
    // advance is 32 - 8 + 3 = 27.
    if (style.fixedAdvance == 0)
      data[glyph.code] = static_cast<std::uint8_t>(GlyphWidth(glyph, style.widen) - shift + margin);
  }
  // Has to follow the loop, which sets the advance of 'A' anew in the proportional fonts. In
  // fancy.fnt it becomes 52 + 3 + 5 = 60, in smooth.fnt 42 + 3 - 2 = 43.
  data['A'] = static_cast<std::uint8_t>(data['A'] + style.extraAdvanceA);
  // Pads but never cuts: data already longer than the style's size keeps its length. No offset
  // points into the padding.
  if (data.size() < style.bytes) data.resize(style.bytes, 0);
  return data;
}

}  // namespace

// Expects a bare file name; DgnFntFileFont::Create strips the directory first. The caller gets a
// copy of its own, which it can move into a font without touching the shared data.
std::vector<std::uint8_t> BuiltInStrokeFontData(std::string_view fileName) {
  // Built once per process: every document's font cache starts with the default font.
  static const std::array<std::vector<std::uint8_t>, 3> built = {Build(kStyles[0]), Build(kStyles[1]),
                                                                 Build(kStyles[2])};
  for (std::size_t i = 0; i < built.size(); ++i)
    if (EqualsNoCase(fileName, kStyles[i].name)) return built[i];
  // The empty result is what makes DgnFntFileFont::Create go on to read the path as a file.
  return {};
}

}  // namespace mbx::dgn
