/*
 * Keeps a small colour bitmap that can be copied or stretched onto another, and draws an indexed
 * mesh into a geometry sink. Pixel access goes through one offset calculation that also does the
 * bounds check, so clipping falls out of it. The mesh walks its index list once per drawing and
 * resolves each number to a point, dropping those that cannot be resolved.
 */
#include "dgn/core/bitmap.h"

#include <cmath>
#include <cstdlib>

namespace mbx::dgn {

std::size_t DibBitmap::StrideFor(int width) {
  // Rounds three bytes per pixel up to a multiple of 4: width 5 needs 15 bytes and gets 16, width
  // 4 needs 12 and gets 12.
  return width <= 0 ? 0 : 4 * ((3 * static_cast<std::size_t>(width) + 3) / 4);
}

// One non-positive dimension empties both. The stride and buffer are computed from members set
// before them, so the declaration order in the class matters.
DibBitmap::DibBitmap(int width, int height)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      stride_(StrideFor(width_)),
      bits_(stride_ * static_cast<std::size_t>(height_), 0) {}

std::optional<std::size_t> DibBitmap::PixelOffset(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return std::nullopt;
  // The top row lies last in memory: with height 10, y = 0 is stored row 9.
  return static_cast<std::size_t>(height_ - 1 - y) * stride_ + 3 * static_cast<std::size_t>(x);
}

void DibBitmap::SetPixel(int x, int y, std::uint32_t color) {
  const auto offset = PixelOffset(x, y);
  if (!offset) return;
  bits_[*offset] = static_cast<std::uint8_t>((color >> 16) & 0xFF);
  bits_[*offset + 1] = static_cast<std::uint8_t>((color >> 8) & 0xFF);
  bits_[*offset + 2] = static_cast<std::uint8_t>(color & 0xFF);
}

std::uint32_t DibBitmap::GetPixel(int x, int y) const {
  const auto offset = PixelOffset(x, y);
  if (!offset) return 0;
  return static_cast<std::uint32_t>(bits_[*offset]) << 16 | static_cast<std::uint32_t>(bits_[*offset + 1]) << 8 |
         bits_[*offset + 2];
}

void DibBitmap::DrawTo(DibBitmap& device, int x, int y) const { StretchTo(device, x, y, width_, height_); }

void DibBitmap::StretchTo(DibBitmap& device, int x, int y, int width, int height) const {
  if (width_ == 0 || width == 0 || height == 0) return;
  // A negative extent walks backwards from the pixel before the start: start 10 with extent -3
  // visits 9, 8, 7, which mirrors the image.
  const auto along = [](int start, int extent, int i) { return extent > 0 ? start + i : start - 1 - i; };
  const int columns = std::abs(width);
  const int rows = std::abs(height);
  for (int j = 0; j < rows; ++j) {
    const int dy = along(y, height, j);
    if (dy < 0 || dy >= device.height_) continue;
    // The source pixel whose span holds the centre of the target pixel.
    const int sy =
        static_cast<int>((2 * static_cast<std::int64_t>(j) + 1) * height_ / (2 * static_cast<std::int64_t>(rows)));
    for (int i = 0; i < columns; ++i) {
      const int dx = along(x, width, i);
      const auto target = device.PixelOffset(dx, dy);
      if (!target) continue;
      const int sx =
          static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * width_ / (2 * static_cast<std::int64_t>(columns)));
      // The dereference needs no check: 2i + 1 is below 2 * columns, so sx stays below width_, and
      // sy likewise below height_. Four source pixels over two targets pick 1 and 3.
      const std::size_t source = *PixelOffset(sx, sy);
      for (std::size_t b = 0; b < 3; ++b) device.bits_[*target + b] = bits_[source + b];
    }
  }
}

DgnObjectPair::DgnObjectPair(std::int32_t kind, std::vector<std::int32_t> indices, std::vector<double> vertices)
    : kind_(kind), indices_(std::move(indices)), vertices_(std::move(vertices)) {}

std::optional<Point3d> DgnObjectPair::Vertex(std::int32_t index) const {
  // The sign only marks a hidden edge, so it is dropped here. Widening first keeps the smallest
  // 32-bit value from overflowing. Index 2 reads doubles 3 to 5.
  const std::size_t v = static_cast<std::size_t>(std::abs(static_cast<std::int64_t>(index)));
  if (v == 0 || 3 * v > vertices_.size()) return std::nullopt;
  const std::size_t at = 3 * (v - 1);
  const Point3d p{vertices_[at], vertices_[at + 1], vertices_[at + 2]};
  // A vertex that is no number is no vertex: what uses it is not drawn rather than drawn through nowhere.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return std::nullopt;
  return p;
}

void DgnObjectPair::Draw(DgnGeometrySink& sink, std::int32_t mode) const {
  if (mode == 0) {
    std::vector<Point3d> face;
    for (std::int32_t index : indices_) {
      if (index != 0) {
        if (const auto p = Vertex(index)) face.push_back(*p);
        continue;
      }
      // The sink receives whatever was gathered, which may be fewer than three points or none when
      // vertices were skipped.
      sink.Polygon3d(face);
      face.clear();
    }
    return;  // points after the last 0 form no face
  }
  if (indices_.empty()) return;
  const auto line = [&](std::int32_t from, std::int32_t to) {
    const auto a = Vertex(from);
    const auto b = Vertex(to);
    if (a && b) sink.Line3d({*a, *b});
  };
  // The sign of the previous index decides whether the edge leaving it is drawn. For 1, -2, 3, 0
  // the edge 1-2 is drawn, 2-3 is hidden, and the 0 draws the closing edge 3-1. Without a final 0
  // the last face keeps its edges but is not closed.
  std::int32_t first = indices_[0];
  std::int32_t previous = first;
  for (std::size_t i = 1; i < indices_.size(); ++i) {
    const std::int32_t n = indices_[i];
    if (n == 0) {
      if (previous > 0) line(first, previous);
      if (i + 1 < indices_.size()) {
        // The index after a 0 opens the next face and is consumed here, so no line joins two
        // faces.
        first = previous = indices_[++i];
      }
      continue;
    }
    if (previous > 0) line(previous, n);
    previous = n;
  }
}

}  // namespace mbx::dgn
