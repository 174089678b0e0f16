/*
 * Expands and codes pages as a chain of back-references with literal bytes between them. A stream
 * opens with a literal run; each copy then carries zero to three trailing literals in its low
 * bits, and a longer run gets an opcode of its own. Because of those bits the coder holds each
 * match back until it knows how many literals follow. Expander and Coder are separate state
 * machines that share no constants, so a change to the ranges of one form has to be made in both.
 */
#include "kit/dwg/container/compression_r2004.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/byte_cursor.h"

namespace mbx::kit::dwg {
namespace {

class Expander {
 public:
  Expander(std::span<const std::uint8_t> stored, std::size_t expectedSize, std::uint64_t baseOffset)
      : in_(stored, baseOffset), expected_(expectedSize) {
    out_.reserve(expectedSize);
  }

  // Decodes until the terminator 0x11. The expected size is an upper limit here: a page that ends
  // earlier is returned at its shorter length. The result is moved out, so an Expander runs once.
  std::vector<std::uint8_t> Run() {
    std::uint8_t op = in_.U8();
    if (op < 0x10) {
      CopyLiterals(LiteralLength(op));
      op = in_.U8();
    }
    for (;;) {
      std::size_t length = 0;
      std::size_t distance = 0;
      unsigned trailing = 0;
      if (op >= 0x40) {
        // Lengths 3 to 14 and distances 1 to 0x400. The bytes 0x5A 0x01 mean length 4, distance 7
        // and two trailing literals.
        length = (op >> 4) - 1u;
        const std::uint8_t next = in_.U8();
        distance = (((op >> 2) & 3u) | (std::size_t{next} << 2)) + 1;
        trailing = op & 3u;
      } else if (op >= 0x20) {
        const unsigned field = op & 0x1Fu;
        // A field of 1 to 31 gives lengths 3 to 33; zero announces a long count, which starts at
        // 34.
        length = field == 0 ? LongCount() + 0x21 : field + 2u;
        distance = TwoByteOffset(trailing) + 1;
      } else if (op >= 0x10) {
        const unsigned field = op & 7u;
        // 0x11 would otherwise be a copy of three bytes, so the far form cannot express that
        // length at its nearer distances.
        if (op == 0x11) {
          break;
        }
        length = field == 0 ? LongCount() + 9 : field + 2u;
        // Bit 3 of the opcode adds another 0x4000, so the distances of this form run from 0x4000
        // to 0xBFFF.
        distance = TwoByteOffset(trailing) + 0x4000 + ((std::size_t{op} & 8u) << 11);
      } else {
        in_.Fail(fmt::format("opcode {:#04x} where a copy was expected", op));
      }
      CopyMatch(length, distance);
      // A literal opcode may come only after a copy without trailing literals. After trailing ones
      // the next byte has to be a copy or the terminator, and anything below 0x10 fails.
      if (trailing == 0) {
        op = in_.U8();
        if (op < 0x10) {
          CopyLiterals(LiteralLength(op));
          op = in_.U8();
        }
      } else {
        CopyLiterals(trailing);
        op = in_.U8();
      }
    }
    return std::move(out_);
  }

 private:
  // Each zero byte adds 255 and the first nonzero byte ends the count: 0, 0, 5 is 515. The limit
  // inside the loop stops a long row of zeros before the total runs far past the page size.
  std::size_t LongCount() {
    std::size_t total = 0;
    std::uint8_t byte = in_.U8();
    while (byte == 0) {
      total += 0xFF;
      if (total > expected_ + 0xFF) {
        in_.Fail("a run count larger than the page");
      }
      byte = in_.U8();
    }
    return total + byte;
  }

  std::size_t LiteralLength(std::uint8_t op) { return op == 0 ? LongCount() + 0x12 : op + 3u; }

  // The low two bits of the first byte are the trailing count; the other 14 bits form the offset,
  // to which the caller adds its form's base.
  std::size_t TwoByteOffset(unsigned& trailing) {
    const std::uint8_t first = in_.U8();
    const std::uint8_t second = in_.U8();
    trailing = first & 3u;
    return (first >> 2) | (std::size_t{second} << 6);
  }

  void CopyLiterals(std::size_t count) {
    Grow(count);
    const auto bytes = in_.Take(count);
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }

  void CopyMatch(std::size_t length, std::size_t distance) {
    if (distance > out_.size()) {
      in_.Fail(fmt::format("a copy from {} bytes back, with only {} bytes expanded", distance, out_.size()));
    }
    Grow(length);
    const std::size_t from = out_.size() - distance;
    // Goes byte by byte because the source may overlap the output: at distance 1 the last byte is
    // repeated `length` times.
    for (std::size_t i = 0; i < length; ++i) {
      out_.push_back(out_[from + i]);
    }
  }

  void Grow(std::size_t count) {
    // Each append calls Grow first, so out_ never exceeds expected_ and the subtraction cannot
    // wrap. Comparing this way round also avoids an overflow in size plus count.
    if (count > expected_ - out_.size()) {
      in_.Fail(fmt::format("the page expands beyond its declared {} bytes", expected_));
    }
  }

  ByteCursor in_;
  std::size_t expected_;
  std::vector<std::uint8_t> out_;
};

// Greedy coder over hash chains: head_ holds the latest position for each hash, chain_ the one
// before it with the same hash, and -1 ends a chain.
class Coder {
 public:
  explicit Coder(std::span<const std::uint8_t> plain) : in_(plain), head_(1u << kHashBits, -1), chain_(plain.size()) {}

  std::vector<std::uint8_t> Run() {
    if (in_.size() < 4) {
      throw std::invalid_argument("a page of fewer than four bytes cannot be coded");
    }
    std::size_t literalStart = 0;
    std::size_t pos = 4;  // the stream must open with literals
    for (std::size_t i = 0; i < pos; ++i) Insert(i);
    while (pos + 3 <= in_.size()) {
      std::size_t distance = 0;
      const std::size_t length = FindMatch(pos, distance);
      if (length < 3) {
        Insert(pos);
        ++pos;
        continue;
      }
      // Writes the previous match together with the literals after it, so this has to happen
      // before the new match takes its place in pendingMatch_.
      FlushLiterals(literalStart, pos);
      pendingMatch_ = {length, distance};
      havePending_ = true;
      for (std::size_t i = 0; i < length; ++i) Insert(pos + i);
      pos += length;
      literalStart = pos;
    }
    FlushLiterals(literalStart, in_.size());
    EmitPending(0);
    out_.insert(out_.end(), {0x11, 0x00, 0x00});
    return std::move(out_);
  }

 private:
  static constexpr unsigned kHashBits = 15;
  // Keeps the far form's offset at 0x3FFF or less, so it fits 14 bits and bit 3 of the opcode is
  // not needed.
  static constexpr std::size_t kMaxDistance = 0x7FFF;
  static constexpr int kChainDepth = 16;

  struct Match {
    std::size_t length = 0, distance = 0;
  };

  unsigned Hash(std::size_t pos) const {
    const std::uint32_t v = in_[pos] | (std::uint32_t{in_[pos + 1]} << 8) | (std::uint32_t{in_[pos + 2]} << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void Insert(std::size_t pos) {
    if (pos + 3 > in_.size()) return;
    const unsigned h = Hash(pos);
    chain_[pos] = head_[h];
    head_[h] = static_cast<std::ptrdiff_t>(pos);
  }

  // Walks from the nearest candidate to the farthest, so equal lengths keep the shorter distance
  // and the first one out of range ends the search. `pos` must not be inserted yet, or it would
  // match itself at distance 0. A hash collision can yield a length below three, which Run treats
  // as no match.
  std::size_t FindMatch(std::size_t pos, std::size_t& distance) const {
    std::size_t best = 0;
    std::ptrdiff_t candidate = head_[Hash(pos)];
    const std::size_t maxLength = std::min<std::size_t>(in_.size() - pos, 0x10000);
    for (int depth = 0; depth < kChainDepth && candidate >= 0; ++depth) {
      const auto from = static_cast<std::size_t>(candidate);
      const std::size_t d = pos - from;
      if (d > kMaxDistance) break;
      std::size_t length = 0;
      while (length < maxLength && in_[from + length] == in_[pos + length]) ++length;
      // The far form needs at least four bytes.
      if (length > best && (d <= 0x4000 || length >= 4)) {
        best = length;
        distance = d;
      }
      candidate = chain_[from];
    }
    return best;
  }

  // Needs an excess of at least 1, and the loop tests for more than 0xFF so that the last byte is
  // never zero, which a reader would take as a continuation. 510 becomes 0x00 0xFF.
  void LongCount(std::size_t excess) {
    while (excess > 0xFF) {
      out_.push_back(0);
      excess -= 0xFF;
    }
    out_.push_back(static_cast<std::uint8_t>(excess));
  }

  void FlushLiterals(std::size_t from, std::size_t to) {
    const std::size_t count = to - from;
    if (count == 0 && !havePending_) return;
    if (havePending_) {
      if (count <= 3) {
        EmitPending(static_cast<unsigned>(count));
      } else {
        EmitPending(0);
        LiteralRun(count);
      }
    } else {
      LiteralRun(count);
    }
    out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(from),
                in_.begin() + static_cast<std::ptrdiff_t>(to));
  }

  // Takes four literals or more; three would give opcode 0, the mark of a long run. Counts 4 to 18
  // fit the opcode, and 20 becomes 0x00 0x02.
  void LiteralRun(std::size_t count) {
    if (count - 3 <= 0x0F) {
      out_.push_back(static_cast<std::uint8_t>(count - 3));
    } else {
      out_.push_back(0);
      LongCount(count - 3 - 0x0F);
    }
  }

  void EmitPending(unsigned trailing) {
    if (!havePending_) return;
    havePending_ = false;
    const std::size_t length = pendingMatch_.length;
    const std::size_t e = pendingMatch_.distance - 1;
    if (pendingMatch_.distance <= 0x400 && length <= 14) {
      out_.push_back(static_cast<std::uint8_t>(((length + 1) << 4) | ((e & 3u) << 2) | trailing));
      out_.push_back(static_cast<std::uint8_t>(e >> 2));
      return;
    }
    std::size_t offsetField = 0;
    if (pendingMatch_.distance <= 0x4000) {
      if (length - 2 <= 0x1F) {
        out_.push_back(static_cast<std::uint8_t>(0x20 | (length - 2)));
      } else {
        out_.push_back(0x20);
        LongCount(length - 0x21);
      }
      offsetField = e;
    } else {
      // FindMatch gives at least four bytes at these distances, so the opcode is 0x12 or higher,
      // or 0x10, and cannot be mistaken for the terminator.
      if (length - 2 <= 7) {
        out_.push_back(static_cast<std::uint8_t>(0x10 | (length - 2)));
      } else {
        out_.push_back(0x10);
        LongCount(length - 9);
      }
      offsetField = pendingMatch_.distance - 0x4000;
    }
    const std::size_t word = (offsetField << 2) | trailing;
    out_.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out_.push_back(static_cast<std::uint8_t>(word >> 8));
  }

  std::span<const std::uint8_t> in_;
  std::vector<std::ptrdiff_t> head_;
  std::vector<std::ptrdiff_t> chain_;
  std::vector<std::uint8_t> out_;
  Match pendingMatch_;
  bool havePending_ = false;
};

}  // namespace

std::vector<std::uint8_t> DecompressR2004(std::span<const std::uint8_t> stored, std::size_t expectedSize,
                                          std::uint64_t baseOffset) {
  return Expander(stored, expectedSize, baseOffset).Run();
}

std::vector<std::uint8_t> CompressR2004(std::span<const std::uint8_t> plain) { return Coder(plain).Run(); }

}  // namespace mbx::kit::dwg
