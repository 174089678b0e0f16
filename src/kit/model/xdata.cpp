/*
 * Converts extended data between its form grouped by application and a flat chain of typed items,
 * and gives checked access to the items of a chain. In the chain an item with code 1001 opens each
 * application's group, and both directions rely on that marker. Bad input is reported by a
 * KitError with InvalidResultBuffer.
 */
#include "kit/model/xdata.h"

#include "kit/model/kit_error.h"

namespace mbx::kit {

namespace {
// The type must match exactly: an item holding a 16-bit 5 is refused by GetInt32, not widened. The
// reference points into the buffer and lasts only as long as the item stays in place.
template <class T>
const T& Get(const std::vector<ResultBuffer::Item>& items, std::size_t index) {
  if (index >= items.size()) throw KitError(ResultCode::InvalidResultBuffer, "no item " + std::to_string(index));
  const T* value = std::get_if<T>(&items[index].value);
  if (!value) {
    throw KitError(ResultCode::InvalidResultBuffer,
                   "group code " + std::to_string(items[index].code) + " holds another kind of value");
  }
  return *value;
}
}  // namespace

const std::string& ResultBuffer::GetString(std::size_t i) const { return Get<std::string>(items_, i); }
bool ResultBuffer::GetBool(std::size_t i) const { return Get<bool>(items_, i); }
std::int8_t ResultBuffer::GetInt8(std::size_t i) const { return Get<std::int8_t>(items_, i); }
std::int16_t ResultBuffer::GetInt16(std::size_t i) const { return Get<std::int16_t>(items_, i); }
std::int32_t ResultBuffer::GetInt32(std::size_t i) const { return Get<std::int32_t>(items_, i); }
double ResultBuffer::GetDouble(std::size_t i) const { return Get<double>(items_, i); }
const Point3& ResultBuffer::GetPoint(std::size_t i) const { return Get<Point3>(items_, i); }

ResultBuffer ResultBuffer::FromXData(const std::vector<XData>& xdata) {
  ResultBuffer chain;
  for (const XData& data : xdata) {
    chain.Append({1001, data.application});
    for (const XDataItem& item : data.items) {
      Item out{item.code, std::string()};
      // Each kind an XDataItem can hold is also a kind of Item, so the value keeps its type.
      std::visit([&](const auto& v) { out.value = v; }, item.value);
      chain.Append(std::move(out));
    }
  }
  return chain;
}

std::vector<XData> ResultBuffer::ToXData() const {
  std::vector<XData> out;
  for (const Item& item : items_) {
    if (item.code == 1001) {
      out.push_back({GetStringOf(item), {}});
      continue;
    }
    if (out.empty()) throw KitError(ResultCode::InvalidResultBuffer, "extended data before an application name");
    XDataItem x{item.code, std::string()};
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // XDataItem has no bool or 8-bit kind, so both become 16-bit: true turns into 1, and
          // after FromXData it is read with GetInt16, not GetBool.
          if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int8_t>) {
            x.value = static_cast<std::int16_t>(v);
          } else {
            x.value = v;
          }
        },
        item.value);
    out.back().items.push_back(std::move(x));
  }
  return out;
}

const std::string& ResultBuffer::GetStringOf(const Item& item) {
  const auto* text = std::get_if<std::string>(&item.value);
  if (!text) throw KitError(ResultCode::InvalidResultBuffer, "an application name must be text");
  return *text;
}

}  // namespace mbx::kit
