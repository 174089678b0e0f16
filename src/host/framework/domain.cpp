#include "host/framework/domain.h"

#include <algorithm>

#include "base/number_text.h"
#include "base/utf8.h"

namespace mbx::host::framework {

namespace {

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

std::string JoinCodes(const std::vector<std::string>& codes) {
  std::string text;
  for (const auto& code : codes) text += (text.empty() ? "" : ", ") + code;
  return text;
}

}  // namespace

KeywordDomain KeywordDomain::FromCodes(std::initializer_list<std::string_view> codes) {
  KeywordDomain domain;
  for (const auto code : codes) domain.Add(std::string(code), std::string(code));
  return domain;
}

KeywordDomain KeywordDomain::FromLists(std::string_view names, std::string_view codes) {
  KeywordDomain domain;
  const auto nameList = SplitList(names);
  const auto codeList = SplitList(codes);
  for (std::size_t i = 0; i < codeList.size(); ++i) {
    domain.Add(codeList[i], i < nameList.size() ? nameList[i] : codeList[i]);
  }
  return domain;
}

const std::string* KeywordDomain::Find(std::string_view code) const {
  for (const auto& [entryCode, name] : entries) {
    if (EqualsNoCase(entryCode, code)) return &entryCode;
  }
  return nullptr;
}

void KeywordDomain::Add(std::string code, std::string name) {
  if (!Find(code)) entries.emplace_back(std::move(code), std::move(name));
}

bool FieldTypeDomain::Admits(int fieldType) const {
  return std::find(fieldTypes.begin(), fieldTypes.end(), fieldType) != fieldTypes.end();
}

std::vector<std::string> DomainKeywords(const Domain& domain) {
  std::vector<std::string> keywords;
  if (const auto* keywordDomain = std::get_if<KeywordDomain>(&domain)) {
    for (const auto& entry : keywordDomain->entries) {
      if (!entry.first.empty()) keywords.push_back(entry.first);
    }
  } else if (const auto* booleanDomain = std::get_if<BooleanDomain>(&domain)) {
    keywords = {booleanDomain->trueKeyword, booleanDomain->falseKeyword};
  } else if (const auto* fieldDomain = std::get_if<FieldTypeDomain>(&domain)) {
    if (!fieldDomain->noneKeyword.empty()) keywords.push_back(fieldDomain->noneKeyword);
  }
  return keywords;
}

namespace {

std::vector<std::string> Codes(const KeywordDomain& domain) {
  std::vector<std::string> codes;
  for (const auto& entry : domain.entries) {
    if (!entry.first.empty()) codes.push_back(entry.first);
  }
  return codes;
}

/// Rewrites each keyword to the domain's own code; a list stays a list.
std::optional<std::string> CheckKeywords(const KeywordDomain& domain, Value& value) {
  const bool single = value.AsTextValue() != nullptr;
  std::vector<Value> items = value.Items();
  for (auto& item : items) {
    const std::string text = item.AsText();
    const std::string* code = domain.Find(text);
    if (!code) return "\"" + text + "\" is not one of " + JoinCodes(Codes(domain));
    item = Value::Text(*code);
  }
  value = single ? items.front() : Value::List(std::move(items));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckDomain(const Domain& domain, Value& value) {
  // Rows are checked by their tool, which knows which column the domain speaks of and which rows it lets stand.
  if (value.IsEmpty() || value.AsTable() != nullptr) return std::nullopt;
  if (const auto* keywordDomain = std::get_if<KeywordDomain>(&domain)) return CheckKeywords(*keywordDomain, value);
  if (const auto* range = std::get_if<RangeDomain>(&domain)) {
    for (const auto& item : value.Items()) {
      const auto number = item.AsNumber();
      if (!number || *number < range->minimum || *number > range->maximum) {
        return "\"" + item.AsText() + "\" is outside " + FormatShortest(range->minimum) + " to " +
               FormatShortest(range->maximum);
      }
    }
    return std::nullopt;
  }
  if (const auto* files = std::get_if<FileDomain>(&domain)) {
    for (const auto& item : value.Items()) {
      const std::string path = item.CatalogPath();
      const auto dot = path.rfind('.');
      const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
      const bool admitted = std::any_of(files->extensions.begin(), files->extensions.end(),
                                        [&](const std::string& wanted) { return EqualsNoCase(wanted, extension); });
      if (!admitted) return "\"" + path + "\" is not a ." + JoinCodes(files->extensions) + " file";
    }
    return std::nullopt;
  }
  // Boolean keywords are read when the value is parsed; field and geometry types need the dataset, which the
  // validation of the dependency checks.
  return std::nullopt;
}

}  // namespace mbx::host::framework
