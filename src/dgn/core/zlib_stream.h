#pragma once

// The compressed blocks of V8 drawings, each one complete zlib stream, as whole blocks in memory.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dgn/core/dgn_stream.h"

namespace mbx::dgn {

/// The content of one zlib stream. None when the data is no zlib stream, is damaged or ends before the stream does:
/// a cut stream is an error, never a shorter content. `limit` bounds what one stream may expand to.
std::optional<std::vector<std::uint8_t>> InflateAll(DgnZlibStream& zlib, std::span<const std::uint8_t> compressed,
                                                    std::size_t limit = std::size_t{1} << 30);
std::optional<std::vector<std::uint8_t>> InflateAll(std::span<const std::uint8_t> compressed,
                                                    std::size_t limit = std::size_t{1} << 30);

/// One complete zlib stream at level 1: the data up to a sync-flush point, then the final block. A block larger
/// than the stream's data buffer goes through a stream of its own size.
std::vector<std::uint8_t> DeflateAll(DgnZlibStream& zlib, std::span<const std::uint8_t> data);
/// The same stream appended to `out`, after whatever `out` already holds (a record stream's plain header).
void DeflateAppend(DgnZlibStream& zlib, std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> DeflateAll(std::span<const std::uint8_t> data);

/// The data as one complete zlib stream with the header of design files' streams, appended to `out`, compressed in
/// one pass over the whole block: for a record stream, which is compressed once and whole, a third of the time that
/// DeflateAppend takes, for a stream 2 % larger. Readers see the same content; the stream has no sync-flush point.
void DeflateWholeBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

}  // namespace mbx::dgn
