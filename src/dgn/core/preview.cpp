// The drawing's preview picture: the thumbnail of its summary information property set, as a bitmap.
//
// Every offset and size in the property set and the picture header is checked against the stream before it is used:
// a thumbnail that does not fit, or that is in a form this reader does not know, gives no preview, never a read
// past the stream or a picture of arbitrary size.

#include "base/byte_cursor.h"
#include "dgn/core/document.h"

namespace mbx::dgn {

namespace {

constexpr std::uint32_t kThumbnailProperty = 17;
constexpr std::size_t kSectionOffsetAt = 44;
constexpr std::size_t kPictureAfterProperty = 16;  // type, size and clipboard format before the picture header
constexpr std::uint32_t kPictureHeaderSize = 40;
constexpr std::int32_t kMaxPreviewSide = 4096;

/// Where the thumbnail's picture header starts in the property set; none without a thumbnail.
std::optional<std::size_t> FindThumbnail(std::span<const std::uint8_t> set) {
  ByteCursor cursor(set);
  cursor.Seek(kSectionOffsetAt);
  const std::size_t section = cursor.U32();
  cursor.Seek(section + 4);
  const std::uint32_t count = cursor.U32();
  cursor.RequireItems(count, 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = cursor.U32();
    const std::uint32_t offset = cursor.U32();
    if (id == kThumbnailProperty) return section + offset + kPictureAfterProperty;
  }
  return std::nullopt;
}

/// The picture at `start` as a 24-bit bitmap; none for a form other than uncompressed 1, 4, 8, 24 or 32 bits.
std::optional<DibBitmap> DecodePicture(std::span<const std::uint8_t> set, std::size_t start) {
  ByteCursor cursor(set);
  cursor.Seek(start);
  const std::uint32_t headerSize = cursor.U32();
  const std::int32_t width = cursor.I32();
  const std::int32_t height = cursor.I32();
  cursor.U16();  // planes
  const std::uint16_t bitCount = cursor.U16();
  const std::uint32_t compression = cursor.U32();
  cursor.Skip(12);  // image size and resolution
  std::uint32_t colours = cursor.U32();
  const bool known = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24 || bitCount == 32;
  if (headerSize < kPictureHeaderSize || !known || compression != 0) return std::nullopt;
  if (width <= 0 || width > kMaxPreviewSide || height == 0 || height < -kMaxPreviewSide || height > kMaxPreviewSide) {
    return std::nullopt;
  }
  if (bitCount <= 8 && colours == 0) colours = 1u << bitCount;
  if (bitCount > 8) colours = 0;
  if (colours > 256) return std::nullopt;
  cursor.Seek(start + headerSize);
  const auto palette = cursor.Take(std::size_t{4} * colours);
  const int rows = height < 0 ? -height : height;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
  const auto bits = cursor.Take(rowBytes * static_cast<std::size_t>(rows));

  DibBitmap picture(width, rows);
  for (int row = 0; row < rows; ++row) {
    const auto line = bits.subspan(static_cast<std::size_t>(row) * rowBytes, rowBytes);
    const int y = height < 0 ? row : rows - 1 - row;  // stored bottom-up unless the height is negative
    for (int x = 0; x < width; ++x) {
      const auto px = static_cast<std::size_t>(x);
      std::uint8_t blue = 0, green = 0, red = 0;
      if (bitCount <= 8) {
        const std::size_t bit = px * bitCount;
        const unsigned shift = 8 - bitCount - static_cast<unsigned>(bit % 8);
        const std::size_t index = (line[bit / 8] >> shift) & ((1u << bitCount) - 1);
        if (index < colours) blue = palette[4 * index], green = palette[4 * index + 1], red = palette[4 * index + 2];
      } else {
        const std::size_t at = px * (bitCount / 8);
        blue = line[at], green = line[at + 1], red = line[at + 2];
      }
      picture.SetPixel(x, y, red | (green << 8) | (static_cast<std::uint32_t>(blue) << 16));
    }
  }
  return picture;
}

}  // namespace

bool DgnDocument::LoadPreview() {
  preview_.reset();
  if (!summaryBlock_ || summaryBlock_->empty()) return false;
  try {
    const auto start = FindThumbnail(*summaryBlock_);
    if (!start) return false;
    preview_ = DecodePicture(*summaryBlock_, *start);
  } catch (const FormatError&) {
    preview_.reset();
  }
  return preview_.has_value();
}

void DgnDocument::DrawPreview(DibBitmap& target, int x, int y) const {
  if (!preview_) return;
  for (int row = 0; row < preview_->Height(); ++row) {
    for (int column = 0; column < preview_->Width(); ++column) {
      const auto from = preview_->PixelOffset(column, row);
      const auto to = target.PixelOffset(x + column, y + row);
      if (!from || !to) continue;
      const auto source = preview_->GetBits().subspan(*from, 3);
      std::copy(source.begin(), source.end(), target.GetBits().begin() + static_cast<std::ptrdiff_t>(*to));
    }
  }
}

}  // namespace mbx::dgn
