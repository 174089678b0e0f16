/*
 * Turns the words typed for a parameter into a Value, or into a message that says what was
 * expected. ParseValue picks the path from the parameter's data type: rows take all words
 * together, a multi-value parses word by word, and anything else takes exactly one word. ParseOne
 * then chooses the reader by the type's kind. Both outcomes travel in one variant, where a plain
 * std::string is always a problem; text that was accepted must be wrapped with Value::Text.
 */
#include "host/framework/value_text.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/number_text.h"
#include "base/utf8.h"
#include "host/framework/linear_distance.h"

namespace mbx::host::framework {

namespace {

using Parsed = std::variant<Value, std::string>;

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

/// "path|where=EXPR|type=KEYWORD": the options follow the path in any order; a clause may itself hold "|".
Parsed ParseDataset(const std::string& word) {
  constexpr std::string_view kWhere = "|where=";
  constexpr std::string_view kType = "|type=";
  const auto where = word.find(kWhere);
  const auto type = word.find(kType);
  DatasetRef dataset;
  // A missing option is npos, the largest position, so the smaller of the two is where the path
  // ends; with neither option the whole word is the path.
  dataset.catalogPath = word.substr(0, std::min(where, type));
  if (where != std::string::npos) {
    // The clause runs to the type option only if that comes later. In
    // "a.gpkg/r|where=x|type=POLYGON" the options start at 8 and 16, so the clause has 16 - 8 - 7
    // = 1 character, "x".
    const auto end = type != std::string::npos && type > where ? type : word.size();
    dataset.whereClause = word.substr(where + kWhere.size(), end - where - kWhere.size());
  }
  if (type != std::string::npos) {
    const auto end = where != std::string::npos && where > type ? where : word.size();
    dataset.featureType = word.substr(type + kType.size(), end - type - kType.size());
  }
  if (dataset.catalogPath.empty()) return "expects a dataset before its options in " + Quoted(word);
  return Value::Dataset(std::move(dataset));
}

Parsed ParseFieldMapping(const std::string& word) {
  std::string text = word;
  if (!word.empty() && word.front() == '@') {
    std::ifstream file(word.substr(1), std::ios::binary);
    if (!file) return "cannot read the field mapping file " + Quoted(word.substr(1));
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
  }
  // With exceptions turned off, bad JSON comes back as a discarded value. The parse is only a
  // check: the text itself is kept, and for "@file" that is the file's content, not its name.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return "expects a field mapping in JSON, not " + Quoted(word);
  return Value::Text(std::move(text));
}

Parsed ParseBoolean(const Parameter& parameter, const std::string& word) {
  if (EqualsNoCase(word, "true")) return Value::Boolean(true);
  if (EqualsNoCase(word, "false")) return Value::Boolean(false);
  // The keywords come after true and false, so those two words keep their meaning whatever the
  // domain calls its states.
  if (const auto* domain = std::get_if<BooleanDomain>(&parameter.domain)) {
    if (EqualsNoCase(word, domain->trueKeyword)) return Value::Boolean(true);
    if (EqualsNoCase(word, domain->falseKeyword)) return Value::Boolean(false);
    return "expects true, false, " + domain->trueKeyword + " or " + domain->falseKeyword + ", not " + Quoted(word);
  }
  return "expects true or false, not " + Quoted(word);
}

Parsed ParseOne(const Parameter& parameter, const std::string& word) {
  const DataType& type = parameter.dataType;
  if (type.IsDataset()) return ParseDataset(word);
  // A type that lists several kinds is read as its first one, and a type without kinds as text.
  switch (type.kinds.empty() ? DataTypeKind::String : type.kinds.front()) {
    case DataTypeKind::Boolean:
      return ParseBoolean(parameter, word);
    case DataTypeKind::Long:
      if (const auto number = ParseInt64(word)) return Value::Integer(*number);
      return "expects a whole number, not " + Quoted(word);
    case DataTypeKind::Double:
      if (const auto number = ParseDouble(word)) return Value::Number(*number);
      return "expects a number, not " + Quoted(word);
    case DataTypeKind::LinearDistance:
      // A bare number is stored as a number without a unit. A number with a unit is only checked
      // here and stays text, so the unit is kept for whoever uses the value.
      if (const auto number = ParseDouble(word)) return Value::Number(*number);
      if (ParseLinearDistance(word)) return Value::Text(word);
      return "expects a distance, a number and one of " + LinearUnitNames() + ", not " + Quoted(word);
    case DataTypeKind::CellSize:
      if (const auto number = ParseDouble(word)) return Value::Number(*number);
      return Value::Text(word);  // a raster whose cell size is taken
    case DataTypeKind::FieldMapping:
      return ParseFieldMapping(word);
    default:
      return Value::Text(word);
  }
}

Parsed ParseRows(std::span<const std::string> words) {
  ValueTable rows;
  for (const auto& word : words) {
    // Only the first "=" splits, so "A=b=c" gives the cells "A" and "b=c". A word without "="
    // becomes a row of one cell, and "A=" a row whose second cell is empty.
    const auto equals = word.find('=');
    if (equals == std::string::npos) {
      rows.push_back({word});
    } else {
      if (equals == 0) return "expects FIELD=VALUE, not " + Quoted(word);
      rows.push_back({word.substr(0, equals), word.substr(equals + 1)});
    }
  }
  return Value::Table(std::move(rows));
}

}  // namespace

std::variant<Value, std::string> ParseValue(const Parameter& parameter, std::span<const std::string> words) {
  if (words.empty()) return std::string("expects a value");
  // Rows come before the multi-value test, because all the words together make one table and not a
  // list of values.
  if (parameter.dataType.Accepts(DataTypeKind::Rows)) return ParseRows(words);
  if (!parameter.dataType.multiValue) {
    if (words.size() > 1) return "takes one value, not " + std::to_string(words.size());
    return ParseOne(parameter, words.front());
  }
  std::vector<Value> items;
  for (const auto& word : words) {
    auto parsed = ParseOne(parameter, word);
    // The first bad word ends the parse, and the items read before it are dropped.
    if (auto* problem = std::get_if<std::string>(&parsed)) return std::move(*problem);
    items.push_back(std::get<Value>(std::move(parsed)));
  }
  return Value::List(std::move(items));
}

std::string OptionName(std::string_view keyword) {
  std::string name = FoldCase(keyword);
  for (char& c : name) {
    if (c == '_' || c == ' ') c = '-';
  }
  return name;
}

}  // namespace mbx::host::framework
