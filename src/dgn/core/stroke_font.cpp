/*
 * Decodes stroke-font data and draws its characters one at a time at the pen. FromData makes sure
 * that the tables and the header fit before it makes a font, a test the constructor leaves to it.
 * DrawGlyph then maps the character code, turns the glyph's bytes into lines and arcs for the sink
 * and moves the pen on, so that successive calls set a row or a column of text.
 */
#include "dgn/core/stroke_font.h"

#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/file_access.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_path.h"
#include "dgn/core/helpers_text.h"

namespace mbx::dgn {

namespace {

// 256 one-byte advances, then 256 two-byte offsets: 256 + 512. Offset entry 0 locates the header,
// not a glyph.
constexpr std::size_t kTables = 768;
constexpr double kArcUnit = 0.02454369260546875;  // a full turn / 256

std::uint16_t U16At(std::span<const std::uint8_t> data, std::size_t offset) {
  if (offset + 2 > data.size()) return 0;
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::int16_t I16At(std::span<const std::uint8_t> data, std::size_t offset) {
  return static_cast<std::int16_t>(U16At(data, offset));
}

std::vector<std::uint8_t> ReadWholeFile(std::string_view path) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t length = 0;
  if (!DgnReadWholeFile(std::string(path), bytes, length)) return {};
  bytes.resize(length);  // without the terminator
  return bytes;
}

}  // namespace

std::uint8_t MapStrokeFontCode(std::uint8_t code) {
  switch (code) {
    case 0xB1:
      return 0xF1;
    case 0xD8:
    case 0xF8:
      return 0xED;
    case 0xB2:
      return 0xFD;
    case 0xB3:
      return 0xFE;
    case 0xB0:
      return 0xF8;
    default:
      return code;
  }
}

DgnFntFileFont::DgnFntFileFont(std::vector<std::uint8_t> data) : data_(std::move(data)) {
  const std::size_t header = U16At(data_, 256);
  SetCellHeight(I16At(data_, header));
  baseline_ = I16At(data_, header + 4);
  spacing_ = I16At(data_, header + 8);
}

std::shared_ptr<DgnFntFileFont> DgnFntFileFont::FromData(std::vector<std::uint8_t> data) {
  if (data.size() < kTables) return nullptr;
  const std::size_t header = U16At(data, 256);
  if (header + 14 > data.size()) return nullptr;
  return std::make_shared<DgnFntFileFont>(std::move(data));
}

std::shared_ptr<DgnFntFileFont> DgnFntFileFont::Create(std::string_view path) {
  auto data = BuiltInStrokeFontData(GetFileNamePart(path));
  if (data.empty()) data = ReadWholeFile(path);
  if (data.empty()) return nullptr;
  return FromData(std::move(data));
}

void DgnFntFileFont::DrawGlyph(std::uint8_t character) {
  const std::uint8_t code = MapStrokeFontCode(character);
  int centring = 0;
  if (IsVertical()) {
    centring = (Advance('X') - Advance(code) + spacing_) / 2;
    pen_.x += centring * scaleX_;
  }
  Point2d previous = pen_;
  std::size_t at = U16At(data_, 256 + 2 * std::size_t{code});
  // Without a sink nothing is decoded and only the pen moves.
  while (sink_ != nullptr && at + 1 < data_.size() && data_[at] != 0xFF) {
    const std::uint8_t b0 = data_[at];
    const std::uint8_t b1 = data_[at + 1];
    at += 2;
    const Point2d point = AtPen(b0 & 0x7F, (b1 & 0x7F) - baseline_);
    // Bit 7 of the second byte marks an arc, with three more bytes for radius, start and end.
    // `previous` stays as it was, so a line after the arc starts from the point before it.
    if ((b1 & 0x80) != 0) {
      if (at + 3 > data_.size()) break;
      const double radius = data_[at] * scaleX_;
      const double start = data_[at + 1] * kArcUnit;
      double sweep = data_[at + 2] * kArcUnit - start;
      at += 3;
      // Start 192 and end 64 give -128 units, wrapped to 128: half a turn.
      if (sweep <= 0) sweep += kFullTurn;
      SendArc({start, sweep, radius, radius, 0, point});
      continue;
    }
    if ((b0 & 0x80) != 0) SendLine(previous, point);
    previous = point;
  }
  if (IsVertical()) {
    // The centring belongs to this glyph alone.
    pen_.x -= centring * scaleX_;
    pen_.y -= VerticalStep();
  } else {
    pen_.x += (Advance(code) + spacing_) * scaleX_;
  }
}

}  // namespace mbx::dgn
