#pragma once

// How one output field's value is made from the values of its input fields in one row.

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/core/variant.h"

namespace mbx::host::framework {

/// The merge rule of a field map. Every rule works over the row's non-null inputs only; with none, every rule but
/// Count gives null.
enum class MergeRule { First, Last, Join, Sum, Mean, Min, Max, Count };

/// The keyword of a rule as the field mapping text writes it ("first", "join", ...).
std::string_view MergeRuleName(MergeRule rule);
/// Reads a keyword without regard to case; nullopt for an unknown one.
std::optional<MergeRule> ParseMergeRule(std::string_view name);

/// A value that a rule cannot use (text in a sum, say). The copy adds the row and field to the message.
class FieldValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The part of a text value between two 0-based character positions, both included; -1 as start means the first
/// character, -1 as end the last. Positions past the end give what is there (possibly ""). Non-text values are taken
/// as their text first; missing values stay missing; (-1, -1) returns the value unchanged.
Variant Substring(const Variant& value, int start, int end);

/// Applies `rule` to the inputs of one row. `joiner` is used by Join only. Sum, Mean, Min and Max read numbers (Min
/// and Max also compare texts when every input is text); Sum of integers stays a 64-bit integer so that large keys
/// add up exactly. Throws FieldValueError when an input is not a number where a number is needed.
Variant Merge(MergeRule rule, std::span<const Variant> inputs, std::string_view joiner = {});

}  // namespace mbx::host::framework
