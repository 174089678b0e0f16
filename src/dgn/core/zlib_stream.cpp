#include "dgn/core/zlib_stream.h"

#include <libdeflate.h>

#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace mbx::dgn {

namespace {

/// Collects what a compression hands over; the zlib layer writes to any stream, and a save builds its blocks first.
class GrowingStream final : public DgnStreamInterface {
 public:
  explicit GrowingStream(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool Failed() const override { return false; }
  std::uint32_t Read(std::uint8_t*, std::uint32_t) override { return 0; }
  bool Write(const std::uint8_t* buffer, std::uint32_t count) override {
    bytes_.insert(bytes_.end(), buffer, buffer + count);
    return true;
  }

 private:
  std::vector<std::uint8_t>& bytes_;
};

constexpr std::size_t kMaxBlock = std::numeric_limits<std::uint32_t>::max() / 2;

// libdeflate's fast levels (2 to 5) mark their streams as DgnZlibStream's are marked (0x78 0x5E). On the records
// of an export, level 2 packs them 2 % larger than zlib's level 4 in a third of its time; level 4 of libdeflate is as
// tight as zlib's in two fifths of it, which leaves the compressing threads a larger part of an export's time.
constexpr int kWholeBlockLevel = 2;

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> InflateAll(DgnZlibStream& zlib, std::span<const std::uint8_t> compressed,
                                                    std::size_t limit) {
  if (compressed.size() > kMaxBlock) return std::nullopt;
  DgnMemoryStream source(compressed.data(), static_cast<std::uint32_t>(compressed.size()));
  DgnByteBuffer block(65536);
  if (!zlib.ReadAll(source, block, limit)) return std::nullopt;
  return std::vector<std::uint8_t>(block.Bytes().begin(), block.Bytes().end());
}

std::optional<std::vector<std::uint8_t>> InflateAll(std::span<const std::uint8_t> compressed, std::size_t limit) {
  auto zlib = DgnZlibStream::Create();
  return InflateAll(*zlib, compressed, limit);
}

void DeflateAppend(DgnZlibStream& zlib, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  if (data.size() > kMaxBlock) throw std::runtime_error("a block too large to compress");
  std::unique_ptr<DgnZlibStream> large;
  DgnZlibStream* stream = &zlib;
  if (data.size() > zlib.GetDataBufferSize()) {
    large = DgnZlibStream::Create(0, static_cast<std::uint32_t>(data.size()));
    stream = large.get();
  }
  const std::size_t start = out.size();
  GrowingStream target(out);
  if (!stream->WriteBytes(target, data)) throw std::runtime_error("zlib cannot compress a block");
  if (out.size() == start) {
    // An empty block still needs a complete zlib stream, so that reading it back answers an empty content.
    static constexpr std::uint8_t kEmpty[] = {0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    out.insert(out.end(), std::begin(kEmpty), std::end(kEmpty));
  }
}

void DeflateWholeBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  if (data.size() > kMaxBlock) throw std::runtime_error("a block too large to compress");
  const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(kWholeBlockLevel));
  if (!compressor) throw std::bad_alloc();
  const std::size_t start = out.size();
  out.resize(start + libdeflate_zlib_compress_bound(compressor.get(), data.size()));
  const std::size_t written =
      libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data() + start, out.size() - start);
  if (written == 0) throw std::runtime_error("zlib cannot compress a block");
  out.resize(start + written);
}

std::vector<std::uint8_t> DeflateAll(DgnZlibStream& zlib, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  DeflateAppend(zlib, data, out);
  return out;
}

std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> data) {
  auto zlib = DgnZlibStream::Create();
  return DeflateAll(*zlib, data);
}

}  // namespace mbx::dgn
