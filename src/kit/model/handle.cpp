/*
 * Converts handles to hexadecimal text and back. Text from Hex read by FromHex gives the same
 * value; FromHex also takes lower case, leading zeros and blanks around the digits.
 */
#include "kit/model/handle.h"

namespace mbx::kit {

std::string Handle::Hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Sixteen digits of four bits hold all 64 bits, so no value overflows the buffer.
  char buffer[16];
  int n = 0;
  std::uint64_t v = value;
  // The digits come out lowest first and are reversed below. The test comes last so that zero
  // still yields one digit.
  do {
    buffer[n++] = kDigits[v & 15];
    v >>= 4;
  } while (v != 0);
  std::string text(static_cast<std::size_t>(n), '0');
  for (int i = 0; i < n; ++i) text[static_cast<std::size_t>(i)] = buffer[n - 1 - i];
  return text;
}

std::optional<Handle> Handle::FromHex(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  // With at most 16 digits the shifts below lose no bits.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // For "1F": 1, then 1 * 16 + 15 = 31.
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  return Handle(v);
}

}  // namespace mbx::kit
