/*
 * Turns proposed field names into names that one kind of store accepts, in two passes. LegalName
 * first repairs each name without looking at the others; Check then walks the repaired list in
 * order and numbers whatever repeats an earlier name. The store chosen at construction sets the
 * length limit and whether SQL keywords are renamed.
 */
#include "host/framework/field_checker.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "base/utf8.h"

namespace mbx::host::framework {
namespace {

// Words that the folder geodatabase's SQL cannot take as a bare column name.
constexpr std::array<std::string_view, 34> kKeywords = {
    "ADD",  "ALL",      "ALTER", "AND",    "AS",    "ASC",    "BETWEEN", "BY",    "COLUMN", "CREATE", "DATE", "DELETE",
    "DESC", "DISTINCT", "DROP",  "EXISTS", "FOR",   "FROM",   "GROUP",   "IN",    "INDEX",  "INSERT", "INTO", "IS",
    "LIKE", "NOT",      "NULL",  "OR",     "ORDER", "SELECT", "SET",     "TABLE", "UPDATE", "WHERE"};

bool IsKeyword(std::string_view name) {
  const std::string upper = ToUpper(name);
  return std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end();
}

bool IsLegalCharacter(char32_t c) {
  if (c >= 0x80) return c != kReplacementCharacter;  // letters of other scripts are kept
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A limit of 0 means no limit here, matching what MaximumLength returns for Database.
std::string Cut(std::string_view name, std::size_t limit) {
  return std::string(limit == 0 ? name : FitBytes(name, limit));
}

}  // namespace

std::size_t FieldChecker::MaximumLength() const {
  switch (store_) {
    case FieldNameStore::Database:
      return 0;
    case FieldNameStore::FileDatabase:
      return 64;
    case FieldNameStore::Folder:
      return 10;
  }
  return 0;
}

// The steps build on each other: the "F" goes in before the cut so that it counts towards the
// limit. For Folder, "2020 Sales" becomes "2020_Sales", then "F2020_Sales", and is cut to
// "F2020_Sale".
std::string FieldChecker::LegalName(std::string_view name) const {
  std::string legal;
  legal.reserve(name.size());
  for (std::size_t position = 0; position < name.size();) {
    const char32_t c = NextCodePoint(name, position);
    AppendUtf8(legal, IsLegalCharacter(c) ? c : U'_');
  }
  if (legal.empty()) legal = "Field";
  if (legal.front() >= '0' && legal.front() <= '9') legal.insert(0, "F");
  if (store_ == FieldNameStore::FileDatabase && IsKeyword(legal)) legal += '_';
  return Cut(legal, MaximumLength());
}

std::vector<std::string> FieldChecker::Check(std::span<const std::string> names,
                                             std::vector<FieldNameChange>* changes) const {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) result.push_back(LegalName(name));

  // A name that is already legal and first of its kind keeps its place; later ones are numbered.
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> taken;
  for (std::string& name : result) {
    if (taken.insert(name).second) continue;
    // The base is shortened to make room for the suffix: for Folder a second "POPULATION" becomes
    // "POPULATI_1", exactly 10 bytes. Each candidate also goes into the taken set, so a later name
    // equal to it is numbered in turn.
    for (int number = 1;; ++number) {
      const std::string suffix = "_" + std::to_string(number);
      const std::size_t limit = MaximumLength();
      const std::string base = limit == 0 ? name : Cut(name, limit > suffix.size() ? limit - suffix.size() : 0);
      std::string candidate = base + suffix;
      if (taken.insert(candidate).second) {
        name = std::move(candidate);
        break;
      }
    }
  }

  if (changes != nullptr) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == result[i]) continue;
      // Repairing the name again tells the reasons apart: a different result means numbering
      // stepped in, so a name both illegal and repeated is reported as a duplicate.
      std::string reason = LegalName(names[i]) == result[i] ? "illegal name" : "duplicate name";
      changes->push_back({i, names[i], result[i], std::move(reason)});
    }
  }
  return result;
}

}  // namespace mbx::host::framework
