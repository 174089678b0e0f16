/*
 * Looks up message texts by number and fills in their printf-style fields. A table read from a
 * file goes through SetTextSource into one process-wide slot, and LoadText asks that slot before
 * the built-in table. FormatText then puts already formatted strings into the text it is given.
 * The slot has no lock, so a source is to be set before other threads load texts.
 */
#include "host/framework/text_table.h"

#include <fstream>

#include "base/number_text.h"
#include "base/utf8.h"

namespace mbx::host::framework {

namespace {

std::shared_ptr<const TextTable>& SourceSlot() {
  static std::shared_ptr<const TextTable> source;
  return source;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // An escape needs a second character, so a lone backslash at the end makes the whole line
    // malformed.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<TextTable> TextTable::ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::map<TextId, std::string> texts;
  std::string line;
  while (std::getline(file, line)) {
    // The file is opened in binary mode, so CRLF line ends arrive with their CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) return std::nullopt;
    const auto id = ParseInt32(std::string_view(line).substr(0, tab));
    auto text = Unescape(std::string_view(line).substr(tab + 1));
    if (!id || !text) return std::nullopt;
    // A number given twice keeps its last text.
    texts[*id] = SanitiseUtf8(*text);  // texts are UTF-8 everywhere, whatever the file holds
  }
  return TextTable(std::move(texts));
}

std::optional<std::string_view> TextTable::Find(TextId id) const {
  const auto found = texts_.find(id);
  if (found == texts_.end()) return std::nullopt;
  return std::string_view(found->second);
}

void SetTextSource(std::shared_ptr<const TextTable> source) { SourceSlot() = std::move(source); }

std::string LoadText(TextId id) {
  if (const auto& source = SourceSlot()) {
    if (const auto text = source->Find(id)) return std::string(*text);
  }
  return std::string(BuiltInTexts().Find(id).value_or(std::string_view()));
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string out;
  const auto* next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // A field: flags, width and length letters, then the conversion letter.
    std::size_t end = i + 1;
    while (end < format.size() && std::string_view("-+ #0123456789.lhz").find(format[end]) != std::string_view::npos) {
      ++end;
    }
    // What follows the % is no field, as in "100% of", where the blank reads as a flag but "o" is
    // no conversion letter: the % is copied and the rest follows as plain text.
    if (end == format.size() || std::string_view("sdiuxXfgeSc").find(format[end]) == std::string_view::npos) {
      out += format[i];
      continue;
    }
    // Width and precision are dropped: "%5ld" with "7" gives "7".
    if (next != arguments.end()) out += *next++;
    i = end;
  }
  return out;
}

}  // namespace mbx::host::framework
