/*
 * Computes Reed-Solomon parity over the field of 256 elements and generates the filler bytes that
 * complete pages. The constructor builds power and logarithm tables, then the generator
 * polynomial, which Parity divides by; Interleaved and Contiguous both call Parity for each block
 * and differ in how they lay out the result. RandomTable is independent of the coding and expands
 * a seed into a fixed table of words.
 */
#include "kit/dwg/container/reed_solomon.h"

#include <algorithm>

namespace mbx::kit::dwg {

// Multiply reads both tables, so they must be filled before the generator is built. With
// polynomial 0x11D, doubling 0x80 gives 0x100, which reduces to 0x1D. The array g limits parity to
// 16.
ReedSolomon::ReedSolomon(unsigned polynomial, std::size_t parity) : parity_(parity) {
  unsigned x = 1;
  for (unsigned i = 0; i < 255; ++i) {
    exp_[i] = static_cast<std::uint8_t>(x);
    log_[x] = static_cast<std::uint8_t>(i);
    x <<= 1;
    if (x & 0x100) x ^= polynomial;
  }
  exp_[255] = exp_[0];
  // g(x) = product of (x - 2^-k), k = 1..parity; kept lowest first while building.
  std::array<std::uint8_t, 17> g{};
  g[0] = 1;
  for (std::size_t k = 1; k <= parity; ++k) {
    const std::uint8_t root = exp_[(255 - k % 255) % 255];
    // Runs downwards so that g[i - 1] still holds its old value; subtraction in this field is XOR.
    for (std::size_t i = k; i > 0; --i) g[i] = static_cast<std::uint8_t>(g[i - 1] ^ Multiply(g[i], root));
    g[0] = Multiply(g[0], root);
  }
  // Reversed to highest first, so generator_[0] is the leading 1, which Parity skips.
  for (std::size_t i = 0; i <= parity; ++i) generator_[i] = g[parity - i];
}

std::uint8_t ReedSolomon::Multiply(std::uint8_t a, std::uint8_t b) const {
  // Zero has no logarithm and must be caught before the lookup.
  if (a == 0 || b == 0) return 0;
  return exp_[(log_[a] + log_[b]) % 255];
}

const ReedSolomon& ReedSolomon::System() {
  static const ReedSolomon code(0x169, 16);
  return code;
}

const ReedSolomon& ReedSolomon::Data() {
  static const ReedSolomon code(0x11D, 4);
  return code;
}

// The block must hold DataBytes() bytes, highest power first. The inner loop moves upwards, so r[j
// + 1] is read before it is overwritten.
void ReedSolomon::Parity(std::span<const std::uint8_t> block, std::span<std::uint8_t> parity) const {
  // Long division of block * x^p by the monic generator, as a shift register.
  std::array<std::uint8_t, 16> r{};
  for (std::size_t i = 0; i < DataBytes(); ++i) {
    const std::uint8_t feedback = static_cast<std::uint8_t>(block[i] ^ r[0]);
    for (std::size_t j = 0; j + 1 < parity_; ++j)
      r[j] = static_cast<std::uint8_t>(r[j + 1] ^ Multiply(feedback, generator_[j + 1]));
    r[parity_ - 1] = Multiply(feedback, generator_[parity_]);
  }
  std::copy_n(r.begin(), parity_, parity.begin());
}

// Evaluates the codeword at 2^-k by Horner's rule. For k from 1 to the parity count this is a root
// of the generator, so an intact codeword gives 0.
std::uint8_t ReedSolomon::Syndrome(std::span<const std::uint8_t> codeword, unsigned k) const {
  const std::uint8_t at = exp_[(255 - k % 255) % 255];
  std::uint8_t value = 0;
  for (std::uint8_t c : codeword) value = static_cast<std::uint8_t>(Multiply(value, at) ^ c);
  return value;
}

// Byte j of codeword i lands at j * blocks + i: with 2 blocks, byte 3 of codeword 1 goes to 7. The
// payload must be a whole number of blocks, as a remainder would be dropped.
std::vector<std::uint8_t> ReedSolomon::Interleaved(std::span<const std::uint8_t> payload) const {
  const std::size_t blocks = payload.size() / DataBytes();
  std::vector<std::uint8_t> out(blocks * 255);
  std::array<std::uint8_t, 16> parity{};
  for (std::size_t i = 0; i < blocks; ++i) {
    const auto block = payload.subspan(i * DataBytes(), DataBytes());
    Parity(block, parity);
    for (std::size_t j = 0; j < DataBytes(); ++j) out[j * blocks + i] = block[j];
    for (std::size_t j = 0; j < parity_; ++j) out[(DataBytes() + j) * blocks + i] = parity[j];
  }
  return out;
}

// Parity covers the full payload, though only storedBytes of it are output: one block of 251 with
// 248 stored gives 248 + 4 = 252 bytes.
std::vector<std::uint8_t> ReedSolomon::Contiguous(std::span<const std::uint8_t> payload,
                                                  std::size_t storedBytes) const {
  const std::size_t blocks = payload.size() / DataBytes();
  std::vector<std::uint8_t> out(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(storedBytes));
  std::array<std::uint8_t, 16> parity{};
  for (std::size_t i = 0; i < blocks; ++i) {
    Parity(payload.subspan(i * DataBytes(), DataBytes()), parity);
    out.insert(out.end(), parity.begin(), parity.begin() + static_cast<std::ptrdiff_t>(parity_));
  }
  return out;
}

RandomTable::RandomTable(std::uint64_t seed) {
  auto lcg = [](std::uint64_t x) { return x * 0x343FDull + 0x269EC3ull; };
  t_[0] = static_cast<std::uint32_t>(lcg(seed & 0xFFFFFFFFu));
  t_[1] = static_cast<std::uint32_t>(lcg(seed >> 32));
  // Each word depends on the one before, so the order is fixed.
  for (std::size_t i = 2; i < kSize; ++i) {
    t_[i] = (t_[i - 1] ^ (t_[i - 1] >> 30)) * 0x6C078965u + static_cast<std::uint32_t>(i);
  }
}

std::vector<std::uint8_t> RandomTable::Filler(std::size_t count) const {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The filler repeats after 512 bytes and starts at the table's first word on each call. Words
    // are taken low byte first, so byte 5 is the second byte of t_[1].
    const std::size_t at = i % 512;
    out[i] = static_cast<std::uint8_t>(t_[at / 4] >> (8 * (at % 4)));
  }
  return out;
}

}  // namespace mbx::kit::dwg
