#pragma once

// How much reading one file may unpack in all.

#include <cstdint>
#include <string_view>

namespace mbx {

/// The bytes that reading one file may unpack in all: a multiple of the file's size, never less than a floor. Each
/// part of a file can look sane on its own (a section within its limit, a stream that inflates no further than any
/// stream may) while their sum asks for gigabytes; the budget refuses the file at the part that passes it, with an
/// error rather than an exhausted memory. The real drawings unpack to at most six times their size.
class AllocationBudget {
 public:
  static constexpr std::uint64_t kMultiple = 64;
  static constexpr std::uint64_t kFloor = std::uint64_t{256} << 20;

  explicit AllocationBudget(std::uint64_t fileSize);

  std::uint64_t Left() const { return left_; }
  /// Takes `bytes`; throws FormatError at `offset` naming `what` when fewer are left.
  void Take(std::uint64_t bytes, std::string_view what, std::uint64_t offset = 0);
  /// Throws the FormatError for `what`, which was found to unpack to more than is left.
  [[noreturn]] void Refuse(std::string_view what, std::uint64_t offset = 0) const;

 private:
  std::uint64_t fileSize_, total_, left_;
};

}  // namespace mbx
