/*
 * Builds the list that says how output fields are filled, either from an input's own fields or
 * from JSON text, and writes it back as JSON. Parse checks the form of the text without knowing
 * the input, and records which parts of each output field were given. Resolve then needs the real
 * input fields: it checks the names and fills in the parts that were left out. Until Resolve has
 * run, a parsed map without a type holds only the default one.
 */
#include "host/framework/field_mapping.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "host/framework/text_table.h"

namespace mbx::host::framework {
namespace {

using geodata::FieldType;
using nlohmann::json;

// Read in both directions, by FieldTypeKeyword and ParseFieldTypeKeyword. Object id, geometry and
// raster have no keyword, so a mapping text cannot ask for them. The error text in Parse lists the
// same words and has to change along with this table.
constexpr std::array<std::pair<FieldType, std::string_view>, 10> kTypeKeywords = {{{FieldType::SmallInteger, "short"},
                                                                                   {FieldType::Integer, "integer"},
                                                                                   {FieldType::BigInteger, "bigint"},
                                                                                   {FieldType::Single, "float"},
                                                                                   {FieldType::Double, "double"},
                                                                                   {FieldType::String, "text"},
                                                                                   {FieldType::Date, "date"},
                                                                                   {FieldType::Guid, "guid"},
                                                                                   {FieldType::GlobalId, "globalid"},
                                                                                   {FieldType::Blob, "blob"}}};

// Messages count field maps from 1, while the array index starts at 0.
std::string Where(std::size_t index) { return "field map " + std::to_string(index + 1); }

// An explicit JSON null counts as an absent member, so the callers treat both as not given.
const json* Member(const json& object, const char* name) {
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string Text(const json& object, const char* name, const std::string& where) {
  const json* member = Member(object, name);
  if (member == nullptr) return {};
  if (!member->is_string()) throw FieldMappingError(where + ": \"" + name + "\" must be text");
  return member->get<std::string>();
}

// The range check comes before the cast, so the value fits an int. The lower bound is -1 because
// that stands for an open "start" or "end". A number with a fraction, even 2.0, is refused.
std::optional<int> Integer(const json& object, const char* name, const std::string& where) {
  const json* member = Member(object, name);
  if (member == nullptr) return std::nullopt;
  if (!member->is_number_integer()) throw FieldMappingError(where + ": \"" + name + "\" must be a whole number");
  const auto value = member->get<std::int64_t>();
  if (value < -1 || value > 1'000'000'000) throw FieldMappingError(where + ": \"" + name + "\" is out of range");
  return static_cast<int>(value);
}

FieldMapInput ParseInput(const json& item, const std::string& where) {
  if (item.is_string()) return {item.get<std::string>(), -1, -1};
  if (!item.is_object()) throw FieldMappingError(where + ": an input is a field name or an object with \"field\"");
  FieldMapInput input{Text(item, "field", where), Integer(item, "start", where).value_or(-1),
                      Integer(item, "end", where).value_or(-1)};
  if (input.field.empty()) throw FieldMappingError(where + ": an input has no \"field\"");
  // Positions are compared only when both are set, since -1 leaves that side open: start 3 with
  // end -1 is fine, start 3 with end 1 is an error. Equal positions keep one character.
  if (input.start >= 0 && input.end >= 0 && input.end < input.start) {
    throw FieldMappingError(where + ": input " + input.field + " ends before it starts");
  }
  return input;
}

}  // namespace

// A type outside the table falls back to the name the geodata layer gives it.
std::string_view FieldTypeKeyword(FieldType type) {
  for (const auto& [t, keyword] : kTypeKeywords) {
    if (t == type) return keyword;
  }
  return geodata::FieldTypeName(type);
}

std::optional<FieldType> ParseFieldTypeKeyword(std::string_view keyword) {
  for (const auto& [type, name] : kTypeKeywords) {
    if (EqualsNoCase(name, keyword)) return type;
  }
  return std::nullopt;
}

FieldMapping FieldMapping::FromInput(const geodata::Fields& input) {
  FieldMapping mapping;
  for (const geodata::Field& field : input) {
    if (field.type == FieldType::ObjectId || field.type == FieldType::Geometry || field.type == FieldType::Raster) {
      continue;
    }
    FieldMap map;
    map.output = field;
    // The copy is an ordinary attribute field, whatever limits the source field had.
    map.output.required = false;
    map.output.editable = true;
    map.inputs.push_back({field.name, -1, -1});
    mapping.maps_.push_back(std::move(map));
    // A default Given has every part set to true, so Resolve leaves the type and widths copied
    // from the input as they are.
    mapping.given_.push_back({});
  }
  return mapping;
}

FieldMapping FieldMapping::Parse(std::string_view text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    throw FieldMappingError(std::string("the field mapping is not valid JSON: ") + error.what());
  }
  const json* list = &document;
  // For an object, a missing or null "fields" makes the list pointer null, which the check below
  // reports together with a value that is not an array.
  if (document.is_object()) list = Member(document, "fields");
  if (list == nullptr || !list->is_array()) {
    throw FieldMappingError("the field mapping must be an array of field maps or an object with \"fields\"");
  }

  FieldMapping mapping;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& item = (*list)[i];
    const std::string where = Where(i);
    if (!item.is_object()) throw FieldMappingError(where + " must be an object");
    FieldMap map;
    Given given;
    map.output.name = Text(item, "name", where);
    if (map.output.name.empty()) throw FieldMappingError(where + " has no \"name\"");
    // Once the name is known, messages carry it too, as in "field map 2 (LABEL)".
    const std::string where2 = where + " (" + map.output.name + ")";
    map.output.alias = Text(item, "alias", where2);
    const std::string type = Text(item, "type", where2);
    // Given records whether the text set a part, because the value alone cannot tell: a length of
    // 0 may be written out or simply left out.
    given.type = !type.empty();
    if (given.type) {
      const std::optional<FieldType> parsed = ParseFieldTypeKeyword(type);
      if (!parsed) {
        throw FieldMappingError(FormatText(
            R"(%s: unknown type "%s" (short, integer, bigint, float, double, text, date, guid, globalid, blob))",
            {where2, type}));
      }
      map.output.type = *parsed;
    }
    const auto length = Integer(item, "length", where2);
    const auto precision = Integer(item, "precision", where2);
    const auto scale = Integer(item, "scale", where2);
    given.length = length.has_value();
    given.precision = precision.has_value();
    given.scale = scale.has_value();
    map.output.length = length.value_or(0);
    map.output.precision = precision.value_or(0);
    map.output.scale = scale.value_or(0);
    const std::string rule = Text(item, "rule", where2);
    if (!rule.empty()) {
      const std::optional<MergeRule> parsed = ParseMergeRule(rule);
      if (!parsed) {
        throw FieldMappingError(
            FormatText(R"(%s: unknown rule "%s" (first, last, join, sum, mean, min, max, count))", {where2, rule}));
      }
      map.rule = *parsed;
    }
    map.joiner = Text(item, "joiner", where2);
    const json* inputs = Member(item, "inputs");
    // Resolve takes the first input without checking that there is one, so an empty list has to be
    // refused here.
    if (inputs == nullptr || !inputs->is_array() || inputs->empty()) {
      throw FieldMappingError(where2 + " needs a non-empty \"inputs\" array");
    }
    for (const json& input : *inputs) map.inputs.push_back(ParseInput(input, where2));
    // Both vectors grow together, because Resolve pairs a map with its Given by index.
    mapping.maps_.push_back(std::move(map));
    mapping.given_.push_back(given);
  }
  return mapping;
}

// Every map needs at least one input. When an unknown field throws, the maps before it have
// already been completed.
void FieldMapping::Resolve(const geodata::Fields& input) {
  // A mapping built straight from a vector has no Given entries. The ones added here are all true,
  // so its output fields stay as the caller described them.
  given_.resize(maps_.size());
  for (std::size_t i = 0; i < maps_.size(); ++i) {
    FieldMap& map = maps_[i];
    for (FieldMapInput& mapped : map.inputs) {
      const int index = input.FindField(mapped.field);
      if (index < 0) {
        throw FieldMappingError("the field map " + map.output.name + " names the input field " + mapped.field +
                                ", which the input does not have");
      }
      // Takes over the input's own spelling, so a mapping that says "name" for the field NAME
      // carries "NAME" from here on.
      mapped.field = input.At(static_cast<std::size_t>(index)).name;
    }
    // This lookup cannot fail, because the loop above has just found every input of the map.
    const geodata::Field& first = input.At(static_cast<std::size_t>(input.FindField(map.inputs.front().field)));
    Given& given = given_[i];
    if (!given.type) {
      // A count is a number whatever it counts; a join of anything is text.
      map.output.type = map.rule == MergeRule::Count        ? FieldType::Integer
                        : map.rule == MergeRule::Join       ? FieldType::String
                        : first.type == FieldType::ObjectId ? FieldType::Integer
                                                            : first.type;
    }
    // Length, precision and scale carry over only between equal types. A join whose first input is
    // an integer becomes text, and that integer's length would say nothing about the joined text,
    // so it stays 0.
    const bool sameType = map.output.type == first.type;
    if (!given.length && sameType) map.output.length = first.length;
    if (!given.precision && sameType) map.output.precision = first.precision;
    if (!given.scale && sameType) map.output.scale = first.scale;
    // Marks every part as given, so a second Resolve against other input still checks the names
    // but no longer changes the output field.
    given = {};
  }
}

std::string FieldMapping::ToJson() const {
  json list = json::array();
  for (const FieldMap& map : maps_) {
    json item = {{"name", map.output.name}, {"type", std::string(FieldTypeKeyword(map.output.type))}};
    if (!map.output.alias.empty()) item["alias"] = map.output.alias;
    // Zero is written as absent. Parse then records the part as not given, and Resolve may fill it
    // from the first input.
    if (map.output.length != 0) item["length"] = map.output.length;
    if (map.output.precision != 0) item["precision"] = map.output.precision;
    if (map.output.scale != 0) item["scale"] = map.output.scale;
    item["rule"] = std::string(MergeRuleName(map.rule));
    if (!map.joiner.empty()) item["joiner"] = map.joiner;
    json inputs = json::array();
    for (const FieldMapInput& input : map.inputs) {
      // An input with both ends open is written as a bare name, which ParseInput reads back as -1
      // and -1. With one end open the object form carries the -1 itself, which Integer accepts.
      if (input.start < 0 && input.end < 0) {
        inputs.push_back(input.field);
      } else {
        inputs.push_back({{"field", input.field}, {"start", input.start}, {"end", input.end}});
      }
    }
    item["inputs"] = std::move(inputs);
    list.push_back(std::move(item));
  }
  return list.dump();
}

}  // namespace mbx::host::framework
