/*
 * Combines the values of several input fields into one output value, and cuts character ranges out
 * of single values. Merge first drops the missing inputs and then applies the rule to what is
 * left, so the helpers for sums and extremes can count on at least one value that is present. A
 * value that does not suit the rule raises FieldValueError instead of being skipped.
 */
#include "host/framework/field_merge.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace mbx::host::framework {
namespace {

constexpr std::array<std::pair<MergeRule, std::string_view>, 8> kRuleNames = {{{MergeRule::First, "first"},
                                                                               {MergeRule::Last, "last"},
                                                                               {MergeRule::Join, "join"},
                                                                               {MergeRule::Sum, "sum"},
                                                                               {MergeRule::Mean, "mean"},
                                                                               {MergeRule::Min, "min"},
                                                                               {MergeRule::Max, "max"},
                                                                               {MergeRule::Count, "count"}}};

// Booleans count as integers, so summing flags gives a whole number.
bool IsIntegral(const Variant& value) {
  const VariantType type = value.Type();
  return type == VariantType::Int16 || type == VariantType::Int32 || type == VariantType::Int64 ||
         type == VariantType::Bool;
}

double NumberOf(const Variant& value, std::string_view rule) {
  if (const std::optional<double> number = value.AsDouble()) return *number;
  throw FieldValueError("\"" + value.ToDisplayText() + "\" is not a number, which the rule " + std::string(rule) +
                        " needs");
}

std::string TextOf(const Variant& value) {
  if (const std::optional<std::string> text = value.AsText()) return *text;
  throw FieldValueError("a value of this kind cannot be joined as text");
}

// Integers are added exactly in 64 bits; a single value of another kind turns the whole sum into a
// double, as with 1 and 2.5 giving 3.5.
Variant Sum(std::span<const Variant* const> values) {
  bool integral = true;
  for (const Variant* value : values) integral = integral && IsIntegral(*value);
  if (integral) {
    std::int64_t sum = 0;
    for (const Variant* value : values) {
      // On overflow the partial sum is useless, so it is dropped and all values are added again as
      // doubles, trading exactness for range.
      if (__builtin_add_overflow(sum, *value->AsInt64(), &sum)) {
        integral = false;
        break;
      }
    }
    if (integral) return Variant(sum);
  }
  double sum = 0.0;
  for (const Variant* value : values) sum += NumberOf(*value, "sum");
  return Variant(sum);
}

// Returns the winning value itself, not the number it was compared by, so its type survives. The
// strict comparisons let the earliest of equal values win.
Variant Extreme(std::span<const Variant* const> values, bool maximum) {
  bool allText = true;
  for (const Variant* value : values) allText = allText && value->Type() == VariantType::Text;
  const Variant* best = values.front();
  // Text is compared byte by byte only when all values are text, so "10" sorts before "9". With
  // one number among them everything is compared as numbers, and text that is not a number throws.
  if (allText) {
    for (const Variant* value : values) {
      const std::string& a = *value->Get<std::string>();
      const std::string& b = *best->Get<std::string>();
      if (maximum ? a > b : a < b) best = value;
    }
    return *best;
  }
  const std::string_view rule = maximum ? "max" : "min";
  double bestNumber = NumberOf(*best, rule);
  for (const Variant* value : values) {
    const double number = NumberOf(*value, rule);
    if (maximum ? number > bestNumber : number < bestNumber) {
      best = value;
      bestNumber = number;
    }
  }
  return *best;
}

}  // namespace

std::string_view MergeRuleName(MergeRule rule) {
  for (const auto& [r, name] : kRuleNames) {
    if (r == rule) return name;
  }
  // The fallback is the rule a FieldMap has by default.
  return "first";
}

std::optional<MergeRule> ParseMergeRule(std::string_view name) {
  for (const auto& [rule, keyword] : kRuleNames) {
    if (EqualsNoCase(keyword, name)) return rule;
  }
  return std::nullopt;
}

Variant Substring(const Variant& value, int start, int end) {
  // With both ends open, or for a missing value, the input comes back untouched and keeps its
  // type; otherwise the result is text, even when the value was a number.
  if ((start < 0 && end < 0) || value.IsMissing()) return value;
  std::string text = TextOf(value);
  const std::size_t first = start < 0 ? 0 : static_cast<std::size_t>(start);
  std::size_t position = 0;
  std::size_t index = 0;
  // Both offsets start at the end of the text, so a start beyond the last character yields empty
  // text and an open or too large end keeps the rest.
  std::size_t from = text.size();
  std::size_t to = text.size();
  while (position < text.size()) {
    if (index == first) from = position;
    // Positions count code points while the offsets are bytes, so the cut falls on the start of
    // the character after "end". In "Zürich" with 0 to 1, that is byte 3, because ü takes two
    // bytes, and the result is "Zü".
    if (end >= 0 && index == static_cast<std::size_t>(end) + 1) {
      to = position;
      break;
    }
    NextCodePoint(text, position);
    ++index;
  }
  if (from >= to) return Variant(std::string());
  return Variant(text.substr(from, to - from));
}

Variant Merge(MergeRule rule, std::span<const Variant> inputs, std::string_view joiner) {
  // Most maps have one input; a small fixed buffer keeps the common row free of allocations.
  std::array<const Variant*, 8> buffer{};
  std::vector<const Variant*> overflow;
  std::size_t count = 0;
  for (const Variant& input : inputs) {
    if (input.IsMissing()) continue;
    if (count < buffer.size()) {
      buffer[count] = &input;
    } else {
      // The ninth present value moves the eight buffered pointers into the vector first, which
      // keeps input order for First, Last and Join.
      if (overflow.empty()) overflow.assign(buffer.begin(), buffer.end());
      overflow.push_back(&input);
    }
    ++count;
  }
  const std::span<const Variant* const> present =
      overflow.empty() ? std::span<const Variant* const>(buffer.data(), count) : std::span(overflow);

  // Comes before the empty check so that a row without values counts 0 and does not become null.
  if (rule == MergeRule::Count) return Variant(static_cast<std::int32_t>(present.size()));
  // The calls to front and back and the division in Mean rely on this check.
  if (present.empty()) return Variant::Null();
  switch (rule) {
    case MergeRule::First:
      return *present.front();
    case MergeRule::Last:
      return *present.back();
    case MergeRule::Join: {
      std::string joined;
      for (std::size_t i = 0; i < present.size(); ++i) {
        // Missing inputs are already gone, so no joiner is doubled: "A", null, "B" with "-" gives
        // "A-B".
        if (i > 0) joined += joiner;
        joined += TextOf(*present[i]);
      }
      return Variant(std::move(joined));
    }
    case MergeRule::Sum:
      return Sum(present);
    case MergeRule::Mean: {
      double sum = 0.0;
      for (const Variant* value : present) sum += NumberOf(*value, "mean");
      // The mean is a double even for integers and divides by the present values only: 1, null and
      // 2 give 1.5.
      return Variant(sum / static_cast<double>(present.size()));
    }
    case MergeRule::Min:
      return Extreme(present, false);
    case MergeRule::Max:
      return Extreme(present, true);
    case MergeRule::Count:
      break;
  }
  return Variant::Null();
}

}  // namespace mbx::host::framework
