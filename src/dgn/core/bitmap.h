#pragma once

// A 24-bit device-independent bitmap in memory, and the drawable of a mesh's faces or edges.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dgn/core/geometry_sink.h"

namespace mbx::dgn {

/// Rows run bottom-up in memory, each padded to a multiple of 4 bytes; pixels are stored blue, green, red.
class DibBitmap {
 public:
  /// A bitmap of width x height pixels, all black; a non-positive size gives an empty bitmap.
  DibBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t GetStride() const { return stride_; }
  std::span<const std::uint8_t> GetBits() const { return bits_; }
  std::span<std::uint8_t> GetBits() { return bits_; }
  /// Byte offset of pixel (x, y); y = 0 is the top row. None outside the bitmap.
  std::optional<std::size_t> PixelOffset(int x, int y) const;
  /// Writes a colour with red in its low byte; ignored outside the bitmap.
  void SetPixel(int x, int y, std::uint32_t color);
  /// The colour of a pixel with red in its low byte; 0 outside the bitmap.
  std::uint32_t GetPixel(int x, int y) const;

  // Drawing onto a device, which here is another bitmap in memory: what falls outside the device is cut.
  /// Copies the whole bitmap with its top-left pixel at (x, y).
  void DrawTo(DibBitmap& device, int x, int y) const;
  /// Stretches the whole bitmap over `width` x `height` pixels from (x, y), each taking its nearest source pixel. A
  /// negative width or height mirrors the bitmap into the pixels before x or above y.
  void StretchTo(DibBitmap& device, int x, int y, int width, int height) const;

  static std::size_t StrideFor(int width);

 private:
  int width_;
  int height_;
  std::size_t stride_;
  std::vector<std::uint8_t> bits_;
};

/// A mesh as its element hands it to a sink: 1-based vertex numbers, 0 ending a face, a negative number marking the
/// edge that starts at its vertex as hidden; three doubles per vertex.
class DgnObjectPair final : public DgnDrawable {
 public:
  DgnObjectPair(std::int32_t kind, std::vector<std::int32_t> indices, std::vector<double> vertices);

  /// Mode 0: each face as a polygon; any other mode: the visible edges as lines. Indices naming no vertex, or a
  /// vertex with a coordinate that is not finite, are skipped.
  void Draw(DgnGeometrySink& sink, std::int32_t mode) const override;
  std::int32_t Kind() const { return kind_; }

 private:
  std::optional<Point3d> Vertex(std::int32_t index) const;

  std::int32_t kind_;
  std::vector<std::int32_t> indices_;
  std::vector<double> vertices_;
};

}  // namespace mbx::dgn
