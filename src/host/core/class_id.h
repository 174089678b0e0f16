#pragma once

// Class and interface identifiers: the 128-bit names by which the host asks for a class or an interface.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mbx::host {

/// A 128-bit identifier in the familiar field layout. Compared by value; its text form is
/// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry stores it.
struct ComponentId {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  friend constexpr bool operator==(const ComponentId&, const ComponentId&) = default;
  constexpr bool IsNull() const { return *this == ComponentId{}; }
};

using ClassId = ComponentId;
using InterfaceId = ComponentId;
using CategoryId = ComponentId;

namespace detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

/// Reads "{8-4-4-4-12}" (braces optional, either case); nullopt for anything else.
constexpr std::optional<ComponentId> TryParseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (at == 8 || at == 13 || at == 18 || at == 23) ++at;
    const int high = detail::HexDigit(text[at]);
    const int low = detail::HexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    at += 2;
  }
  ComponentId guid;
  guid.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
               std::uint32_t{bytes[3]};
  guid.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
  return guid;
}

/// For identifiers written in the source: a malformed literal fails the build when used in a constant expression.
consteval ComponentId ParseGuid(std::string_view text) {
  const auto guid = TryParseGuid(text);
  if (!guid) throw std::invalid_argument("malformed identifier");
  return *guid;
}

/// "{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}".
std::string FormatGuid(const ComponentId& guid);

}  // namespace mbx::host
