#pragma once

// Field information of a tool's input: under which name each field is seen, and whether it is visible.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geodata/field.h"

namespace mbx::host::framework {

/// How a layer or view presents its table's fields: renamed, or hidden. A field without an entry is seen under its
/// own name.
class GPFieldInfo {
 public:
  struct Entry {
    std::string fieldName;
    std::string newName;  ///< "" keeps the field's name
    bool visible = true;
  };

  void Add(Entry entry) { entries_.push_back(std::move(entry)); }
  const std::vector<Entry>& Entries() const { return entries_; }
  /// The entry of a field, found without regard to case.
  const Entry* Find(std::string_view fieldName) const;
  /// The name the field is seen under.
  std::string VisibleName(std::string_view fieldName) const;

 private:
  std::vector<Entry> entries_;
};

/// The index of the field that `text` names, or -1. The whole name is compared without regard to case (as the field
/// information renames it) first, then a qualified "table.name" against its last part, then the field's alias. A part
/// of a name never matches, so "NAME" cannot find "NAME_2" or "LYRNAME".
int FindFieldContaining(std::string_view text, const geodata::Fields& fields, const GPFieldInfo* fieldInfo);

}  // namespace mbx::host::framework
