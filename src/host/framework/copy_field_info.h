#pragma once

// The field information of a copy: which input fields are copied, under which output names, and how.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/framework/field_merge.h"

namespace mbx::host::framework {

/// One input field as the copy sees it. Entries that share a new name feed one output field together: their values
/// are merged by the rule (each entry of a field map carries the map's rule and joiner), in the order of the map's
/// inputs, which is not the order of the entries: those follow the input table.
struct CopyFieldEntry {
  int inputPosition = -1;  ///< the field's position in the input table
  std::string name;        ///< the input field's name
  std::string newName;     ///< the output field it is copied into
  bool copied = false;     ///< only copied entries are written
  MergeRule rule = MergeRule::First;
  std::string joiner;
  int start = -1;  ///< substring of the value, 0-based and inclusive; -1 for whole
  int end = -1;
  int mapOrder = 0;  ///< the field's place among the inputs of its field map
};

/// The entries of a copy, in order. Lookups by name are case-blind, as field names are.
class CopyFieldInfo {
 public:
  /// Appends an entry and returns its index.
  std::size_t AddEntry(int inputPosition, std::string name, std::string newName, bool copied);
  std::size_t Count() const { return entries_.size(); }
  CopyFieldEntry& At(std::size_t index) { return entries_.at(index); }
  const CopyFieldEntry& At(std::size_t index) const { return entries_.at(index); }
  /// The first entry whose input name is `name`; -1 when none.
  int FindEntry(std::string_view name) const;

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<CopyFieldEntry> entries_;
};

}  // namespace mbx::host::framework
