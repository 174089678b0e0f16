#pragma once

// Domains, subtypes and indexes: the rules and helpers stored beside a table's fields.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core/variant.h"
#include "host/geodata/field.h"

namespace mbx::host::geodata {

enum class DomainKind : std::uint8_t { Range = 1, CodedValue = 2 };

struct CodedValue {
  Variant code;
  std::string name;
  friend bool operator==(const CodedValue&, const CodedValue&) = default;
};

/// An attribute domain of a workspace; fields refer to it by name.
struct Domain {
  std::string name;
  std::string description;
  FieldType fieldType = FieldType::Integer;
  DomainKind kind = DomainKind::CodedValue;
  std::vector<CodedValue> codedValues;  ///< for CodedValue
  Variant minValue, maxValue;           ///< for Range

  /// Whether a value satisfies the domain (Null always does).
  bool Accepts(const Variant& value) const;
};

struct Subtype {
  std::int32_t code = 0;
  std::string name;
  friend bool operator==(const Subtype&, const Subtype&) = default;
};

/// A table's subtypes: the integer field that holds the code, the default code and the named codes.
struct Subtypes {
  std::string fieldName;  ///< "" when the table has no subtypes
  std::int32_t defaultCode = 0;
  std::vector<Subtype> subtypes;
  friend bool operator==(const Subtypes&, const Subtypes&) = default;
};

struct IndexDef {
  std::string name;
  std::vector<std::string> fieldNames;
  bool unique = false;
};

}  // namespace mbx::host::geodata
