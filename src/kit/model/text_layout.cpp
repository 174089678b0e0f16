#include "kit/model/text_layout.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace mbx::kit {

std::string PlainMTextContents(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '{' || c == '}') continue;
    if (c == '^' && i + 1 < value.size()) {
      // A caret writes a control character by the letter 64 above it: ^I a tab, ^J a new line, "^ " a caret.
      const char next = value[++i];
      if (next == ' ') {
        out += '^';
      } else if (next >= '@' && next <= '_') {
        out += next == 'I' ? '\t' : next == 'J' ? '\n' : ' ';
      } else {
        out += c;
        --i;
      }
      continue;
    }
    if (c != '\\' || i + 1 >= value.size()) {
      out += c;
      continue;
    }
    const char code = value[++i];
    switch (code) {
      case 'P':
        out += '\n';
        break;
      case '~':
        out += ' ';
        break;
      case '\\':
      case '{':
      case '}':
        out += code;
        break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k':
      case 'N':
      case 'X':
        break;  // switches without a value
      case 'S': {
        // A stacked fraction up to ';': its parts joined by '/'.
        const std::size_t end = value.find(';', i + 1);
        std::string_view stack =
            value.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
        for (char sc : stack) out += (sc == '^' || sc == '#') ? '/' : sc;
        i = end == std::string_view::npos ? value.size() : end;
        break;
      }
      case 'U':
      case 'u':
        out += '\\';
        out += code;  // a character escape the reader has not resolved stays as it is
        break;
      case 'f':
      case 'F':
      case 'H':
      case 'W':
      case 'Q':
      case 'T':
      case 'A':
      case 'C':
      case 'c':
      case 'p': {
        // A code with a value ends at ';'.
        const std::size_t end = value.find(';', i + 1);
        i = end == std::string_view::npos ? value.size() : end;
        break;
      }
      default:
        // No code: the backslash is text, as "\%" or "\:" show it.
        out += '\\';
        out += code;
        break;
    }
  }
  return out;
}

TextSize MeasureMText(const MText& text, HostServices* services, const FontDescription& font) {
  const std::string plain = PlainMTextContents(text.value);
  auto width = [&](std::string_view line) {
    return services ? services->MeasureText(line, font, text.height)
                    : 0.6 * text.height * static_cast<double>(CharacterCount(line));
  };
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = plain.find('\n', start);
    std::string paragraph = plain.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (text.referenceWidth > 0) {
      // Break at blanks where the line would pass the reference width.
      std::string line;
      std::size_t p = 0;
      while (p <= paragraph.size()) {
        std::size_t blank = paragraph.find(' ', p);
        if (blank == std::string::npos) blank = paragraph.size();
        const std::string word = paragraph.substr(p, blank - p);
        std::string candidate = line;
        if (!candidate.empty()) candidate += ' ';
        candidate += word;
        if (!line.empty() && width(candidate) > text.referenceWidth) {
          lines.push_back(line);
          line = word;
        } else {
          line = std::move(candidate);
        }
        p = blank + 1;
      }
      lines.push_back(line);
    } else {
      lines.push_back(paragraph);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  TextSize size;
  for (const std::string& line : lines) size.width = std::max(size.width, width(line));
  // Lines are 5/3 of the text height apart at a spacing factor of 1.
  const double pitch = text.height * 5.0 / 3.0 * (text.lineSpacingFactor > 0 ? text.lineSpacingFactor : 1.0);
  size.height = plain.empty() ? 0 : text.height + static_cast<double>(lines.size() - 1) * pitch;
  return size;
}

}  // namespace mbx::kit
