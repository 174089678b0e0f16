/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore the locale. The
 * formatters write into fixed stack buffers, and the two that take a digit count fall back to the
 * shortest form when the result does not fit. The parsers trim blanks, drop a leading plus sign
 * and accept a number only if it uses up all the remaining text.
 */
#include "base/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace mbx {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Shared by both integer widths. The plus sign is removed because from_chars does not accept one.
template <class Int>
std::optional<Int> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  Int value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" stops at the "a" and is refused by the end check; "2147483648" read as 32 bits is
  // refused through `error`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string FormatShortest(double value) {
  std::array<char, 32> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("nan");
}

std::string FormatFixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so with sign and point 89 decimals still
  // fit.
  std::array<char, 400> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  return error == std::errc() ? std::string(buffer.data(), end) : FormatShortest(value);
}

// With three significant digits 1234567 becomes "1.23e+06".
std::string FormatGeneral(double value, int significant) {
  std::array<char, 64> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, significant);
  return error == std::errc() ? std::string(buffer.data(), end) : FormatShortest(value);
}

std::optional<double> ParseDouble(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double value = 0;
  // Exponents, "inf" and "nan" are accepted, so a result need not be finite; "1e400" is out of
  // range and gives nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }
std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }

}  // namespace mbx
