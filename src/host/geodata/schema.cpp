#include "host/geodata/schema.h"

namespace mbx::host::geodata {

bool Domain::Accepts(const Variant& value) const {
  if (value.IsMissing()) return true;
  if (kind == DomainKind::CodedValue) {
    const VariantType type = ValueTypeOf(fieldType);
    const auto converted = value.ChangeType(type);
    if (!converted) return false;
    for (const CodedValue& coded : codedValues) {
      if (coded.code.ChangeType(type) == converted) return true;
    }
    return false;
  }
  const auto number = value.AsDouble();
  if (!number) return false;
  const auto lo = minValue.AsDouble();
  const auto hi = maxValue.AsDouble();
  return (!lo || *number >= *lo) && (!hi || *number <= *hi);
}

}  // namespace mbx::host::geodata
