/*
 * Finds and sets dictionary entries by a search from the front that ignores case in names.
 */
#include "kit/model/objects.h"

#include "base/utf8.h"

namespace mbx::kit {

Handle Dictionary::Find(std::string_view name) const {
  for (const Entry& e : entries) {
    if (EqualsNoCase(e.name, name)) return e.object;
  }
  // An absent name and an entry that holds the null handle look the same to the caller.
  return {};
}

// A matching entry keeps its place and its old spelling; only its handle changes.
void Dictionary::Set(std::string name, Handle object) {
  for (Entry& e : entries) {
    if (EqualsNoCase(e.name, name)) {
      e.object = object;
      return;
    }
  }
  entries.push_back({std::move(name), object});
}

}  // namespace mbx::kit
