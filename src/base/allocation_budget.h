#pragma once

// How much reading one file may unpack in all.

#include <cstdint>
#include <optional>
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
  /// Takes `bytes`; throws FormatError naming `what` when fewer are left, at `offset` where the part has a place in
  /// the file (a compressed stream's content has none).
  void Take(std::uint64_t bytes, std::string_view what, std::optional<std::uint64_t> offset = std::nullopt);
  /// Throws the FormatError for `what`, which was found to unpack to more than is left.
  [[noreturn]] void Refuse(std::string_view what, std::optional<std::uint64_t> offset = std::nullopt) const;

 private:
  std::uint64_t fileSize_, total_, left_;
};

}  // namespace mbx
