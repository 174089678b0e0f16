#include "dgn/elements/raster_element.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/geometry_sink.h"

namespace mbx::dgn::elements {

namespace {
constexpr std::uint32_t kColourIndexFormat = 2;
}  // namespace

DgnRasterDataFields& DgnRasterDataCompanion::GetRasterDataFields() { return Element().MutableBody(); }
std::vector<std::uint8_t>& DgnRasterDataCompanion::GetPixelData() { return Element().MutablePixels(); }
DgnRasterHeaderFields& DgnRasterHeaderCompanion::GetRasterHeaderFields() { return Element().MutableBody().fields; }
const DibBitmap* DgnRasterHeaderCompanion::GetImage() { return Element().GetImage(); }
std::vector<Point2d>& DgnRasterHeaderCompanion::GetPoints2d() { return Element().MutableBody().points2d; }
std::vector<Point3d>& DgnRasterHeaderCompanion::GetPoints3d() { return Element().MutableBody().points3d; }

DgnRasterData::DgnRasterData() : RecordKind(kType) { MarkNewKind(); }

void DgnRasterData::ReadV7Header(ByteCursor& element) {
  DgnGraphicElement::ReadV7Header(element);
  body_.rasterFlags = element.U16();
  body_.extraByte1 = element.U8();
  body_.extraByte2 = element.U8();
  body_.xofst = element.U16();
  body_.yofst = element.U16();
  body_.nx = element.U16();
  const auto rest = element.Take(element.Remaining());
  extra_.assign(rest.begin(), rest.end());
}

void DgnRasterData::Dump(const LineCallback& line) const {
  char text[256];
  std::snprintf(text, sizeof text, "Raster Data: xofst=%i, yofst=%i, nx=%i", body_.xofst, body_.yofst, body_.nx);
  line(text);
  line(nullptr);
}

DgnRasterHeader::DgnRasterHeader() : RecordKind(kType) { MarkNewKind(); }

void DgnRasterHeader::ReadHeader(ByteCursor& record) {
  // The outline's width follows the display header's 3D bit, which the field list cannot see.
  ByteCursor properties(record);
  properties.Skip(44);
  body_.threeD = (properties.U16() & property_bit::k3d) != 0;
  RecordKind::ReadHeader(record);
}

void DgnRasterHeader::ReadV7Header(ByteCursor& element) {
  ReadV7Attributes(element);
  ByteCursor header(element);
  DgnGraphicElement::ReadV7Header(element);
  std::uint32_t count = 0;
  if (const DgnDocument* document = GetDocument()) {
    const std::size_t start = header.FileOffset() - header.Position();
    const auto data = document->V7Data();
    if (start < data.size()) {
      header.Seek(header.Position() + kV7GraphicHeaderSize);
      count = CountV7ComponentsLong(data.subspan(start), header, header.Size());
    }
  }
  SetComponentCount(count);
  body_.count = count;
  auto& f = body_.fields;
  element.Skip(4);  // the complex length, counted above
  f.rasterFlags = ReadWord(element);
  f.extraByte1 = element.U8();
  f.extraByte2 = element.U8();
  f.xPixels = ReadWord(element);
  f.yPixels = ReadWord(element);
  f.spareWord = ReadWord(element);
  f.spareLong = ReadWord(element);
  f.spareDouble = ReadVaxDouble(element);
  f.pixelSize = ReadVaxDouble(element);
  f.origin.x = ReadV7Int32(element);
  f.origin.y = ReadV7Int32(element);
  f.origin.z = ReadV7Int32(element);
  const std::uint16_t points = ReadWord(element);
  if (points == 0) return;
  element.RequireItems(points, Is3d() ? 12 : 8);
  body_.points2d.clear();
  body_.points3d.clear();
  for (std::uint16_t i = 0; i < points; ++i) {
    const double x = ReadV7Int32(element);
    const double y = ReadV7Int32(element);
    if (Is3d()) {
      body_.points3d.push_back({x, y, static_cast<double>(ReadV7Int32(element))});
    } else {
      body_.points2d.push_back({x, y});
    }
  }
}

namespace {
constexpr std::size_t kBlankImagePixels = std::size_t{1} << 20;  // 3 MiB of image
}  // namespace

const DibBitmap* DgnRasterHeader::GetImage() {
  if (image_ || imageFailed_) return image_.get();
  const auto& f = body_.fields;
  if (f.Format() != kColourIndexFormat) {
    imageFailed_ = true;
    return nullptr;
  }
  // The image is no larger than its runs can fill, give or take a row, or a small blank image: the sizes of a
  // header record alone could ask for 12.9 GB.
  std::size_t stored = 0;
  if (auto components = CreateComponentIterator(nullptr)) {
    while (DgnElement* e = components->Next()) {
      if (const auto* run = ElementCast<DgnRasterData>(e)) {
        stored += std::min<std::size_t>(run->GetBody().nx, run->Pixels().size());
      }
    }
  }
  const std::size_t asked = std::size_t{f.xPixels} * f.yPixels;
  if (asked > std::max(stored + f.xPixels, kBlankImagePixels)) {
    imageFailed_ = true;
    return nullptr;
  }
  try {
    image_ = std::make_unique<DibBitmap>(f.xPixels, f.yPixels);
  } catch (const std::bad_alloc&) {
    imageFailed_ = true;
    return nullptr;
  }
  const DgnDocument* document = GetDocument();
  auto colour = [document](std::int32_t index) {
    return document != nullptr ? document->ColorIndexToRgb(index) : DgnColorIndexToRgb(index);
  };
  if (auto components = CreateComponentIterator(nullptr)) {
    while (DgnElement* e = components->Next()) {
      const auto* run = ElementCast<DgnRasterData>(e);
      if (run == nullptr) continue;
      int x = run->GetBody().xofst;
      int y = run->GetBody().yofst;
      const auto& pixels = run->Pixels();
      const std::size_t n = std::min<std::size_t>(run->GetBody().nx, pixels.size());
      for (std::size_t i = 0; i < n; ++i) {
        // Byte 1 is colour index 0; byte 0 wraps to index 255.
        if (x < f.xPixels && y < f.yPixels) image_->SetPixel(x, y, colour((pixels[i] + 255) % 256));
        if (++x >= f.xPixels) x = 0, ++y;
      }
    }
  }
  return image_.get();
}

void DgnRasterHeader::Draw(const DgnElementIterator*, DgnGeometrySink& sink) {
  const auto& f = body_.fields;
  std::span<const std::uint8_t> bits;
  if (sink.GetKind() == SinkKind::Range) {
    if (f.Format() != kColourIndexFormat || imageFailed_) return;
  } else {
    const DibBitmap* image = GetImage();
    if (image == nullptr) return;
    bits = image->GetBits();
  }
  if (Is3d()) {
    sink.Raster3d(bits, f.origin, Width(), Height());
  } else {
    sink.Raster2d(bits, {f.origin.x, f.origin.y}, Width(), Height());
  }
}

void DgnRasterHeader::Dump(const LineCallback& line) const {
  line("Raster Header");
  DgnGraphicElement::Dump(line);
  const auto& f = body_.fields;
  line(FormatPoint3d(f.origin, "at: ").c_str());
  line(FormatDistance(Width(), "width: ").c_str());
  line(FormatDistance(Height(), "height: ").c_str());
  char text[256];
  std::snprintf(text, sizeof text, "x pixels: %i, y pixels: %i, format: %i", f.xPixels, f.yPixels,
                static_cast<int>(f.Format()));
  line(text);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
