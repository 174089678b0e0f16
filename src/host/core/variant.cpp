#include "host/core/variant.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string_view>

#include "base/number_text.h"
#include "base/utf8.h"
#include "host/core/string_utils.h"

namespace mbx::host {
namespace {

// Days from 0001-01-01 style civil date to the Unix epoch; Howard Hinnant's algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// 1899-12-30, the zero of automation dates, in Unix days.
constexpr std::int64_t kDateZero = -25569;

struct Numeric {
  bool isInteger;
  std::int64_t integer;
  double real;
};

std::optional<Numeric> NumericOf(const Variant& v) {
  if (const auto* p = v.Get<std::int16_t>()) return Numeric{true, *p, double(*p)};
  if (const auto* p = v.Get<std::int32_t>()) return Numeric{true, *p, double(*p)};
  if (const auto* p = v.Get<std::int64_t>()) return Numeric{true, *p, double(*p)};
  if (const auto* p = v.Get<bool>()) return Numeric{true, *p ? -1 : 0, *p ? -1.0 : 0.0};
  if (const auto* p = v.Get<float>()) return Numeric{false, 0, double(*p)};
  if (const auto* p = v.Get<double>()) return Numeric{false, 0, *p};
  if (const auto* p = v.Get<Date>()) return Numeric{false, 0, p->days};
  if (const auto* p = v.Get<std::string>()) {
    const std::string_view text = TrimBlanks(*p);
    if (auto i = ParseInt64(text)) return Numeric{true, *i, double(*i)};
    if (auto d = ParseDouble(text)) return Numeric{false, 0, *d};
  }
  return std::nullopt;
}

// Rounds half to even into [lo, hi], as automation conversions do.
std::optional<std::int64_t> ToInteger(const Numeric& n, std::int64_t lo, std::int64_t hi) {
  if (n.isInteger) {
    if (n.integer < lo || n.integer > hi) return std::nullopt;
    return n.integer;
  }
  if (!std::isfinite(n.real)) return std::nullopt;
  const double r = std::nearbyint(n.real);  // default rounding mode: half to even
  if (r < static_cast<double>(lo) || r >= -static_cast<double>(std::numeric_limits<std::int64_t>::min()) ||
      r > static_cast<double>(hi))
    return std::nullopt;
  const auto i = static_cast<std::int64_t>(r);
  if (i < lo || i > hi) return std::nullopt;
  return i;
}

std::string ToText(const Variant& v) {
  if (const auto* p = v.Get<std::string>()) return *p;
  if (const auto* p = v.Get<std::int16_t>()) return std::to_string(*p);
  if (const auto* p = v.Get<std::int32_t>()) return std::to_string(*p);
  if (const auto* p = v.Get<std::int64_t>()) return std::to_string(*p);
  if (const auto* p = v.Get<bool>()) return *p ? "True" : "False";
  if (const auto* p = v.Get<float>()) return FormatGeneral(*p, 7);
  if (const auto* p = v.Get<double>()) return FormatShortest(*p);
  if (const auto* p = v.Get<Date>()) return p->ToIsoText();
  if (const auto* p = v.Get<Guid>()) return p->ToText();
  return {};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ReadDigits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

}  // namespace

std::string Guid::ToText() const {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out = "{";
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  out += '}';
  return out;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  Guid guid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    guid.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return guid;
}

Guid Guid::Generate() {
  static std::mt19937_64 engine{std::random_device{}()};
  Guid guid;
  for (std::size_t i = 0; i < 16; i += 8) {
    const std::uint64_t r = engine();
    for (std::size_t k = 0; k < 8; ++k) guid.bytes[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
  }
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

Date Date::FromCivil(int year, int month, int day, int hour, int minute, double second) {
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDateZero;
  const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  // Automation dates before the zero keep the time as a positive fraction of a negative day number.
  return Date{days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction};
}

Date::Civil Date::ToCivil() const {
  const double whole = std::trunc(days);
  double fraction = std::fabs(days - whole);
  auto dayNumber = static_cast<std::int64_t>(whole);
  // Round to the millisecond so 0.5 days is exactly noon and times do not print as 11:59:59.999.
  auto millis = static_cast<std::int64_t>(std::llround(fraction * 86400000.0));
  if (millis >= 86400000) {
    millis -= 86400000;
    dayNumber += days >= 0 ? 1 : -1;
  }
  Civil civil{};
  CivilFromDays(dayNumber + kDateZero, civil.year, civil.month, civil.day);
  civil.hour = static_cast<int>(millis / 3600000);
  civil.minute = static_cast<int>(millis / 60000 % 60);
  civil.second = static_cast<double>(millis % 60000) / 1000.0;
  return civil;
}

std::string Date::ToIsoText() const {
  const Civil c = ToCivil();
  std::array<char, 64> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02d", c.year, c.month, c.day);
  std::string out = buffer.data();
  if (c.hour != 0 || c.minute != 0 || c.second != 0.0) {
    const int whole = static_cast<int>(c.second);
    const int millis = static_cast<int>(std::lround((c.second - whole) * 1000.0));
    std::snprintf(buffer.data(), buffer.size(), "T%02d:%02d:%02d", c.hour, c.minute, whole);
    out += buffer.data();
    if (millis != 0) {
      std::snprintf(buffer.data(), buffer.size(), ".%03d", millis);
      out += buffer.data();
    }
  }
  return out;
}

std::optional<Date> Date::ParseIso(std::string_view text) {
  text = TrimBlanks(text);
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0.0;
  if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return {};
  ++pos;
  if (!ReadDigits(text, pos, 2, month) || pos >= text.size() || (text[pos] != '-' && text[pos] != '/')) return {};
  ++pos;
  if (!ReadDigits(text, pos, 2, day)) return {};
  if (pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
    ++pos;
    if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos] != ':') return {};
    ++pos;
    if (!ReadDigits(text, pos, 2, minute)) return {};
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadDigits(text, pos, 2, second)) return {};
      if (pos < text.size() && text[pos] == '.') {
        const std::size_t begin = pos;
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == begin + 1) return {};
        fraction = ParseDouble(std::string("0") + std::string(text.substr(begin, pos - begin))).value_or(0.0);
      }
    }
  }
  std::int16_t zone = Date::kNoZone;
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
    zone = Date::kUtcZone;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-') && pos > 10) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int zoneHours = 0, zoneMinutes = 0;
    if (!ReadDigits(text, pos, 2, zoneHours) || zoneHours > 14) return {};
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (pos < text.size() && (!ReadDigits(text, pos, 2, zoneMinutes) || zoneMinutes % 15 != 0)) return {};
    zone = static_cast<std::int16_t>(Date::kUtcZone + sign * (zoneHours * 4 + zoneMinutes / 15));
  }
  if (pos != text.size()) return {};
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return {};
  int checkYear = 0, checkMonth = 0, checkDay = 0;
  CivilFromDays(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)), checkYear, checkMonth,
                checkDay);
  if (checkMonth != month || checkDay != day) return {};  // 2023-02-30
  Date date = FromCivil(year, month, day, hour, minute, second + fraction);
  date.zone = zone;
  return date;
}

std::string Date::ZoneSuffix() const {
  if (zone == kUtcZone) return "Z";
  if (zone < kUtcZone - 14 * 4 || zone > kUtcZone + 14 * 4) return "";
  const int quarters = std::abs(zone - kUtcZone);
  std::array<char, 16> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%c%02d:%02d", zone < kUtcZone ? '-' : '+', quarters / 4,
                quarters % 4 * 15);
  return buffer.data();
}

VariantType Variant::Type() const {
  static constexpr std::array kTypes = {VariantType::Empty,  VariantType::Null,  VariantType::Int16,
                                        VariantType::Int32,  VariantType::Int64, VariantType::Single,
                                        VariantType::Double, VariantType::Bool,  VariantType::Date,
                                        VariantType::Guid,   VariantType::Text,  VariantType::Blob};
  return kTypes[value_.index()];
}

std::optional<Variant> Variant::ChangeType(VariantType type) const {
  if (IsEmpty() || IsNull() || Type() == type) return *this;
  switch (type) {
    case VariantType::Empty:
      return Variant();
    case VariantType::Null:
      return Variant::Null();
    case VariantType::Text:
      if (Get<Blob>()) return std::nullopt;
      return Variant(ToText(*this));
    case VariantType::Blob:
      return std::nullopt;
    case VariantType::Guid:
      if (const auto* p = Get<std::string>()) {
        if (auto g = Guid::Parse(*p)) return Variant(*g);
      }
      return std::nullopt;
    case VariantType::Date:
      if (const auto* p = Get<std::string>()) {
        if (auto d = Date::ParseIso(*p)) return Variant(*d);
        return std::nullopt;
      }
      break;
    case VariantType::Bool:
      if (const auto* p = Get<std::string>()) {
        const std::string_view text = TrimBlanks(*p);
        if (EqualsNoCase(text, "true")) return Variant(true);
        if (EqualsNoCase(text, "false")) return Variant(false);
      }
      break;
    default:
      break;
  }
  if (Get<Guid>() || Get<Blob>()) return std::nullopt;
  const auto n = NumericOf(*this);
  if (!n) return std::nullopt;
  switch (type) {
    case VariantType::Int16:
      if (auto i = ToInteger(*n, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()))
        return Variant(static_cast<std::int16_t>(*i));
      return std::nullopt;
    case VariantType::Int32:
      if (auto i = ToInteger(*n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
        return Variant(static_cast<std::int32_t>(*i));
      return std::nullopt;
    case VariantType::Int64:
      if (auto i = ToInteger(*n, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()))
        return Variant(*i);
      return std::nullopt;
    case VariantType::Single: {
      const double d = n->isInteger ? static_cast<double>(n->integer) : n->real;
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
      return Variant(static_cast<float>(d));
    }
    case VariantType::Double:
      return Variant(n->isInteger ? static_cast<double>(n->integer) : n->real);
    case VariantType::Date:
      if (n->isInteger) return Variant(Date{static_cast<double>(n->integer)});
      if (!std::isfinite(n->real)) return std::nullopt;
      return Variant(Date{n->real});
    case VariantType::Bool:
      return Variant(n->isInteger ? n->integer != 0 : n->real != 0.0);
    default:
      return std::nullopt;
  }
}

// Each As* answers a value of its own type directly: rows are converted by the million, most of them as they are.
std::optional<double> Variant::AsDouble() const {
  if (const auto* same = Get<double>()) return *same;
  if (IsMissing()) return std::nullopt;
  auto v = ChangeType(VariantType::Double);
  return v ? std::optional<double>(*v->Get<double>()) : std::nullopt;
}

std::optional<std::int64_t> Variant::AsInt64() const {
  if (const auto* same = Get<std::int64_t>()) return *same;
  if (IsMissing()) return std::nullopt;
  auto v = ChangeType(VariantType::Int64);
  return v ? std::optional<std::int64_t>(*v->Get<std::int64_t>()) : std::nullopt;
}

std::optional<std::int32_t> Variant::AsInt32() const {
  if (const auto* same = Get<std::int32_t>()) return *same;
  if (const auto* narrow = Get<std::int16_t>()) return *narrow;
  if (IsMissing()) return std::nullopt;
  auto v = ChangeType(VariantType::Int32);
  return v ? std::optional<std::int32_t>(*v->Get<std::int32_t>()) : std::nullopt;
}

std::optional<std::string> Variant::AsText() const {
  if (IsMissing() || Get<Blob>()) return std::nullopt;
  return ToText(*this);
}

std::string Variant::ToDisplayText() const {
  if (const auto* p = Get<Blob>()) return "<" + std::to_string(p->size()) + " bytes>";
  return ToText(*this);
}

bool IsValidFieldValue(const Variant& value, VariantType type) {
  if (value.IsMissing()) return false;
  if (const auto* text = value.Get<std::string>(); text && text->empty()) return false;
  return value.ChangeType(type).has_value();
}

}  // namespace mbx::host
