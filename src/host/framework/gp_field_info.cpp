#include "host/framework/gp_field_info.h"

#include "base/utf8.h"

namespace mbx::host::framework {

namespace {

/// "parcels.NAME" -> "NAME"; a name without a qualifier stays whole.
std::string_view LastPart(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace

const GPFieldInfo::Entry* GPFieldInfo::Find(std::string_view fieldName) const {
  for (const auto& entry : entries_) {
    if (EqualsNoCase(entry.fieldName, fieldName)) return &entry;
  }
  return nullptr;
}

std::string GPFieldInfo::VisibleName(std::string_view fieldName) const {
  const Entry* entry = Find(fieldName);
  return entry && !entry->newName.empty() ? entry->newName : std::string(fieldName);
}

int FindFieldContaining(std::string_view text, const geodata::Fields& fields, const GPFieldInfo* fieldInfo) {
  if (text.empty()) return -1;
  std::vector<std::string> names;
  for (const auto& field : fields) names.push_back(fieldInfo ? fieldInfo->VisibleName(field.name) : field.name);

  for (std::size_t i = 0; i < names.size(); ++i) {
    if (EqualsNoCase(names[i], text)) return static_cast<int>(i);
  }
  // A qualified name on either side: "parcels.NAME" for NAME, or NAME for "parcels.NAME".
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool qualified = names[i].find('.') != std::string::npos || text.find('.') != std::string_view::npos;
    if (qualified && EqualsNoCase(LastPart(names[i]), LastPart(text))) return static_cast<int>(i);
  }
  int index = 0;
  for (const auto& field : fields) {
    if (!field.alias.empty() && EqualsNoCase(field.alias, text)) return index;
    ++index;
  }
  return -1;
}

}  // namespace mbx::host::framework
