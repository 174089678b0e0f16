#pragma once

// A field mapping: which output fields a copy makes and how each is filled from the input fields.
//
// On the command line and in files a mapping is JSON: an array of field maps (or an object whose "fields" member is
// that array). A field map names its output field and lists its inputs:
//
//   [{"name": "LABEL", "type": "text", "length": 20, "rule": "join", "joiner": "-", "inputs": ["NAME", "CODE"]},
//    {"name": "SHORT", "inputs": [{"field": "NAME", "start": 0, "end": 1}]}]
//
// "type", "length", "precision", "scale" and "alias" describe the output field; what is left out is taken from the
// first input field. "rule" is one of first (the default), last, join, sum, mean, min, max and count; "joiner" is
// used by join. An input is a field name, or an object with "field" and optional 0-based inclusive character
// positions "start" and "end" (-1, the default, for the first and last character).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/framework/field_merge.h"
#include "host/geodata/field.h"

namespace mbx::host::framework {

/// A mapping text that cannot be read, or that names fields the input does not have.
class FieldMappingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FieldMapInput {
  std::string field;  ///< the input field's name
  int start = -1;     ///< first character kept, 0-based; -1 for the first
  int end = -1;       ///< last character kept, inclusive; -1 for the last
  friend bool operator==(const FieldMapInput&, const FieldMapInput&) = default;
};

struct FieldMap {
  geodata::Field output;
  std::vector<FieldMapInput> inputs;
  MergeRule rule = MergeRule::First;
  std::string joiner;
};

class FieldMapping {
 public:
  FieldMapping() = default;
  explicit FieldMapping(std::vector<FieldMap> maps) : maps_(std::move(maps)) {}

  /// One map per attribute field of `input` (object ids and shapes are left to the copy), each copying the field
  /// under its own name.
  static FieldMapping FromInput(const geodata::Fields& input);

  /// Reads the JSON form described above. Output fields whose type is not given get it from their first input
  /// only once Resolve is called. Throws FieldMappingError naming what is wrong.
  static FieldMapping Parse(std::string_view text);

  /// Checks every input against the input fields (case-blind) and completes each output field from its first input
  /// where the text left it out. Throws FieldMappingError naming the first unknown field.
  void Resolve(const geodata::Fields& input);

  std::string ToJson() const;

  bool IsEmpty() const { return maps_.empty(); }
  std::size_t Count() const { return maps_.size(); }
  const FieldMap& At(std::size_t index) const { return maps_.at(index); }
  const std::vector<FieldMap>& Maps() const { return maps_; }

 private:
  // Which parts of each output field the text gave; the rest come from the first input in Resolve.
  struct Given {
    bool type = true, length = true, precision = true, scale = true;
  };
  std::vector<FieldMap> maps_;
  std::vector<Given> given_;
};

/// The keyword of a field type in the mapping text ("text", "integer", ...), and back (case-blind).
std::string_view FieldTypeKeyword(geodata::FieldType type);
std::optional<geodata::FieldType> ParseFieldTypeKeyword(std::string_view keyword);

}  // namespace mbx::host::framework
