#pragma once
// A text handed to an interface that wants the other form: UTF-8 inside the library, a narrow code page outside it.
#include <optional>
#include <string>
#include <string_view>

#include "base/code_page.h"

namespace mbx::cad {

/// Converts once, on first use, and keeps the copy. A character the code page cannot hold becomes "?" rather than
/// ending the text there: a cut text could name another file or lose what follows.
class StringConverter {
 public:
  /// From library text (UTF-8).
  explicit StringConverter(std::string_view text, CodePage page = CodePage::Windows1252());
  /// From narrow text in the code page.
  static StringConverter FromNarrow(std::string_view bytes, CodePage page = CodePage::Windows1252());

  const std::string& GetNarrow();
  const std::string& GetWide();
  /// False when the narrow form had to substitute a character.
  bool Exact();

 private:
  StringConverter() = default;
  CodePage page_;
  std::optional<std::string> narrow_;
  std::optional<std::string> wide_;
  bool exact_ = true;
};

}  // namespace mbx::cad
