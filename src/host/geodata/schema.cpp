/*
 * Tests a value against a domain, by its list of codes or by its range.
 */
#include "host/geodata/schema.h"

#include <algorithm>

namespace mbx::host::geodata {

bool Domain::Accepts(const Variant& value) const {
  if (value.IsMissing()) return true;
  if (kind == DomainKind::CodedValue) {
    const VariantType type = ValueTypeOf(fieldType);
    // Value and codes are both converted to the field's type before comparing; a code that cannot
    // convert matches nothing.
    const auto converted = value.ChangeType(type);
    if (!converted) return false;
    return std::ranges::any_of(codedValues,
                               [&](const CodedValue& coded) { return coded.code.ChangeType(type) == converted; });
  }
  const auto number = value.AsDouble();
  if (!number) return false;
  const auto lo = minValue.AsDouble();
  const auto hi = maxValue.AsDouble();
  // Both bounds are inclusive, and one that has no number leaves its side open.
  return (!lo || *number >= *lo) && (!hi || *number <= *hi);
}

}  // namespace mbx::host::geodata
