#include "dgn/core/stroke_font.h"

#include <fstream>
#include <iterator>

#include "dgn/core/geometry_sink.h"
#include "dgn/core/helpers_path.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/transform_stack.h"

namespace mbx::dgn {

namespace {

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
  std::ifstream in{std::string(path), std::ios::binary};
  if (!in) return {};
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::uint8_t MapStrokeFontCode(std::uint8_t code) {
  switch (code) {
    case 0xB1:
      return 0xF1;
    case 0xD8:
      return 0xED;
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
  cellHeight_ = I16At(data_, header);
  baseline_ = I16At(data_, header + 4);
  spacing_ = I16At(data_, header + 8);
  if (cellHeight_ == 0) cellHeight_ = 1;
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

double DgnFntFileFont::Width(double lengthMultiplier, double heightMultiplier, double height,
                             std::string_view text) const {
  if (heightMultiplier == 0) return 0;
  const double scaleY = height / cellHeight_;
  const double scaleX = lengthMultiplier / heightMultiplier * scaleY;
  double units = 0;
  for (char c : FontCharacters(text)) units += Advance(static_cast<std::uint8_t>(c)) + spacing_;
  return units * scaleX;
}

double DgnFntFileFont::TextWidth2d(DgnGeometrySink*, const Text2dParams& params, std::string_view text) {
  return Width(params.lengthMultiplier, params.heightMultiplier, params.height, text);
}

double DgnFntFileFont::TextWidth3d(DgnGeometrySink*, const Text3dParams& params, std::string_view text) {
  return Width(params.lengthMultiplier, params.heightMultiplier, params.height, text);
}

void DgnFntFileFont::SetScales(double lengthMultiplier, double heightMultiplier, double height) {
  scaleY_ = height / cellHeight_;
  scaleX_ = heightMultiplier == 0 ? 0 : lengthMultiplier / heightMultiplier * scaleY_;
}

template <class Params>
void DgnFntFileFont::Draw(DgnGeometrySink& sink, const Params& params, std::string_view text, bool threeD) {
  TransformStack& stack = sink.GetTransformStack();
  sink_ = &sink;
  threeD_ = threeD;
  SetScales(params.lengthMultiplier, params.heightMultiplier, params.height);
  const double h = params.height;
  const double w = Width(params.lengthMultiplier, params.heightMultiplier, h, text);
  pen_ = {0, 0};
  Point2d offset = JustifyOffset(w, h, params.originGridPoint, 0);
  BeginLayout(params.textStyle, h);
  if (IsVertical()) offset = {0, -h};
  stack.Push();
  if constexpr (std::is_same_v<Params, Text2dParams>) {
    stack.TranslatePre(params.origin.x, params.origin.y, 0);
    stack.RotateZPre(params.rotation);
  } else {
    stack.TranslatePre(params.origin.x, params.origin.y, params.origin.z);
    stack.PreMultiply(QuaternionToMatrix(params.orientation));
  }
  stack.TranslatePre(offset.x, offset.y, 0);
  for (char c : FontCharacters(text)) DrawGlyph(static_cast<std::uint8_t>(c));
  stack.Pop();
  sink_ = nullptr;
}

void DgnFntFileFont::Draw2d(DgnGeometrySink& sink, const Text2dParams& params, std::string_view text) {
  Draw(sink, params, text, false);
}

void DgnFntFileFont::Draw3d(DgnGeometrySink& sink, const Text3dParams& params, std::string_view text) {
  Draw(sink, params, text, true);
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
  while (sink_ != nullptr && at + 1 < data_.size() && data_[at] != 0xFF) {
    const std::uint8_t b0 = data_[at];
    const std::uint8_t b1 = data_[at + 1];
    at += 2;
    const Point2d point{pen_.x + (b0 & 0x7F) * scaleX_, pen_.y + ((b1 & 0x7F) - baseline_) * scaleY_};
    if ((b1 & 0x80) != 0) {
      if (at + 3 > data_.size()) break;
      const double radius = data_[at] * scaleX_;
      const double start = data_[at + 1] * kArcUnit;
      double sweep = data_[at + 2] * kArcUnit - start;
      at += 3;
      if (sweep <= 0) sweep += kFullTurn;
      Arc2dParams arc{start, sweep, radius, radius, 0, point};
      if (threeD_) {
        sink_->Arc3d({arc.start, arc.sweep, radius, radius, Quaternion{}, {point.x, point.y, 0}});
      } else {
        sink_->Arc2d(arc);
      }
      continue;
    }
    if ((b0 & 0x80) != 0) {
      if (threeD_) {
        sink_->Line3d({{previous.x, previous.y, 0}, {point.x, point.y, 0}});
      } else {
        sink_->Line2d({previous, point});
      }
    }
    previous = point;
  }
  if (IsVertical()) {
    pen_.x -= centring * scaleX_;
    pen_.y -= VerticalStep();
  } else {
    pen_.x += (Advance(code) + spacing_) * scaleX_;
  }
}

}  // namespace mbx::dgn
