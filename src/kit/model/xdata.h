#pragma once
// Extended data: typed values that applications attach to objects, grouped by registered application.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "kit/model/geometry.h"
#include "kit/model/tag.h"

namespace mbx::kit {

/// One extended-data value. The group code fixes the kind: 1000 text, 1002 brace ("{" or "}"), 1003 layer name,
/// 1004 binary, 1005 handle, 1010-1013 points, 1040-1042 reals, 1070 16-bit, 1071 32-bit integer.
struct XDataItem {
  std::int16_t code = 1000;
  std::variant<std::string, double, std::int16_t, std::int32_t, Point3, Bytes> value;
  friend bool operator==(const XDataItem&, const XDataItem&) = default;
};

struct XData {
  std::string application;
  std::vector<XDataItem> items;
  friend bool operator==(const XData&, const XData&) = default;
};

/// A chain of typed values, the way callers pass extended data in and out. A getter asked for a kind other than the
/// one its code fixes throws KitError InvalidResultBuffer rather than reinterpret the bytes.
class ResultBuffer {
 public:
  struct Item {
    std::int16_t code = 0;
    std::variant<std::string, bool, std::int8_t, std::int16_t, std::int32_t, double, Point3, Bytes> value;
  };

  void Append(Item item) { items_.push_back(std::move(item)); }
  std::size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const Item& At(std::size_t index) const { return items_.at(index); }
  const std::vector<Item>& Items() const { return items_; }

  const std::string& GetString(std::size_t index) const;
  bool GetBool(std::size_t index) const;
  std::int8_t GetInt8(std::size_t index) const;
  std::int16_t GetInt16(std::size_t index) const;
  std::int32_t GetInt32(std::size_t index) const;
  double GetDouble(std::size_t index) const;
  const Point3& GetPoint(std::size_t index) const;

  /// Extended data of several applications as one chain: each starts with 1001 and its name.
  static ResultBuffer FromXData(const std::vector<XData>& xdata);
  /// Splits a chain at its 1001 items; items before the first 1001 throw InvalidResultBuffer.
  std::vector<XData> ToXData() const;

 private:
  static const std::string& GetStringOf(const Item& item);
  std::vector<Item> items_;
};

}  // namespace mbx::kit
