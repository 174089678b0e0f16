#pragma once
// Text values between a DXF file and the model's UTF-8.
//
// Files before AC1021 hold the code page their header names and escape other characters as \U+XXXX; later files hold
// UTF-8. A value is one line of the file: a line feed in it would start a new group code, so writing turns control
// characters into the caret form and, in names, into underscores.
#include <string>
#include <string_view>

#include "base/code_page.h"

namespace mbx::kit::dxf {

struct TextCodec {
  CodePage page = CodePage::Windows1252();
  bool utf8 = false;  // AC1021 and later

  std::string Decode(std::string_view raw) const;
  /// One line of the file; `multiline` turns line feeds into the paragraph code of multiline text.
  std::string Encode(std::string_view utf8Text, bool multiline = false) const;
};

/// A symbol-table name made safe to write: control characters and the characters names may not hold become '_'.
std::string SafeName(std::string_view name);

}  // namespace mbx::kit::dxf
