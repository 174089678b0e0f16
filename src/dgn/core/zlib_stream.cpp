#include "dgn/core/zlib_stream.h"

#include <zlib.h>

#include <stdexcept>

namespace mbx::dgn {

std::optional<std::vector<std::uint8_t>> InflateAll(std::span<const std::uint8_t> compressed, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk(1 << 16);
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = chunk.size() - stream.avail_out;
    if (out.size() + produced > limit) {
      result = Z_MEM_ERROR;
      break;
    }
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;  // the input ended before the stream did
  }
  inflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> data) {
  z_stream stream{};
  if (deflateInit(&stream, 4) != Z_OK) throw std::runtime_error("zlib cannot start compressing");
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_SYNC_FLUSH);
  if (result == Z_OK) result = deflate(&stream, Z_FINISH);
  const std::size_t produced = out.size() - stream.avail_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib cannot finish compressing");
  out.resize(produced);
  return out;
}

}  // namespace mbx::dgn
