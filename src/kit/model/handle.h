#pragma once
// Handles: the 64-bit identities of a drawing's objects, as DXF writes them in hexadecimal and DWG in bytes.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mbx::kit {

/// An object's identity within one drawing. Zero is the null handle, which no object carries.
struct Handle {
  std::uint64_t value = 0;

  constexpr Handle() = default;
  constexpr explicit Handle(std::uint64_t v) : value(v) {}
  constexpr bool IsNull() const { return value == 0; }
  constexpr explicit operator bool() const { return value != 0; }
  friend constexpr auto operator<=>(Handle, Handle) = default;

  /// Upper-case hexadecimal without leading zeros, as DXF writes it ("1F"); the null handle is "0".
  std::string Hex() const;
  /// Reads hexadecimal text; nullopt for empty text, other characters or more than 16 digits.
  static std::optional<Handle> FromHex(std::string_view text);
};

struct HandleHash {
  std::size_t operator()(Handle h) const { return std::hash<std::uint64_t>{}(h.value); }
};

}  // namespace mbx::kit
