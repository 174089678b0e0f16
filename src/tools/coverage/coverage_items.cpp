/*
 * Turns feature fields and values into coverage items and back again. ItemNames decides which
 * fields of a class carry an item and leaves an empty name in the place of each one that does not.
 * ConvertFeatureAttributes then walks a row by the same indexes, so names and fields have to stay
 * in one order. Dates pass through AutomationDateToTm on the way in. ItemField and ItemValue take
 * the opposite path, from an item to the field and value that store it.
 */
#include "tools/coverage/coverage_items.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace mbx::tools::coverage {
namespace {

using host::geodata::FieldType;
using host::topology::EngineItem;
using host::topology::ItemKind;

bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Beyond ASCII, a code point is a letter when case folding changes it, or when it lies in U+00C0
// to U+024F, which also takes in letters that folding leaves alone.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || (c > 0x7f && FoldCase(c) != c) || (c >= 0xc0 && c <= 0x24f); }

std::string CutToBytes(std::string_view name, std::size_t bytes) { return std::string(FitBytes(name, bytes)); }

/// Days from 1 January of year 0 in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day falls at the end of a year and the month formula
  // needs no leap case.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The last term makes 1970-01-01 day 0: that date gives era 4 and doe 135080, so 584388 + 135080
  // - 719468 = 0. AutomationDateToTm relies on this origin for the day of the year.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

bool IsValidCoverageItemName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t position = 0;
  bool first = true;
  while (position < name.size()) {
    const char32_t c = NextCodePoint(name, position);
    const bool special = c < 0x80 && std::string_view("#$&*+-./_").find(static_cast<char>(c)) != std::string_view::npos;
    // Digits and the special characters count only after the first position, so "A-1" passes and
    // "1-A" or "_A" does not.
    const bool ok = IsLetter(c) || (!first && ((c >= '0' && c <= '9') || special));
    if (!ok || c == 0) return false;
    first = false;
  }
  return true;
}

std::string MakeUniqueFieldName(const host::geodata::Fields& fields, const std::string& name) {
  std::string candidate = name;
  // The number is always added to the passed name, so with NAME and NAME_1 held the result is
  // NAME_2 and not NAME_1_2. The length is not limited here.
  for (long n = 1; fields.FindField(candidate) >= 0; ++n) candidate = name + "_" + std::to_string(n);
  return candidate;
}

std::vector<std::string> ItemNames(const host::geodata::Fields& fields, const std::vector<bool>& carried) {
  std::vector<std::string> names;
  host::geodata::Fields taken;
  bool firstCarried = true;
  for (std::size_t index = 0; index < fields.Count(); ++index) {
    const host::geodata::Field& field = fields.At(index);
    const auto type = static_cast<int>(field.type);
    // Types 0 to 5 pass by their number and BigInteger by name, so the order of the enum matters
    // here. An empty `carried` lets every field through; otherwise an index past its end counts as
    // not carried.
    if (type < 0 || (type > 5 && field.type != FieldType::BigInteger) ||
        (!carried.empty() && (index >= carried.size() || !carried[index]))) {
      // The empty name keeps the result aligned with the fields; dropping it would shift each
      // later name onto the wrong column.
      names.emplace_back();
      continue;
    }
    std::string name = field.name;
    if (!IsValidCoverageItemName(name)) {
      // The prefix mends a bad first character only: "2ND" becomes "I_2ND", while a name with a
      // space inside stays invalid and carries no item.
      name.insert(0, "I_");
      if (!IsValidCoverageItemName(name)) {
        names.emplace_back();
        continue;
      }
    }
    // The flag is used up only by a field that passed the type and name checks, so "$ID" goes to
    // the first carried field that really yields an item. No other name can clash with it, since a
    // valid one begins with a letter.
    if (!carried.empty() && std::exchange(firstCarried, false)) name = "$ID";
    const std::string base = CutToBytes(name, kItemNameBytes);
    name = base;
    // Numbered names stay within 16 bytes: the base gives way to the suffix.
    for (long n = 1; taken.FindField(name) >= 0; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      // With ABCDEFGHIJKLMNOP already taken, the next field of that base becomes ABCDEFGHIJKLMN_1,
      // still 16 bytes.
      name = CutToBytes(base, kItemNameBytes - suffix.size()) + suffix;
    }
    host::geodata::Field item;
    item.name = name;
    taken.Append(item);
    names.push_back(name);
  }
  return names;
}

std::optional<std::tm> AutomationDateToTm(double date) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(date >= -657434.0 && date <= 2958465.0)) return std::nullopt;
  // Half a second is added away from zero because the time is truncated below; without it a
  // fraction just under a whole second would lose that second.
  const double rounded = date > 0.0 ? date + 0.5 / 86400 : date - 0.5 / 86400;
  const auto dayNumber = static_cast<std::int64_t>(std::trunc(rounded));
  double whole = 0;
  // The fraction counts forward within the day for negative dates too: -1.25 is day -1,
  // 1899-12-29, at 06:00.
  const auto seconds = static_cast<std::int64_t>(std::modf(std::fabs(rounded), &whole) * 86400);
  // Days from 1970-01-01 of 1899-12-30 is -25569.
  const std::int64_t days = dayNumber - 25569;
  const std::int64_t z = days + 719468;
  // An era is 400 years or 146097 days. The steps from here undo DaysFromCivil, again with years
  // that begin in March.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // Months count from March as 0, so 10 and 11 are January and February of the next calendar year,
  // which is why the year below gains one for them.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  std::tm tm{};
  tm.tm_sec = static_cast<int>(seconds % 60);
  tm.tm_min = static_cast<int>(seconds / 60 % 60);
  tm.tm_hour = static_cast<int>(seconds / 3600);
  tm.tm_mday = static_cast<int>(day);
  tm.tm_mon = static_cast<int>(month) - 1;
  tm.tm_year = static_cast<int>(year) - 1900;
  // Adding 11 instead of 4 keeps the sum positive for days before 1970: day -1 gives 10 % 7 = 3, a
  // Wednesday.
  tm.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
  return tm;
}

std::vector<EngineItem> ConvertFeatureAttributes(const host::geodata::Row& row, const std::vector<std::string>& names,
                                                 const std::vector<bool>& integersAsDoubles) {
  std::vector<EngineItem> items;
  const host::geodata::Fields& fields = row.GetFields();
  for (std::size_t i = 0; i < fields.Count() && i < names.size(); ++i) {
    if (names[i].empty()) continue;
    const host::geodata::Field& field = fields.At(i);
    const host::Variant& value = row.Value(i);
    EngineItem item;
    item.name = names[i];
    switch (field.type) {
      case FieldType::SmallInteger:
        item.kind = ItemKind::Short, item.size = 2;
        item.value = static_cast<std::int16_t>(value.AsInt64().value_or(0));
        break;
      case FieldType::Integer:
        item.kind = ItemKind::Long, item.size = 4;
        item.value = static_cast<std::int32_t>(value.AsInt64().value_or(0));
        break;
      case FieldType::BigInteger:
        // The item kind follows the field's flag and not the row's value, so the column has one
        // kind in all rows.
        if (i < integersAsDoubles.size() && integersAsDoubles[i]) {
          item.kind = ItemKind::Double, item.size = 8;
          item.value = value.AsDouble().value_or(0.0);
        } else {
          item.kind = ItemKind::Long, item.size = 4;
          item.value = static_cast<std::int32_t>(value.AsInt64().value_or(0));
        }
        break;
      case FieldType::Single:
        item.kind = ItemKind::Float, item.size = 4;
        item.value = static_cast<float>(value.AsDouble().value_or(0.0));
        break;
      case FieldType::Double:
        item.kind = ItemKind::Double, item.size = 8;
        item.value = value.AsDouble().value_or(0.0);
        break;
      case FieldType::String: {
        // A missing or too large length falls back to the widest item. The width counts
        // characters, and the byte limit below allows four bytes for each: length 50 gives at most
        // 200 bytes.
        const std::int32_t width =
            field.length <= 0 || field.length > kMaxItemTextWidth ? kMaxItemTextWidth : field.length;
        item.kind = ItemKind::Text, item.size = width;
        const std::string text = value.IsMissing() ? std::string() : value.AsText().value_or(std::string());
        item.value = std::string(
            FitBytes(FirstCharacters(text, static_cast<std::size_t>(width)), static_cast<std::size_t>(width) * 4));
        break;
      }
      case FieldType::Date: {
        item.kind = ItemKind::Date, item.size = 36;
        const auto* date = value.Get<host::Date>();
        // A null date and one outside the range of AutomationDateToTm both end as an empty
        // optional, which ItemValue stores as null.
        item.value = date != nullptr ? AutomationDateToTm(date->days) : std::nullopt;
        break;
      }
      default:
        // This continues the loop over the fields, so a type without an item kind adds nothing
        // even when it has a name.
        continue;
    }
    items.push_back(std::move(item));
  }
  return items;
}

host::geodata::Field ItemField(const EngineItem& item) {
  host::geodata::Field field;
  field.name = item.name;
  switch (item.kind) {
    case ItemKind::Short:
      field.type = FieldType::SmallInteger;
      break;
    case ItemKind::Long:
      field.type = FieldType::Integer;
      break;
    case ItemKind::Float:
      field.type = FieldType::Single;
      break;
    case ItemKind::Double:
      field.type = FieldType::Double;
      break;
    case ItemKind::Text:
      field.type = FieldType::String;
      // Only text needs its size in the field; the other kinds have a width fixed by their type.
      field.length = item.size;
      break;
    case ItemKind::Date:
      field.type = FieldType::Date;
      break;
  }
  return field;
}

host::Variant ItemValue(const EngineItem& item) {
  return std::visit(
      [](const auto& v) -> host::Variant {
        using T = std::decay_t<decltype(v)>;
        // Dates alone need a conversion, which undoes the tm offsets of 1900 years and one month;
        // the other alternatives keep their own type in the Variant.
        if constexpr (std::is_same_v<T, std::optional<std::tm>>) {
          if (!v) return host::Variant(host::Variant::NullValue{});
          return host::Variant(
              host::Date::FromCivil(v->tm_year + 1900, v->tm_mon + 1, v->tm_mday, v->tm_hour, v->tm_min, v->tm_sec));
        } else {
          return host::Variant(v);
        }
      },
      item.value);
}

}  // namespace mbx::tools::coverage
