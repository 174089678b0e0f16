/*
 * Codes each distinct text by its place in texts_, while the map owns the strings and finds the
 * code again.
 */
#include "tools/raster/string_value_dictionary.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "base/utf8.h"

namespace mbx::tools::raster {

StringValueDictionary::StringValueDictionary(std::size_t sizeHint) { codes_.reserve(sizeHint / 10); }

std::int32_t StringValueDictionary::CodeOf(std::string_view text) {
  // Count() is read before the insertion, so a new text gets the number of earlier texts, which is
  // also its index in texts_.
  auto [it, added] = codes_.try_emplace(std::string(text), Count());
  if (added) {
    if (texts_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      // Takes the key out again so that the map and texts_ stay in step.
      codes_.erase(it);
      throw std::length_error("more distinct texts than a raster can code");
    }
    texts_.push_back(&it->first);  // node-based map: the key's address stays put
    maxLength_ = std::max(maxLength_, CharacterCount(text));
  }
  return it->second;
}

const std::string& StringValueDictionary::StringAt(std::int32_t code) const {
  if (code < 0 || code >= Count()) throw std::out_of_range("no text has the code " + std::to_string(code));
  return *texts_[static_cast<std::size_t>(code)];
}

}  // namespace mbx::tools::raster
