#pragma once

// Domains: the values a parameter admits beyond its data type.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/framework/value.h"

namespace mbx::host::framework {

/// A closed list of keywords (codes), each with a display name. Codes compare without regard to case; a value
/// given in another case is stored as the code.
struct KeywordDomain {
  std::vector<std::pair<std::string, std::string>> entries;  ///< code, name

  static KeywordDomain FromCodes(std::initializer_list<std::string_view> codes);
  /// Parses "A,B,C" lists of names and values, as the host's fill operation takes them.
  static KeywordDomain FromLists(std::string_view names, std::string_view codes);
  const std::string* Find(std::string_view code) const;
  void Add(std::string code, std::string name);
};

/// A boolean whose two states also have keywords ("EXPLODE" / "NOT_EXPLODE").
struct BooleanDomain {
  std::string trueKeyword;
  std::string falseKeyword;
};

/// A closed numeric range.
struct RangeDomain {
  double minimum;
  double maximum;
};

/// Field types by the host's codes (0 small integer, 1 integer, 2 single, 3 double, 4 text, 5 date, 6 object id,
/// 7 geometry, ...); `noneKeyword` stands for "no field" when the parameter may be left without one.
struct FieldTypeDomain {
  std::vector<int> fieldTypes;
  std::string noneKeyword;
  bool Admits(int fieldType) const;
};

/// Geometry types by the host's codes (1 point, 2 multipoint, 3 polyline, 4 polygon, ...).
struct GeometryTypeDomain {
  std::vector<int> geometryTypes;
};

/// Files by extension, without the dot, compared without regard to case ("dwg", "dxf", "dgn").
struct FileDomain {
  std::vector<std::string> extensions;
};

using Domain = std::variant<std::monostate, KeywordDomain, BooleanDomain, RangeDomain, FieldTypeDomain,
                            GeometryTypeDomain, FileDomain>;

/// Checks a value against a domain; the reason in the user's terms when it does not fit ("must be one of A, B").
/// A keyword value given in another case is rewritten to the domain's code.
std::optional<std::string> CheckDomain(const Domain& domain, Value& value);

/// The domain's keywords, for help texts: the codes of a keyword domain, the two keywords of a boolean.
std::vector<std::string> DomainKeywords(const Domain& domain);

}  // namespace mbx::host::framework
