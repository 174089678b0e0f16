#include "host/framework/copy_field_info.h"

#include "base/utf8.h"

namespace mbx::host::framework {

std::size_t CopyFieldInfo::AddEntry(int inputPosition, std::string name, std::string newName, bool copied) {
  CopyFieldEntry entry;
  entry.inputPosition = inputPosition;
  entry.name = std::move(name);
  entry.newName = std::move(newName);
  entry.copied = copied;
  entries_.push_back(std::move(entry));
  return entries_.size() - 1;
}

int CopyFieldInfo::FindEntry(std::string_view name) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (EqualsNoCase(entries_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace mbx::host::framework
