/*
 * Expands one compressed page into exactly the number of bytes its caller declares. The stored
 * bytes alternate between runs of literals, kept in a shuffled order, and matches that copy from
 * what was already expanded. Run drives the loop, and Match hands back the number of literals that
 * follow it, so short runs need no op of their own. Input and output share one state, so the order
 * of reads within each op is part of the format.
 */
#include "kit/dwg/compression_r2007.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/byte_cursor.h"

namespace mbx::kit::dwg {
namespace {

// For blocks of 1 to 32 literals: the sizes of the pieces, from the block's start, that are stored last first.
constexpr std::array<std::string_view, 33> kPieces = {
    "",     "1",    "2",   "3",    "4",     "14",    "141",  "241",   "8",     "18",     "181",
    "281",  "48",   "148", "1481", "2481",  "88",    "818",  "1881",  "388",   "488",    "1488",
    "2488", "3488", "888", "8188", "18188", "28188", "4888", "14888", "24888", "148882", "8888"};

class Expander {
 public:
  Expander(std::span<const std::uint8_t> stored, std::size_t size, std::uint64_t baseOffset)
      : in_(stored, baseOffset), size_(size) {
    // Grow holds the output to this size, so appending never reallocates.
    out_.reserve(size);
  }

  std::vector<std::uint8_t> Run() {
    std::size_t literals = 0;
    if (in_.Size() >= 4) {
      // The peek works on a copy, so in_ stays at the first byte when there is no opening literal
      // count.
      ByteCursor peek = in_;
      if ((peek.U8() >> 4) == 2) {
        in_.Skip(3);
        literals = in_.U8() & 7u;
      }
    }
    std::uint8_t op = 0;
    while (!in_.AtEnd()) {
      if (literals == 0) {
        op = in_.U8();
        if (op < 0x10) {
          literals = LiteralCount(op);
        }
      }
      // After literals the next op is taken as a match, so a byte below 0x10 is form 0 there.
      // Without literals before it that byte would be a literal count, and form 0 is written as
      // 0xF0 to 0xFF instead.
      if (literals != 0) {
        CopyLiterals(literals);
        literals = 0;
        if (in_.AtEnd()) break;
        op = in_.U8();
      } else if (op >= 0xF0) {
        op &= 0x0F;
      }
      literals = Match(op);
    }
    if (out_.size() != size_) {
      in_.Fail(fmt::format("the page expands to {} bytes, not its declared {}", out_.size(), size_));
    }
    return std::move(out_);
  }

 private:
  // Op 0x0F extends the count: with extra 0xFF and then the word 0x0010 it is 15 + 8 + 255 + 16 =
  // 294.
  std::size_t LiteralCount(std::uint8_t op) {
    std::size_t count = op + 8u;
    if (op == 0x0F) {
      std::uint8_t extra = in_.U8();
      count += extra;
      if (extra == 0xFF) {
        for (std::uint16_t more = 0xFFFF; more == 0xFFFF;) {
          more = in_.U16();
          count += more;
          if (count > size_) in_.Fail("a literal run longer than the page");
        }
      }
    }
    return count;
  }

  void CopyLiterals(std::size_t count) {
    Grow(count);
    for (std::size_t done = 0; done < count; done += 32) {
      const std::size_t n = std::min<std::size_t>(32, count - done);
      const auto block = in_.Take(n);
      // Pieces of the plain block lie in the stored block from its end backwards; short pieces are reversed.
      std::size_t end = n;
      // Five literals use "14": the last stored byte comes out first, then the first four in their
      // stored order.
      for (char digit : kPieces[n]) {
        const std::size_t piece = static_cast<std::size_t>(digit - '0');
        for (std::size_t k = 0; k < piece; ++k) {
          out_.push_back(piece < 4 ? block[end - 1 - k] : block[end - piece + k]);
        }
        end -= piece;
      }
    }
  }

  // Returns the literal count that the match's last byte carries.
  std::size_t Match(std::uint8_t op) {
    const unsigned form = op >> 4, low = op & 15u;
    std::size_t length = 0, distance = 0;
    std::uint8_t last = 0;
    // Op 0x35 with last byte 0x0A copies 3 bytes from ((1 << 4) | 5) + 1 = 22 back, and 2 literals
    // follow.
    if (form > 2) {
      last = in_.U8();
      length = form;
      distance = ((std::size_t{last} >> 3 << 4) | low) + 1;
    } else if (form < 2) {
      const std::uint8_t near = in_.U8();
      last = in_.U8();
      if (form == 1) {
        length = low + 3u;
        distance = ((std::size_t{last} >> 3 << 8) | near) + 1;
      } else {
        length = low + 19u + (std::size_t{last} >> 7 << 4);
        distance = (((std::size_t{last} >> 3) & 15u) << 8 | near) + 1;
      }
    } else if (low < 8) {
      // This form stores the distance without the usual 1 taken off, so zero can occur and is
      // refused below.
      distance = in_.U16();
      last = in_.U8();
      length = (last & 0xF8u) | low;
    } else {
      distance = in_.U16() + 1u;
      const std::uint8_t middle = in_.U8();
      last = in_.U8();
      length = ((std::size_t{last} >> 3 << 11) | (std::size_t{middle} << 3) | (low & 7u)) + 256;
    }
    if (distance == 0 || distance > out_.size()) {
      in_.Fail(fmt::format("a copy from {} bytes back, with only {} bytes expanded", distance, out_.size()));
    }
    Grow(length);
    const std::size_t from = out_.size() - distance;
    // The copy must go byte by byte, as it may overlap its own output: distance 1 and length 5
    // repeat the last byte five times.
    for (std::size_t i = 0; i < length; ++i) out_.push_back(out_[from + i]);
    return last & 7u;
  }

  // out_ never exceeds size_, so the subtraction cannot wrap.
  void Grow(std::size_t count) {
    if (count > size_ - out_.size()) {
      in_.Fail(fmt::format("the page expands beyond its declared {} bytes", size_));
    }
  }

  ByteCursor in_;
  std::size_t size_;
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> DecompressR2007(std::span<const std::uint8_t> stored, std::size_t size,
                                          std::uint64_t baseOffset) {
  return Expander(stored, size, baseOffset).Run();
}

}  // namespace mbx::kit::dwg
