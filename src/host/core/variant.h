#pragma once

// A field value: what a row holds in one column and what tools pass around as a parameter's value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mbx::host {

/// The value kinds, numbered as the automation variant types they stand for, so that a type logged or compared by
/// number means what callers expect (text is 8, a 16-bit integer 2, a double 5).
enum class VariantType : std::uint16_t {
  Empty = 0,
  Null = 1,
  Int16 = 2,
  Int32 = 3,
  Single = 4,
  Double = 5,
  Date = 7,
  Text = 8,
  Bool = 11,
  Int64 = 20,
  Guid = 72,
  Blob = 0x2011,  ///< an array of bytes
};

/// A globally unique id, kept as its 16 bytes in the textual order ("{00112233-4455-6677-8899-AABBCCDDEEFF}").
struct Guid {
  std::array<std::uint8_t, 16> bytes{};
  /// Braced upper-case text.
  std::string ToText() const;
  /// Accepts the text with or without braces, any case.
  static std::optional<Guid> Parse(std::string_view text);
  /// A random (version 4) id.
  static Guid Generate();
  friend bool operator==(const Guid&, const Guid&) = default;
};

/// A date and time as days since 1899-12-30 with the time as the fraction, the automation convention: it converts to
/// and from a double without loss, which the copy engine relies on for date-to-number rules.
struct Date {
  /// The zone a date and time was given in, numbered as the stores number it: none given, local time, or UTC
  /// (kUtcZone) plus quarter hours east.
  static constexpr std::int16_t kNoZone = 0;
  static constexpr std::int16_t kLocalZone = 1;
  static constexpr std::int16_t kUtcZone = 100;

  double days = 0.0;
  std::int16_t zone = kNoZone;

  static Date FromCivil(int year, int month, int day, int hour = 0, int minute = 0, double second = 0.0);
  struct Civil {
    int year, month, day, hour, minute;
    double second;
  };
  Civil ToCivil() const;
  /// "YYYY-MM-DD" when the time is midnight, else "YYYY-MM-DDTHH:MM:SS" (with fractional seconds when present).
  std::string ToIsoText() const;
  /// "Z" for UTC, "+HH:MM" or "-HH:MM" for another given zone, "" when none was given or it is local.
  std::string ZoneSuffix() const;
  /// Reads "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" or with a "T", then an optional zone: "Z", "+HH[:MM]" or
  /// "-HH[:MM]".
  static std::optional<Date> ParseIso(std::string_view text);
  friend bool operator==(const Date&, const Date&) = default;
};

using Blob = std::vector<std::uint8_t>;

/// A field value. Empty and Null are distinct (an unset parameter versus a database null) but both count as
/// "no value" for IsValidFieldValue.
class Variant {
 public:
  struct EmptyValue {
    friend bool operator==(EmptyValue, EmptyValue) = default;
  };
  struct NullValue {
    friend bool operator==(NullValue, NullValue) = default;
  };

  Variant() = default;
  Variant(NullValue /*null*/) : value_(NullValue{}) {}
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(std::int64_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(Date v) : value_(v) {}
  Variant(Guid v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(Blob v) : value_(std::move(v)) {}

  static Variant Null() { return Variant(NullValue{}); }

  VariantType Type() const;
  bool IsEmpty() const { return std::holds_alternative<EmptyValue>(value_); }
  bool IsNull() const { return std::holds_alternative<NullValue>(value_); }
  /// Empty or Null.
  bool IsMissing() const { return IsEmpty() || IsNull(); }

  template <class T>
  const T* Get() const {
    return std::get_if<T>(&value_);
  }

  /// Converts as the automation rules do: numbers between each other when the value fits (reals round half to
  /// even into integers, overflow fails), text to numbers when the whole text is a number (no locale),
  /// numbers and dates to text in their shortest exact form, booleans as -1/0 numbers and "True"/"False" text, dates
  /// to and from doubles as days. Null converts to Null, Empty to Empty. Nullopt when the conversion cannot be done.
  std::optional<Variant> ChangeType(VariantType type) const;

  /// Convenience conversions; nullopt when the value is missing or does not convert.
  std::optional<double> AsDouble() const;
  std::optional<std::int64_t> AsInt64() const;
  std::optional<std::int32_t> AsInt32() const;
  std::optional<std::string> AsText() const;

  /// Text for messages: Null and Empty give "".
  std::string ToDisplayText() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<EmptyValue, NullValue, std::int16_t, std::int32_t, std::int64_t, float, double, bool, Date, Guid,
               std::string, Blob>
      value_;
};

/// True when the value is present (not Empty, not Null), not empty text, and converts to `type`.
bool IsValidFieldValue(const Variant& value, VariantType type);

}  // namespace mbx::host
