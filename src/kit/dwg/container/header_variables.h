#pragma once

// The header variables section: one field list of every variable, in file order, for reading and writing.
//
// The section has no names or counts, only the order of its values, so a list that drifts by one bit reads every
// later variable wrongly without any error. Reading a real file must end exactly where its data ends; that is the
// check that the list is right.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/bit_writer.h"

namespace mbx::kit::dwg {

struct HandleValue {
  std::uint64_t value = 0;
  friend bool operator==(const HandleValue&, const HandleValue&) = default;
};

using HeaderValue = std::variant<bool, std::int64_t, double, Point2, Point3, std::string, Colour, HandleValue>;

class HeaderVariables {
 public:
  /// Reads the section's data; returns the bits left unread before the end, which is below 8 when the list fits.
  std::uint64_t Read(std::span<const std::uint8_t> data, Version version, int codePage, std::uint64_t baseOffset);
  /// Writes every variable: those set, else their defaults. Versions before 2007, whose references and texts lie
  /// inline.
  std::vector<std::uint8_t> Write(Version version, int codePage) const;

  void Set(const std::string& name, HeaderValue value) { values_[name] = std::move(value); }
  const HeaderValue* Find(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }
  std::uint64_t HandleOf(const std::string& name) const {
    const HeaderValue* v = Find(name);
    return v != nullptr && std::holds_alternative<HandleValue>(*v) ? std::get<HandleValue>(*v).value : 0;
  }
  void SetHandle(const std::string& name, std::uint64_t value) { values_[name] = HandleValue{value}; }
  void Erase(const std::string& name) { values_.erase(name); }
  /// MEASUREMENT (0 imperial, 1 metric), which the file keeps in its template section rather than here; 1 for none.
  std::uint16_t Measurement() const {
    const HeaderValue* v = Find("MEASUREMENT");
    return v != nullptr && std::holds_alternative<std::int64_t>(*v) && std::get<std::int64_t>(*v) == 0 ? 0 : 1;
  }
  /// Takes MEASUREMENT from a template section's data, where it has one.
  void ReadTemplate(std::span<const std::uint8_t> data, Version version) {
    const std::size_t at = AtLeast(version, Version::R2007) ? 4 : 2;
    if (data.size() >= at + 2) Set("MEASUREMENT", std::int64_t{data[at] | (data[at + 1] << 8)});
  }
  /// The variables a version's section holds, in file order: the drawing's settings, without the fields of no
  /// known meaning and the references to the tables and dictionaries that every drawing has.
  static std::vector<std::string> Settings(Version version);
  /// The same, each with the default a new drawing gets, whose alternative is the variable's type. A date or a time
  /// is a double there, held as its ".days" and ".ms".
  static std::vector<std::pair<std::string, HeaderValue>> Defaults(Version version);
  const std::map<std::string, HeaderValue>& Values() const { return values_; }

 private:
  std::map<std::string, HeaderValue> values_;
};

}  // namespace mbx::kit::dwg
