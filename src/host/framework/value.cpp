/*
 * Builds parameter values and reads them back through a variant that holds one alternative at a
 * time. The named factories fix the alternative, and the readers test for it, so a reader asked
 * for another type answers with nothing instead of converting. AsNumber, Items and CatalogPath are
 * wider and accept a second form. AsText turns any alternative into text and calls itself for the
 * items of a list.
 */
#include "host/framework/value.h"

#include "base/number_text.h"

namespace mbx::host::framework {

Value Value::Text(std::string text) { return Value(std::in_place_type<std::string>, std::move(text)); }
Value Value::Boolean(bool value) { return Value(std::in_place_type<bool>, value); }
Value Value::Integer(std::int64_t value) { return Value(std::in_place_type<std::int64_t>, value); }
Value Value::Number(double value) { return Value(std::in_place_type<double>, value); }
Value Value::Dataset(DatasetRef dataset) { return Value(std::in_place_type<DatasetRef>, std::move(dataset)); }
Value Value::List(std::vector<Value> items) { return Value(std::in_place_type<std::vector<Value>>, std::move(items)); }
Value Value::Table(ValueTable rows) { return Value(std::in_place_type<ValueTable>, std::move(rows)); }

bool Value::IsEmpty() const {
  if (std::holds_alternative<std::monostate>(content_)) return true;
  if (const auto* text = std::get_if<std::string>(&content_)) return text->empty();
  if (const auto* dataset = std::get_if<DatasetRef>(&content_)) return dataset->catalogPath.empty();
  if (const auto* items = std::get_if<std::vector<Value>>(&content_)) return items->empty();
  if (const auto* rows = std::get_if<ValueTable>(&content_)) return rows->empty();
  // Booleans and numbers count as set whatever they hold, so false and 0 are not empty.
  return false;
}

std::string Value::AsText() const {
  struct Visitor {
    std::string operator()(std::monostate /*none*/) const { return {}; }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(bool value) const { return value ? "true" : "false"; }
    std::string operator()(std::int64_t value) const { return std::to_string(value); }
    std::string operator()(double value) const { return FormatShortest(value); }
    std::string operator()(const DatasetRef& dataset) const { return dataset.catalogPath; }
    std::string operator()(const std::vector<Value>& items) const {
      std::string text;
      for (const auto& item : items) {
        // The separator depends on the text so far, not on the item's index: "a", "", "b" gives
        // "a;;b", while "", "a" gives just "a".
        if (!text.empty()) text += ';';
        text += item.AsText();
      }
      return text;
    }
    std::string operator()(const ValueTable& rows) const {
      std::string text;
      for (const auto& row : rows) {
        if (!text.empty()) text += ';';
        // Cells are joined by one blank and rows by ";", so the rows {"A", "B"} and {"C"} read "A
        // B;C".
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + row[i];
      }
      return text;
    }
  };
  return std::visit(Visitor{}, content_);
}

std::optional<bool> Value::AsBoolean() const {
  if (const auto* value = std::get_if<bool>(&content_)) return *value;
  return std::nullopt;
}

std::optional<std::int64_t> Value::AsInteger() const {
  if (const auto* value = std::get_if<std::int64_t>(&content_)) return *value;
  return std::nullopt;
}

std::optional<double> Value::AsNumber() const {
  if (const auto* value = std::get_if<double>(&content_)) return *value;
  // A double holds whole numbers exactly only up to 2^53; larger ones are rounded here.
  if (const auto* value = std::get_if<std::int64_t>(&content_)) return static_cast<double>(*value);
  return std::nullopt;
}

std::vector<Value> Value::Items() const {
  if (const auto* items = std::get_if<std::vector<Value>>(&content_)) return *items;
  // Tested after the list, so what is left is a single value, and an unset one gives no items
  // rather than one empty item.
  if (IsEmpty()) return {};
  return {*this};
}

std::string Value::CatalogPath() const {
  if (const auto* dataset = AsDataset()) return dataset->catalogPath;
  if (const auto* text = AsTextValue()) return *text;
  return {};
}

}  // namespace mbx::host::framework
