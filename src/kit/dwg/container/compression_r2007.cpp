/*
 * Expands and codes pages in which literals are stored in shuffled blocks of up to 32 bytes and
 * the last byte of each match says how many literals follow, up to seven. Expander writes into a
 * buffer of the declared size and tracks its progress in done_. For coding, FindMatches first
 * splits the page into tokens and Coder then writes them, looking one token ahead to fill in that
 * count. The meaning of an opcode depends on whether literals came just before it, so both sides
 * have to keep track of that in the same way.
 */
#include "kit/dwg/container/compression_r2007.h"

#include <array>
#include <cstring>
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

// For each block size, the place in the stored block of each plain byte, worked out once from the pieces.
constexpr std::array<std::array<std::uint8_t, 32>, 33> kLiteralOrder = [] {
  // For five bytes the pieces are 1 and 4: plain byte 0 is found at stored place 4, and plain
  // bytes 1 to 4 at places 0 to 3.
  std::array<std::array<std::uint8_t, 32>, 33> order{};
  for (std::size_t n = 1; n <= 32; ++n) {
    std::size_t end = n, out = 0;
    for (char digit : kPieces[n]) {
      const std::size_t piece = static_cast<std::size_t>(digit - '0');
      for (std::size_t k = 0; k < piece; ++k) {
        // Pieces of 1 to 3 bytes are read backwards, while pieces of 4 and 8 keep their order.
        order[n][out++] = static_cast<std::uint8_t>(piece < 4 ? end - 1 - k : end - piece + k);
      }
      end -= piece;
    }
  }
  return order;
}();

class Expander {
 public:
  Expander(std::span<const std::uint8_t> stored, std::size_t size, std::uint64_t baseOffset)
      : in_(stored, baseOffset), size_(size), out_(size) {}

  std::vector<std::uint8_t> Run() {
    std::size_t literals = 0;
    if (in_.Size() >= 4) {
      // A copy of the cursor looks at the first byte without consuming it. A high nibble of 2
      // marks a stream that opens with fewer than eight literals, their count in the low bits of
      // the fourth byte: 0x20 0 0 5 means five.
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
        // Without literals just before, a byte below 0x10 is a run length. LiteralCount gives at
        // least 8, so control then goes on to the copy below.
        if (op < 0x10) {
          literals = LiteralCount(op);
        }
      }
      if (literals != 0) {
        CopyLiterals(literals);
        // There is no terminator: a stream may end after literals or after a match, and the size
        // check below decides whether the page is complete.
        if (in_.AtEnd()) break;
        // After literals this byte is a match opcode even below 0x10, because two runs cannot
        // follow each other.
        op = in_.U8();
      } else if (op >= 0xF0) {
        // Below 0x10 would mean a run length here, so the form for lengths 19 to 50 comes with a
        // high nibble of 0xF, which is removed before Match sees it.
        op &= 0x0F;
      }
      literals = Match(op);
    }
    if (done_ != size_) {
      in_.Fail(fmt::format("the page expands to {} bytes, not its declared {}", done_, size_));
    }
    return std::move(out_);
  }

 private:
  // Opcodes 0 to 14 stand for 8 to 22 literals. 0x0F adds a byte to 23, and a byte of 0xFF adds
  // 16-bit words until one is not 0xFFFF: 0x0F, 0xFF and the word 2 make 280.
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
      const auto& order = kLiteralOrder[n];
      std::uint8_t* out = out_.data() + done_;
      for (std::size_t k = 0; k < n; ++k) out[k] = block[order[k]];
      done_ += n;
    }
  }

  // Returns the literal count that the match's last byte carries.
  std::size_t Match(std::uint8_t op) {
    // The high nibble picks the form. 3 to 15 is itself the length, with distances up to 512; 1
    // gives lengths 3 to 18 up to 8192 back; 0 gives 19 to 50 up to 4096 back; 2 takes a 16-bit
    // distance and splits on bit 3 into lengths up to 255 and from 256.
    const unsigned form = op >> 4, low = op & 15u;
    std::size_t length = 0, distance = 0;
    std::uint8_t last = 0;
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
      // The one form that stores the distance itself and not one less, so a stored zero is
      // possible and is rejected below.
      distance = in_.U16();
      last = in_.U8();
      length = (last & 0xF8u) | low;
    } else {
      distance = in_.U16() + 1u;
      const std::uint8_t middle = in_.U8();
      last = in_.U8();
      // The length above 256 is 16 bits wide: three bits from the opcode, eight from the middle
      // byte and five from the last.
      length = ((std::size_t{last} >> 3 << 11) | (std::size_t{middle} << 3) | (low & 7u)) + 256;
    }
    if (distance == 0 || distance > done_) {
      in_.Fail(fmt::format("a copy from {} bytes back, with only {} bytes expanded", distance, done_));
    }
    Grow(length);
    std::uint8_t* to = out_.data() + done_;
    const std::uint8_t* from = to - distance;
    // A copy may overlap what it writes, repeating the bytes just written; only a distant one can be moved whole.
    if (distance >= length) {
      std::memcpy(to, from, length);
    } else {
      for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    }
    done_ += length;
    return last & 7u;
  }

  void Grow(std::size_t count) {
    // done_ moves only after this check has passed, so it stays within size_ and the subtraction
    // cannot wrap.
    if (count > size_ - done_) {
      in_.Fail(fmt::format("the page expands beyond its declared {} bytes", size_));
    }
  }

  ByteCursor in_;
  std::size_t size_;
  std::vector<std::uint8_t> out_;  ///< Of the declared size; the first done_ bytes are expanded.
  std::size_t done_ = 0;
};

}  // namespace

std::vector<std::uint8_t> DecompressR2007(std::span<const std::uint8_t> stored, std::size_t size,
                                          std::uint64_t baseOffset) {
  return Expander(stored, size, baseOffset).Run();
}

}  // namespace mbx::kit::dwg

namespace mbx::kit::dwg {
namespace {

// One step of the page: a run of literals and the match after it. Literals and lengths over all
// tokens add up to the page size.
struct Token {
  std::size_t literals = 0;  // literal bytes before the match
  std::size_t length = 0;    // 0 for the final run of literals
  std::size_t distance = 0;
};

// Greedy matching over hash chains of three-byte prefixes; good enough for pages of at most 64 KiB.
std::vector<Token> FindMatches(std::span<const std::uint8_t> plain) {
  // The window and the length limit keep both values within the 16-bit fields that Coder::Match
  // writes.
  constexpr std::size_t kWindow = 0xFFFF, kMaxLength = 0xFFFF, kDepth = 24;
  constexpr std::uint32_t kHashBits = 15;
  std::vector<std::int64_t> head(std::size_t{1} << kHashBits, -1), previous(plain.size(), -1);
  auto hash = [&](std::size_t i) {
    const std::uint32_t v = plain[i] | (std::uint32_t{plain[i + 1]} << 8) | (std::uint32_t{plain[i + 2]} << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](std::size_t i) {
    if (i + 3 > plain.size()) return;
    const auto h = hash(i);
    previous[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  std::vector<Token> tokens;
  std::size_t literals = 0, i = 0;
  while (i < plain.size()) {
    std::size_t bestLength = 0, bestDistance = 0;
    // The hash reads three bytes, so the last two positions of a page can only be literals or the
    // tail of a match. Position 0 has nothing before it, so the first token of a page starts with
    // at least one literal.
    if (i > 0 && i + 3 <= plain.size()) {
      std::int64_t candidate = head[hash(i)];
      const std::size_t limit = std::min(kMaxLength, plain.size() - i);
      for (std::size_t depth = 0; candidate >= 0 && depth < kDepth; ++depth) {
        const auto from = static_cast<std::size_t>(candidate);
        if (i - from > kWindow) break;
        std::size_t n = 0;
        while (n < limit && plain[from + n] == plain[i + n]) ++n;
        // Candidates come nearest first and only a longer one replaces the best, so ties keep the
        // smaller distance.
        if (n > bestLength) bestLength = n, bestDistance = i - from;
        if (n == limit) break;
        candidate = previous[from];
      }
    }
    if (bestLength < 3) {
      insert(i);
      ++literals, ++i;
      continue;
    }
    tokens.push_back({literals, bestLength, bestDistance});
    literals = 0;
    // Positions inside the match are entered too, so later matches can start in the middle of it.
    for (std::size_t k = 0; k < bestLength; ++k) insert(i + k);
    i += bestLength;
  }
  // Added even with no literals left, so the list is never empty and Coder::Run can read front()
  // and look one token ahead.
  tokens.push_back({literals, 0, 0});
  return tokens;
}

// Turns tokens into the stream. position_ is the place in the plain page and moves on with both
// literals and matches, so tokens have to be written in order and in full.
class Coder {
 public:
  explicit Coder(std::span<const std::uint8_t> plain) : plain_(plain) {}

  std::vector<std::uint8_t> Run(const std::vector<Token>& tokens) {
    // The first run opens the stream on its own; later runs of one to seven ride on the match before them.
    if (tokens.front().literals > 0 && tokens.front().literals < 8) {
      Put(0x20), Put(0), Put(0), Put(static_cast<std::uint8_t>(tokens.front().literals));
    } else if (tokens.front().literals >= 8) {
      RunLength(tokens.front().literals);
    }
    Literals(tokens.front().literals);
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
      // One to seven literals are counted in the match's last byte, eight or more get a run length
      // after it, and zero leaves the bits clear so that another match follows directly.
      const std::size_t next = tokens[k + 1].literals;
      Match(tokens[k], next >= 1 && next <= 7 ? static_cast<std::uint8_t>(next) : 0);
      if (next >= 8) RunLength(next);
      Literals(next);
    }
    return std::move(out_);
  }

 private:
  void Put(std::uint8_t b) { out_.push_back(b); }
  void Put16(std::size_t v) { Put(static_cast<std::uint8_t>(v)), Put(static_cast<std::uint8_t>(v >> 8)); }

  // Expects at least 8. A rest of exactly 0xFF, or one that ends on a full 0xFFFF word, still
  // needs a closing word of zero, because the reader goes on after those values.
  void RunLength(std::size_t n) {
    if (n <= 22) return Put(static_cast<std::uint8_t>(n - 8));
    Put(0x0F);
    std::size_t rest = n - 23;
    if (rest < 0xFF) return Put(static_cast<std::uint8_t>(rest));
    Put(0xFF);
    rest -= 0xFF;
    for (; rest >= 0xFFFF; rest -= 0xFFFF) Put16(0xFFFF);
    Put16(rest);
  }

  void Literals(std::size_t n) {
    // Has to stay equal to kPieces, from which the reading side derives its order.
    static constexpr std::string_view kPiecesOf[33] = {
        "",     "1",    "2",   "3",    "4",     "14",    "141",  "241",   "8",     "18",     "181",
        "281",  "48",   "148", "1481", "2481",  "88",    "818",  "1881",  "388",   "488",    "1488",
        "2488", "3488", "888", "8188", "18188", "28188", "4888", "14888", "24888", "148882", "8888"};
    for (std::size_t done = 0; done < n; done += 32) {
      const std::size_t size = std::min<std::size_t>(32, n - done);
      std::uint8_t block[32];
      std::size_t end = size, at = position_;
      for (char digit : kPiecesOf[size]) {
        const auto piece = static_cast<std::size_t>(digit - '0');
        for (std::size_t k = 0; k < piece; ++k) {
          (piece < 4 ? block[end - 1 - k] : block[end - piece + k]) = plain_[at + k];
        }
        at += piece;
        end -= piece;
      }
      out_.insert(out_.end(), block, block + size);
      position_ += size;
    }
    afterLiterals_ = n > 0;
  }

  // Tries the forms from the shortest to the longest encoding; `t` is the count of literals that
  // follow, 0 to 7.
  void Match(const Token& m, std::uint8_t t) {
    const std::size_t l = m.length, d = m.distance, e = d - 1;
    // Length 15 gives a high nibble of 0xF, which the reader takes as a prefix unless literals
    // came just before, so otherwise the limit is 14.
    if (l <= (afterLiterals_ ? 15u : 14u) && d <= 512) {
      Put(static_cast<std::uint8_t>(l << 4 | (e & 15))), Put(static_cast<std::uint8_t>((e >> 4) << 3 | t));
    } else if (l <= 18 && d <= 8192) {
      Put(static_cast<std::uint8_t>(0x10 + l - 3)), Put(static_cast<std::uint8_t>(e)),
          Put(static_cast<std::uint8_t>((e >> 8) << 3 | t));
    } else if (l >= 19 && l <= 50 && d <= 4096) {
      // Without literals before, the opcode gets the 0xF prefix. Length 40 at distance 100 is then
      // 0xF5 0x63 0x80 for t = 0, where the top bit of the last byte stands for 16 more bytes.
      const std::size_t x = l - 19;
      Put(static_cast<std::uint8_t>((x & 15) + (afterLiterals_ ? 0 : 0xF0))), Put(static_cast<std::uint8_t>(e)),
          Put(static_cast<std::uint8_t>((x >> 4) << 7 | (e >> 8) << 3 | t));
    } else if (l <= 255) {
      Put(static_cast<std::uint8_t>(0x20 + l % 8)), Put16(d), Put(static_cast<std::uint8_t>((l & 0xF8) + t));
    } else {
      // Length 300 leaves x = 44, split into 0x2C in the opcode, 5 in the middle byte and nothing
      // in the last.
      const std::size_t x = l - 256;
      Put(static_cast<std::uint8_t>(0x28 + x % 8)), Put16(e), Put(static_cast<std::uint8_t>(x >> 3)),
          Put(static_cast<std::uint8_t>((x >> 11) << 3 | t));
    }
    position_ += l;
    afterLiterals_ = false;
  }

  std::span<const std::uint8_t> plain_;
  std::size_t position_ = 0;
  bool afterLiterals_ = false;
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> CompressR2007(std::span<const std::uint8_t> plain) {
  // An empty page becomes an empty stream, which DecompressR2007 expands to nothing when given
  // size 0.
  if (plain.empty()) return {};
  return Coder(plain).Run(FindMatches(plain));
}

}  // namespace mbx::kit::dwg
