#pragma once

// The texts of the tools: parameter display names and messages, by number (2002 to 2171).
//
// The library carries them in English. A satellite table in the user's language may replace them; the library
// chooses the source once at load time. A number the source lacks falls back to the built-in English text, so a
// partial translation never leaves a message blank.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mbx::host::framework {

using TextId = std::int32_t;

class TextTable {
 public:
  TextTable() = default;
  explicit TextTable(std::map<TextId, std::string> texts) : texts_(std::move(texts)) {}
  /// Reads "ID<TAB>TEXT" lines (UTF-8; "\n", "\t" and "\\" escaped); blank lines and lines from "#" are skipped.
  /// nullopt when the file cannot be read or a line is malformed.
  static std::optional<TextTable> ReadFile(const std::string& path);

  std::optional<std::string_view> Find(TextId id) const;
  std::size_t Size() const { return texts_.size(); }

 private:
  std::map<TextId, std::string> texts_;
};

/// The English texts built into the library.
const TextTable& BuiltInTexts();

/// Replaces the text source; null returns to the built-in texts.
void SetTextSource(std::shared_ptr<const TextTable> source);

/// The text from the current source, else the built-in one, else "" (an unknown number).
std::string LoadText(TextId id);

/// A text with its printf-style fields ("%s", "%ld", "%d", "%%") filled in order from `arguments`; missing
/// arguments leave the field empty, so a translation with fewer fields cannot read past them.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> arguments);
inline std::string FormatText(TextId id, std::initializer_list<std::string_view> arguments) {
  return FormatText(LoadText(id), arguments);
}

}  // namespace mbx::host::framework
