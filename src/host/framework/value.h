#pragma once

// Parameter values: what a user gives a tool, as plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mbx::host::framework {

/// A dataset named by its catalog path ("city.gpkg/roads"), with the narrowing that a layer or view may carry.
struct DatasetRef {
  std::string catalogPath;
  std::string whereClause;  ///< empty: every row
  std::string featureType;  ///< a coverage's feature class keyword ("POLYGON"); empty when not given

  friend bool operator==(const DatasetRef&, const DatasetRef&) = default;
};

/// Rows of text cells: field and alias pairs, field lists with options.
using ValueTable = std::vector<std::vector<std::string>>;

/// One parameter value. Empty until something is set; a multi-value holds a list of values of its element type.
class Value {
 public:
  Value() = default;
  static Value Text(std::string text);
  static Value Boolean(bool value);
  static Value Integer(std::int64_t value);
  static Value Number(double value);
  static Value Dataset(DatasetRef dataset);
  static Value List(std::vector<Value> items);
  static Value Table(ValueTable rows);

  /// Nothing set, an empty text, an empty list or table.
  bool IsEmpty() const;
  /// The value as a user would type it: numbers without the locale, a dataset as its catalog path, a list joined
  /// with ";", booleans "true"/"false".
  std::string AsText() const;

  const std::string* AsTextValue() const { return std::get_if<std::string>(&content_); }
  std::optional<bool> AsBoolean() const;
  std::optional<std::int64_t> AsInteger() const;
  /// An integer value reads as a number too.
  std::optional<double> AsNumber() const;
  const DatasetRef* AsDataset() const { return std::get_if<DatasetRef>(&content_); }
  /// The items of a list; a single non-empty value reads as a list of itself.
  std::vector<Value> Items() const;
  const ValueTable* AsTable() const { return std::get_if<ValueTable>(&content_); }
  /// A catalog path from a dataset value or a text value; empty otherwise.
  std::string CatalogPath() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  using Content =
      std::variant<std::monostate, std::string, bool, std::int64_t, double, DatasetRef, std::vector<Value>, ValueTable>;
  // Built in place: moving a whole variant into the member trips a false uninitialised-use warning of GCC 12.
  template <class T>
  Value(std::in_place_type_t<T> type, T content) : content_(type, std::move(content)) {}
  Content content_;
};

}  // namespace mbx::host::framework
