#pragma once

// Integer codes for the texts of a text value field.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mbx::tools::raster {

/// Hands out codes 0, 1, 2, ... in the order in which distinct texts first appear; texts are compared exactly (case
/// included). Codes are 32-bit throughout: a table that keeps only 16 bits of them names the wrong text from the
/// 65,536th text on.
class StringValueDictionary {
 public:
  explicit StringValueDictionary(std::size_t sizeHint = 1000);

  /// The text's code; a new text gets the next code.
  std::int32_t CodeOf(std::string_view text);
  /// The text of a code below Count(); throws std::out_of_range otherwise.
  const std::string& StringAt(std::int32_t code) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(texts_.size()); }
  /// The length of the longest text, in characters.
  std::size_t MaxLength() const { return maxLength_; }

 private:
  std::unordered_map<std::string, std::int32_t> codes_;
  std::vector<const std::string*> texts_;
  std::size_t maxLength_ = 0;
};

}  // namespace mbx::tools::raster
