#pragma once

// The Reed-Solomon codes that protect the pages of 2007 files, and the pseudo-random table that fills their gaps.
// Readers may check or even repair the parity, so it must be the true remainder: a page whose parity is zero or
// copied passes a reader that ignores it and fails one that does not.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mbx::kit::dwg {

/// One of the two codes: 255-byte codewords of `DataBytes()` data bytes, the first byte the highest coefficient.
class ReedSolomon {
 public:
  /// 239 data bytes and 16 of parity over GF(256) modulo 0x169: the header and the maps.
  static const ReedSolomon& System();
  /// 251 data bytes and 4 of parity over GF(256) modulo 0x11D: the data pages.
  static const ReedSolomon& Data();

  std::size_t DataBytes() const { return 255 - parity_; }
  std::size_t ParityBytes() const { return parity_; }
  /// The generator's coefficients, highest first.
  std::span<const std::uint8_t> Generator() const { return {generator_.data(), parity_ + 1}; }
  /// The parity of one block of DataBytes() bytes.
  void Parity(std::span<const std::uint8_t> block, std::span<std::uint8_t> parity) const;
  /// The value at 2^-k of the codeword as a polynomial; 0 for k = 1..ParityBytes() in a sound codeword.
  std::uint8_t Syndrome(std::span<const std::uint8_t> codeword, unsigned k) const;

  /// `payload` (a multiple of DataBytes() long) coded and interleaved: byte j of codeword i at j * N + i.
  std::vector<std::uint8_t> Interleaved(std::span<const std::uint8_t> payload) const;
  /// Contiguous coding: the payload's first `storedBytes` as they are, then the N parity groups.
  std::vector<std::uint8_t> Contiguous(std::span<const std::uint8_t> payload, std::size_t storedBytes) const;

 private:
  ReedSolomon(unsigned polynomial, std::size_t parity);
  std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) const;

  std::size_t parity_;
  std::array<std::uint8_t, 256> exp_{}, log_{};
  std::array<std::uint8_t, 17> generator_{};
};

/// The table of u32s that the file header's random seed gives.
class RandomTable {
 public:
  explicit RandomTable(std::uint64_t seed);
  std::uint32_t operator[](std::size_t i) const { return t_[i]; }
  /// `count` bytes of the table's first 128 entries, repeated as needed.
  std::vector<std::uint8_t> Filler(std::size_t count) const;
  /// Two entries as one u64, high first, from `index`.
  std::uint64_t Draw(std::size_t index) const { return (std::uint64_t{t_[index]} << 32) | t_[index + 1]; }
  static constexpr std::size_t kSize = 312;

 private:
  std::array<std::uint32_t, kSize> t_{};
};

}  // namespace mbx::kit::dwg
