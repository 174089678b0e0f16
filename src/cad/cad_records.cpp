/*
 * Trims and shortens UTF-8 text for the record setters, and lists the staging fields by text
 * property.
 */
#include "cad/cad_records.h"

#include "base/utf8.h"

namespace mbx::cad {

namespace {
// These are all ASCII, so no byte of a multi-byte UTF-8 character ever matches.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::string Trimmed(std::string_view text) {
  // On all-blank text begin reaches end and the result is empty.
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string FirstChars(std::string_view text, std::size_t count) { return std::string(FirstCharacters(text, count)); }

// Position must match the Entry enum: index 10, Value, gives "TxtValue".
const std::array<std::string_view, CadTextProperties::kEntryCount>& CadTextProperties::FieldNames() {
  static const std::array<std::string_view, kEntryCount> names = {
      "TxtHt",  "TxtRotate", "TxtWidth",  "TxtOblique", "TxtGenType", "TxtJust",  "VertAlign", "",         "",
      "",       "TxtValue",  "TxtMemo",   "TxtStyle",   "TxtFont",    "TxtBoxHt", "TxtBoxWd",  "TxtRefWd", "TxtAttach",
      "TxtDir", "LnSpace",   "SpaceFact", "",           "",           "",         "",          ""};
  return names;
}

}  // namespace mbx::cad
