#pragma once

// Numbers as text without the locale: a drawing written in Germany must read in Japan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mbx {

/// The shortest text that reads back as exactly `value` ("0.1", "1e+300", "nan", "inf").
std::string FormatShortest(double value);
/// `decimals` digits after the point, correctly rounded from the binary value, as printf does.
std::string FormatFixed(double value, int decimals);
/// Up to `significant` significant digits, trailing zeros removed ("%.*g").
std::string FormatGeneral(double value, int significant);

/// Parses a whole string (surrounding blanks allowed); nullopt when anything else is left over or it overflows.
std::optional<double> ParseDouble(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace mbx
