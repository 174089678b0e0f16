/*
 * Writes an entity's extended data as a document and reads such a document back. Each application
 * becomes a CADRegApp element, and each item in it a DXFCode, a ColName and, if its kind has one,
 * a Value. The reader carries the code and column forward until a Value arrives, so that order
 * matters. KindOf steers both directions, and a change to it alters what is written as well as how
 * it is read. The round trip is not exact: some codes are left out, and points and names are
 * stored in a simplified form.
 */
#include "cad/dwg/xdata_conversion.h"

#include <cwctype>
#include <map>

#include "base/number_text.h"
#include "base/utf8.h"
#include "cad/xdata_document.h"

namespace mbx::cad {

namespace {

enum class Kind { None, Text, Boolean, Int8, Int16, Int32, Real, Point, Handle, Binary, Control, Application };

/// The value kind of a group code, by the published group code ranges.
Kind KindOf(int code) {
  if (code == 1000 || code == 1003) return Kind::Text;
  if (code == 1001) return Kind::Application;
  if (code == 1002) return Kind::Control;
  if (code == 1004) return Kind::Binary;
  if (code == 1005) return Kind::Handle;
  // A whole point sits in one item here, while the codes 10 to 59 further down are single numbers.
  if (code >= 1010 && code <= 1013) return Kind::Point;
  if ((code >= 1020 && code <= 1023) || (code >= 1030 && code <= 1033) || (code >= 1040 && code <= 1042)) {
    return Kind::Real;
  }
  if (code == 1070) return Kind::Int16;
  if (code == 1071) return Kind::Int32;
  if (code >= 1000 && code <= 1071) return Kind::None;
  if (code >= 290 && code <= 299) return Kind::Boolean;
  if (code >= 280 && code <= 289) return Kind::Int8;
  if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 279) ||
      (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070)) {
    return Kind::Int16;
  }
  if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 449)) return Kind::Int32;
  if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
      (code >= 460 && code <= 469)) {
    return Kind::Real;
  }
  if ((code >= 0 && code <= 9) || (code >= 300 && code <= 309) || (code >= 410 && code <= 419) ||
      (code >= 430 && code <= 439) || (code >= 470 && code <= 479) || code == 999) {
    return Kind::Text;
  }
  if (code >= 320 && code <= 369) return Kind::Handle;
  if (code >= 310 && code <= 319) return Kind::Binary;
  return Kind::None;
}

// These names become part of the written column names and are also the keys of the counters, so
// changing one renames columns. Kinds without a name do not get this far in WriteItem.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return "XDStr";
    case Kind::Boolean:
      return "XDBool";
    case Kind::Int8:
      return "XDInt8";
    case Kind::Int16:
      return "XDInt16";
    case Kind::Int32:
      return "XDInt32";
    case Kind::Real:
      return "XDDouble";
    case Kind::Point:
      return "XDPoint";
    case Kind::Handle:
      return "XDHandle";
    default:
      return "";
  }
}

// Six decimals are kept, so finer digits of a coordinate are lost, unlike in a Real item, which
// uses FormatShortest.
std::string PointText(const kit::Point3& p) {
  return FormatFixed(p.x, 6) + "," + FormatFixed(p.y, 6) + "," + FormatFixed(p.z, 6);
}

// Reads up to the next comma and ignores spaces around the number; an empty or unreadable field
// counts as 0.
double LeadingNumber(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && text[end] != ',') ++end;
  std::string_view number = text.substr(0, end);
  while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
  while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
  return ParseDouble(number).value_or(0.0);
}

// Takes one number, then cuts the text after the next comma: "1,,3" gives 1, 0 and 3.
kit::Point3 ParsePoint(std::string_view text) {
  kit::Point3 p;
  p.x = LeadingNumber(text);
  if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  p.y = LeadingNumber(text);
  if (auto comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  p.z = LeadingNumber(text);
  return p;
}

// The caller owns `counts` and keeps one for each application. It is raised only after the name
// has been built, so the first item of a kind gets no number.
void WriteItem(CadXDataWriter& writer, const kit::XDataItem& item, const std::string& application, bool ade,
               std::map<std::string, int>& counts) {
  writer.IntegerElement("DXFCode", item.code);
  const Kind kind = KindOf(item.code);
  // A missing counter starts at 0: two Int16 items of application APP become APP_XDInt16 and
  // APP_XDInt16_1.
  auto columnFor = [&](Kind k) { return FormatUniqueName(application, KindName(k), counts[KindName(k)]); };
  std::string column, value;
  bool hasValue = true;
  bool counted = true;
  switch (kind) {
    case Kind::Text: {
      const auto* text = std::get_if<std::string>(&item.value);
      const std::string whole = text ? *text : std::string();
      if (ade) {
        // An ADE text carries its own column name before the first "=": "A b=1=2" gives column A_b
        // and value "1=2". Without "=", the text serves as both.
        const auto eq = whole.find('=');
        column = MakeValidFieldName(eq == std::string::npos ? whole : whole.substr(0, eq));
        value = eq == std::string::npos ? whole : whole.substr(eq + 1);
        // The name came from the text, not from a counter, so equal names stay equal.
        counted = false;
      } else {
        column = columnFor(kind);
        value = whole;
      }
      break;
    }
    case Kind::Boolean:
    case Kind::Int8:
    case Kind::Int16:
    case Kind::Int32: {
      std::int64_t v = 0;
      // The item holds one type at a time, so at most one of these tests succeeds; a value of
      // another type leaves 0.
      if (const auto* a = std::get_if<std::int16_t>(&item.value)) v = *a;
      if (const auto* b = std::get_if<std::int32_t>(&item.value)) v = *b;
      if (const auto* d = std::get_if<double>(&item.value)) v = static_cast<std::int64_t>(*d);
      if (kind == Kind::Boolean) v = v != 0;
      column = columnFor(kind);
      value = std::to_string(v);
      break;
    }
    case Kind::Real: {
      double v = 0;
      if (const auto* d = std::get_if<double>(&item.value)) v = *d;
      column = columnFor(kind);
      value = FormatShortest(v);
      break;
    }
    case Kind::Point: {
      kit::Point3 p;
      if (const auto* q = std::get_if<kit::Point3>(&item.value)) p = *q;
      column = columnFor(kind);
      value = PointText(p);
      break;
    }
    case Kind::Handle: {
      std::string h;
      if (const auto* t = std::get_if<std::string>(&item.value)) {
        // Parsing and printing again gives handles one spelling; text that is no handle becomes
        // the default handle.
        h = kit::Handle::FromHex(*t).value_or(kit::Handle()).Hex();
      }
      column = columnFor(kind);
      value = h;
      break;
    }
    default:
      hasValue = false;
      break;
  }
  // A kind without a value still leaves its code and an empty column name, but no Value, so
  // reading it back creates no item.
  writer.TextElement("ColName", hasValue ? column : std::string());
  if (!hasValue) return;
  writer.TextElement("Value", value);
  if (counted) ++counts[KindName(kind)];
}

}  // namespace

std::string MakeValidFieldName(std::string_view name) {
  std::string out;
  std::size_t position = 0;
  bool first = true;
  while (position < name.size()) {
    const std::size_t start = position;
    // Moves `position` past a whole character, so one of several bytes is copied intact or
    // replaced by a single mark.
    const char32_t c = NextCodePoint(name, position);
    // The answer of iswalnum depends on the locale; the second test accepts ASCII letters and
    // digits in any case, and its bound keeps isalnum within its valid range.
    const bool alnum = std::iswalnum(static_cast<wint_t>(c)) != 0 || (c < 128 && std::isalnum(static_cast<int>(c)));
    if (alnum) {
      out.append(name.substr(start, position - start));
    } else {
      // Only the very first character turns into "x": " a b" becomes "xa_b".
      out += first ? 'x' : '_';
    }
    first = false;
  }
  return out;
}

std::string FormatUniqueName(std::string_view prefix, std::string_view item, int n) {
  std::string out = std::string(prefix) + "_" + std::string(item);
  if (n > 0) out += "_" + std::to_string(n);
  return out;
}

std::string EntityXDataToDocument(const std::vector<kit::XData>& xdata) {
  if (xdata.empty()) return "";
  CadXDataWriter writer;
  writer.StartElement("CADXData");
  for (const auto& group : xdata) {
    writer.StartElement("CADRegApp", "CADRegApp", group.application);
    const bool ade = group.application == "ADE";
    writer.BooleanElement("ADE", ade);
    // Numbering starts afresh for each application.
    std::map<std::string, int> counts;
    for (const auto& item : group.items) {
      // Application names and control items are not written, so any grouping they mark is gone
      // after a round trip.
      if (item.code == 1002 || item.code == 1001) continue;
      WriteItem(writer, item, group.application, ade, counts);
    }
    writer.EndElement();
  }
  writer.EndElement();
  return writer.Text();
}

std::vector<kit::XData> DocumentToXData(std::string_view document, kit::Database* database) {
  std::vector<kit::XData> result;
  auto reader = CadXDataReader::Parse(document);
  if (!reader || reader->Name() != "CADXData") return result;
  if (!reader->Enter()) return result;
  for (; !reader->AtEnd(); reader->Next()) {
    if (reader->Name() != "CADRegApp") continue;
    kit::XData group;
    group.application = reader->Attribute(0);
    // The database may be null; the groups are then read without registering anything.
    if (database && !group.application.empty()) database->RegisterApplication(group.application);
    // The name sets the flag first and an ADE element overrides it, but only for the values after
    // that element.
    bool ade = group.application == "ADE";
    if (reader->Enter()) {
      int code = 0;
      bool haveCode = false;
      std::string column;
      for (; !reader->AtEnd(); reader->Next()) {
        const std::string name = reader->Name();
        if (name == "ADE") {
          ade = reader->ReadBoolean();
        } else if (name == "DXFCode") {
          code = static_cast<int>(reader->ReadInteger());
          haveCode = true;
        } else if (name == "ColName") {
          column = reader->ReadText();
        } else if (name == "Value" && haveCode) {
          kit::XDataItem item;
          item.code = static_cast<std::int16_t>(code);
          switch (KindOf(code)) {
            case Kind::Text:
              // Puts the text back together from the cleaned name, so "A b=1" returns as "A_b=1".
              item.value = ade ? column + "=" + reader->ReadText() : reader->ReadText();
              break;
            case Kind::Boolean:
            case Kind::Int8:
            case Kind::Int16:
              // Booleans and 8-bit numbers come back as 16-bit values too.
              item.value = static_cast<std::int16_t>(reader->ReadInteger());
              break;
            case Kind::Int32:
              item.value = static_cast<std::int32_t>(reader->ReadInteger());
              break;
            case Kind::Real:
              item.value = reader->ReadDouble();
              break;
            case Kind::Point:
              item.value = ParsePoint(reader->ReadText());
              break;
            default:
              // Continues the loop, not the switch, so the item is dropped and reading goes on
              // with the next element.
              continue;
          }
          group.items.push_back(std::move(item));
        }
      }
      // Pairs with the Enter above, so that the outer Next moves on from the application element.
      reader->Leave();
    }
    // An application without readable items still yields a group.
    result.push_back(std::move(group));
  }
  return result;
}

}  // namespace mbx::cad
