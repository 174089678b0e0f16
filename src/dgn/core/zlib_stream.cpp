#include "dgn/core/zlib_stream.h"

#include <limits>
#include <stdexcept>

namespace mbx::dgn {

namespace {

/// Collects what a compression hands over; the zlib layer writes to any stream, and a save builds its blocks first.
class GrowingStream final : public DgnStreamInterface {
 public:
  bool Failed() const override { return false; }
  std::uint32_t Read(std::uint8_t*, std::uint32_t) override { return 0; }
  bool Write(const std::uint8_t* buffer, std::uint32_t count) override {
    bytes.insert(bytes.end(), buffer, buffer + count);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

constexpr std::size_t kMaxBlock = std::numeric_limits<std::uint32_t>::max() / 2;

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

std::vector<std::uint8_t> DeflateAll(DgnZlibStream& zlib, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxBlock) throw std::runtime_error("a block too large to compress");
  std::unique_ptr<DgnZlibStream> large;
  DgnZlibStream* stream = &zlib;
  if (data.size() > zlib.GetDataBufferSize()) {
    large = DgnZlibStream::Create(0, static_cast<std::uint32_t>(data.size()));
    stream = large.get();
  }
  GrowingStream target;
  if (!stream->WriteBytes(target, data)) throw std::runtime_error("zlib cannot compress a block");
  if (target.bytes.empty()) {
    // An empty block still needs a complete zlib stream, so that reading it back answers an empty content.
    static constexpr std::uint8_t kEmpty[] = {0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    target.bytes.assign(std::begin(kEmpty), std::end(kEmpty));
  }
  return std::move(target.bytes);
}

std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> data) {
  auto zlib = DgnZlibStream::Create();
  return DeflateAll(*zlib, data);
}

}  // namespace mbx::dgn
