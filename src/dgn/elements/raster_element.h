#pragma once

// Raster headers (type 87) and their pixel runs (type 88): an image placed by its upper-left corner and pixel size,
// decoded into a bitmap the first time it is drawn.

#include <memory>
#include <vector>

#include "dgn/core/bitmap.h"
#include "dgn/core/graphic_element.h"
#include "dgn/elements/element_kind.h"

namespace mbx::dgn::elements {

class DgnRasterData;
class DgnRasterHeader;

struct DgnRasterDataFields {
  std::uint32_t rasterFlags = 0;
  std::uint8_t extraByte1 = 0;
  std::uint8_t extraByte2 = 0;
  std::uint16_t xofst = 0;
  std::uint16_t yofst = 0;  // row 0 is the image's top row
  std::uint16_t nx = 0;
  template <class Archive>
  void Fields(Archive& a) {
    a(rasterFlags, extraByte1, extraByte2, xofst, yofst, nx);
  }
};

struct DgnRasterHeaderFields {
  std::uint32_t rasterFlags = 0;  // bits 3-7: the pixel format
  std::uint8_t extraByte1 = 0;
  std::uint8_t extraByte2 = 0;
  std::uint16_t xPixels = 0;
  std::uint16_t yPixels = 0;
  std::uint16_t spareWord = 0;
  double spareDouble = 0;
  double pixelSize = 0;
  Point3d origin;  // the upper-left corner
  std::uint32_t spareLong = 0;
  std::uint32_t Format() const { return (rasterFlags >> 3) & 0x1Fu; }
};

struct RasterHeaderBody {
  std::uint32_t count = 0;
  DgnRasterHeaderFields fields;
  std::vector<Point2d> points2d;
  std::vector<Point3d> points3d;
  bool threeD = false;  // which outline a read fills; not stored
  template <class Archive>
  void Fields(Archive& a) {
    auto& f = fields;
    auto points = static_cast<std::uint32_t>(points2d.size() + points3d.size());
    a(count, f.rasterFlags, f.extraByte1, f.extraByte2, f.xPixels, f.yPixels, f.spareWord, f.spareDouble);
    a(f.pixelSize, f.origin, points, f.spareLong);
    a(Sized<Point2d>{points2d, threeD ? 0 : points});
    a(Sized<Point3d>{points3d, threeD ? points : 0});
  }
};

class DgnRasterDataInterface : public GraphicElementInterfaceBase {
 public:
  virtual DgnRasterDataFields& GetRasterDataFields() = 0;
  virtual std::vector<std::uint8_t>& GetPixelData() = 0;
};

class DgnRasterHeaderInterface : public GraphicElementInterfaceBase {
 public:
  virtual DgnRasterHeaderFields& GetRasterHeaderFields() = 0;
  virtual const DibBitmap* GetImage() = 0;
  virtual std::vector<Point2d>& GetPoints2d() = 0;
  virtual std::vector<Point3d>& GetPoints3d() = 0;
};

class DgnRasterDataCompanion final : public GraphicCompanion<DgnRasterData, DgnRasterDataInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  DgnRasterDataFields& GetRasterDataFields() override;
  std::vector<std::uint8_t>& GetPixelData() override;
};

class DgnRasterHeaderCompanion final : public GraphicCompanion<DgnRasterHeader, DgnRasterHeaderInterface> {
 public:
  using GraphicCompanion::GraphicCompanion;
  DgnRasterHeaderFields& GetRasterHeaderFields() override;
  const DibBitmap* GetImage() override;
  std::vector<Point2d>& GetPoints2d() override;
  std::vector<Point3d>& GetPoints3d() override;
};

/// One run of pixel bytes (the bytes up to the linkages), starting at a column and row of its header's image.
class DgnRasterData final
    : public RecordKind<DgnRasterData, DgnGraphicElement, DgnRasterDataCompanion, DgnRasterDataFields> {
 public:
  static constexpr std::uint16_t kType = 88;
  DgnRasterData();
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator*, DgnGeometrySink&) override {}
  const std::vector<std::uint8_t>& Pixels() const { return extra_; }
  std::vector<std::uint8_t>& MutablePixels() {
    DropReadRecord();
    return extra_;
  }
};

/// Decodes only the one-byte colour-index format. Its range is the placed rectangle, found from the header alone:
/// decoding a 65535 x 65535 image to measure it would need 12 GiB.
class DgnRasterHeader final
    : public RecordKind<DgnRasterHeader, DgnGraphicElement, DgnRasterHeaderCompanion, RasterHeaderBody> {
 public:
  static constexpr std::uint16_t kType = 87;
  DgnRasterHeader();
  void ReadHeader(ByteCursor& record) override;
  void ReadV7Header(ByteCursor& element) override;
  void Dump(const LineCallback& line) const override;
  void Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) override;
  /// The image decoded from the components, or null for another format or an image that cannot be held. Built
  /// once: later changes to the components are not seen.
  const DibBitmap* GetImage();
  double Width() const { return body_.fields.xPixels * body_.fields.pixelSize; }
  double Height() const { return body_.fields.yPixels * body_.fields.pixelSize; }
  void AfterRead() { SetComponentCount(body_.count); }
  void BeforeSizing() { body_.count = GetComponentCount(); }
  // The copy decodes its own image when first drawn.
  void CopyOwnFields(const DgnRasterHeader& source) { RecordKind::CopyOwnFields(source); }

 private:
  std::unique_ptr<DibBitmap> image_;
  bool imageFailed_ = false;
};

}  // namespace mbx::dgn::elements
