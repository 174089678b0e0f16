#include "kit/dwg/tags/field_tags.h"

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/kept_tags.h"
#include "kit/dwg/tags/tag_cursor.h"

namespace mbx::kit::dwg {
namespace {

constexpr std::string_view kValueKey = "ACFD_FIELD_VALUE";
constexpr std::string_view kValueEnd = "ACVALUE_END";

void Int(kit::TagList& tags, int code, std::int64_t v) { tags.emplace_back(code, v); }

// A text as the exchange format gives one that holds control characters, which no tag may: each as a caret and the
// character 64 places on ("^J" a line feed), and a caret itself as a caret and a space.
std::string Caret(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20) {
      out += '^', out += static_cast<char>(u + 64);
    } else if (c == '^') {
      out += "^ ";
    } else {
      out += c;
    }
  }
  return out;
}
std::string Uncaret(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] == '^' && next == ' ') {
      out += '^', ++i;
    } else if (text[i] == '^' && next >= '@' && next <= '_') {
      out += static_cast<char>(next - 64), ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
void Text(kit::TagList& tags, int code, std::string_view text) { tags.emplace_back(code, Caret(text)); }

// A text that may be long, as the exchange format gives one: in parts of at most 250 bytes, each whole characters,
// the first ones under `overflow` and the last under `code`.
void LongText(kit::TagList& tags, int code, int overflow, std::string_view text) {
  std::string rest = Caret(text);
  constexpr std::size_t kPart = 250;
  while (rest.size() > kPart) {
    std::size_t cut = kPart;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;  // not within a character
    tags.emplace_back(overflow, rest.substr(0, cut));
    rest.erase(0, cut);
  }
  tags.emplace_back(code, std::move(rest));
}

// A value: from 2007 on its flags first, then its type and, where it has any, its data by the type's code (a whole
// number, a real, a text, or the bytes of a date, a point or a general value), and from 2007 on its unit, format and
// the text it shows; then the mark that closes it.
void ValueTags(kit::TagList& tags, const TableValue& v, Version to, int windowsCodePage) {
  const bool from2007 = AtLeast(to, Version::R2007);
  if (from2007) Int(tags, 93, v.flags);
  Int(tags, 90, v.type);
  if (!from2007 || (v.flags & 1) == 0) {
    switch (v.type) {
      case TableValue::kUnknown:
      case TableValue::kLong:
        Int(tags, 91, static_cast<std::int32_t>(v.whole));
        break;
      case TableValue::kDouble:
        tags.emplace_back(140, v.real);
        break;
      case TableValue::kString:
        LongText(tags, 1, 2, v.Text(from2007, windowsCodePage));
        break;
      default:
        Int(tags, 92, static_cast<std::int64_t>(v.bytes.size()));
        tags.emplace_back(310, std::string(v.bytes.begin(), v.bytes.end()), kit::Tag::Kind::Binary);
    }
  }
  if (from2007) {
    Int(tags, 94, v.unitType);
    Text(tags, 300, v.format.value), Text(tags, 302, v.shown.value);
  }
  tags.emplace_back(304, std::string(kValueEnd));
}

// A text, the tags of `overflow` (none for -1) giving its first parts and the tag of `code` its last, with its
// control characters as they are.
std::string TextOf(TagCursor& in, int code, int overflow) {
  std::string text;
  while (overflow >= 0 && in.At(overflow)) text += in.Take(overflow).text;
  text += in.Take(code).text;
  return Uncaret(text);
}

TableValue ValueOf(TagCursor& in, bool from2007, int windowsCodePage) {
  TableValue v;
  if (from2007) v.flags = in.Whole(93);
  v.type = in.Whole(90);
  if (!from2007 || (v.flags & 1) == 0) {
    switch (v.type) {
      case TableValue::kUnknown:
      case TableValue::kLong:
        v.whole = in.Whole(91);
        break;
      case TableValue::kDouble:
        v.real = in.Take(140).Real();
        break;
      case TableValue::kString:
        v.SetText(TextOf(in, 1, 2), from2007, windowsCodePage);
        break;
      default: {
        const std::size_t size = in.Whole(92);
        const std::string& bytes = in.Take(310).text;
        if (bytes.size() != size) {
          throw std::runtime_error(fmt::format("a field value of type {} gives {} bytes where its size says {}", v.type,
                                               bytes.size(), size));
        }
        v.bytes.assign(bytes.begin(), bytes.end());
      }
    }
  }
  if (from2007) {
    v.unitType = in.Whole(94);
    v.format = {TextOf(in, 300, -1), false}, v.shown = {TextOf(in, 302, -1), false};
  }
  if (in.Code() == 304) in.Take(304);
  return v;
}

}  // namespace

kit::TagList FieldTags(const FieldFields& f, Version to, int windowsCodePage, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbField"}};
  Text(tags, 1, f.evaluator.value);
  LongText(tags, 2, 3, f.code.value);
  Int(tags, 90, static_cast<std::int64_t>(f.children.size()));
  for (const std::uint64_t h : f.children) {
    if (!held(h)) throw NotHeld(fmt::format("it owns the field {:X}, which the DXF does not hold", h));
    tags.emplace_back(360, kit::Handle(h).Hex());
  }
  const auto named = std::count_if(f.objects.begin(), f.objects.end(), held);
  Int(tags, 97, named);
  for (const std::uint64_t h : f.objects) {
    if (held(h)) tags.emplace_back(331, kit::Handle(h).Hex());
  }
  if (!AtLeast(to, Version::R2007)) Text(tags, 4, f.format.value);
  Int(tags, 91, f.evaluationOptions), Int(tags, 92, f.filingOptions), Int(tags, 94, f.state);
  Int(tags, 95, f.evaluationStatus), Int(tags, 96, f.errorCode);
  Text(tags, 300, f.errorMessage.value);
  Int(tags, 93, static_cast<std::int64_t>(f.childValues.size()));
  for (const FieldFields::Child& c : f.childValues) {
    Text(tags, 6, c.key.value);
    ValueTags(tags, c.value, to, windowsCodePage);
  }
  tags.emplace_back(7, std::string(kValueKey));
  ValueTags(tags, f.value, to, windowsCodePage);
  Text(tags, 301, f.valueText.value);
  Int(tags, 98, f.valueTextLength);
  return tags;
}

kit::TagList FieldListTags(const FieldListFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbIdSet"}};
  Int(tags, 90, std::count_if(f.fields.begin(), f.fields.end(), held));
  if (f.unknown) Int(tags, 290, 1);
  for (const std::uint64_t h : f.fields) {
    if (held(h)) tags.emplace_back(330, kit::Handle(h).Hex());
  }
  tags.emplace_back(100, "AcDbFieldList");
  return tags;
}

void DropUnlinkedFields(kit::TagList& tags) {
  std::erase_if(tags, [](const kit::Tag& t) { return t.code == 330 && t.text == "0"; });
  const auto count = std::find_if(tags.begin(), tags.end(), [](const kit::Tag& t) { return t.code == 90; });
  if (count != tags.end()) {
    *count = kit::Tag(90, std::count_if(tags.begin(), tags.end(), [](const kit::Tag& t) { return t.code == 330; }));
  }
}

FieldFields FieldOfTags(const kit::DbObject& field, int windowsCodePage, Version& form) {
  // The values of 2007 and later open with their flags: the field's own value shows which form the tags are of.
  const kit::TagList& all = TagsOf(field);
  const auto key = std::find_if(all.begin(), all.end(), [](const kit::Tag& t) { return t.code == 7; });
  const bool from2007 = key != all.end() && key + 1 != all.end() && (key + 1)->code == 93;
  form = from2007 ? Version::R2007 : Version::R2004;

  FieldFields f;
  TagCursor in(field);
  f.evaluator = {TextOf(in, 1, -1), false};
  f.code = {TextOf(in, 2, 3), false};
  const std::uint32_t children = in.Count(90, "child fields", 1);
  for (std::uint32_t i = 0; i < children; ++i) f.children.push_back(HandleOf(in.Take(360)));
  const std::uint32_t objects = in.Count(97, "objects", 1);
  for (std::uint32_t i = 0; i < objects; ++i) f.objects.push_back(HandleOf(in.Take(331)));
  if (in.Code() == 4) f.format = {TextOf(in, 4, -1), false};
  f.evaluationOptions = in.Whole(91), f.filingOptions = in.Whole(92), f.state = in.Whole(94);
  f.evaluationStatus = in.Whole(95), f.errorCode = in.Whole(96);
  f.errorMessage = {TextOf(in, 300, -1), false};
  const std::uint32_t values = in.Count(93, "values", 3);  // a key, a type and a closing mark at the least
  for (std::uint32_t i = 0; i < values; ++i) {
    FieldFields::Child& c = f.childValues.emplace_back();
    c.key = {TextOf(in, 6, -1), false};
    c.value = ValueOf(in, from2007, windowsCodePage);
  }
  if (const std::string& k = in.Take(7).text; k != kValueKey) {
    throw std::runtime_error(
        fmt::format("the {} {:X} gives its value under the key \"{}\"", field.dxfName, field.handle.value, k));
  }
  f.value = ValueOf(in, from2007, windowsCodePage);
  f.valueText = {TextOf(in, 301, 9), false};
  f.valueTextLength = in.Whole(98);
  in.End();
  return f;
}

namespace {

using FindObject = std::function<const kit::DbObject*(std::uint64_t)>;

// The field in the form of `to`, where each field it owns can be said there too; `above` holds the fields it hangs
// from, of which one that it owns again cannot be said.
FieldFields Said(const kit::DbObject& field, Version to, int windowsCodePage, const HeldObject& held,
                 const FindObject& find, std::set<std::uint64_t> above) {
  above.insert(field.handle.value);
  Version form = to;
  FieldFields f = FieldOfTags(field, windowsCodePage, form);
  // A field it owns is written where it can be said in the version too; what else it names, where it is held.
  const auto written = [&](std::uint64_t h) {
    const kit::DbObject* child = find(h);
    if (!held(h) || child == nullptr || child->dxfName != "FIELD") return held(h);
    if (above.contains(h)) return false;
    try {
      (void)Said(*child, to, windowsCodePage, held, find, above);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  f.Translate({form, to, windowsCodePage, 30, written, field.handle.value, {}});
  return f;
}

}  // namespace

FieldFields FieldForVersion(const kit::DbObject& field, Version to, int windowsCodePage, const HeldObject& held,
                            const FindObject& find) {
  return Said(field, to, windowsCodePage, held, find, {});
}

bool FieldWritten(std::uint64_t handle, Version to, int windowsCodePage, const HeldObject& held,
                  const FindObject& find) {
  // Up the fields it hangs from, each said in the version; a field among them twice is not.
  std::set<std::uint64_t> seen;
  for (std::uint64_t h = handle;;) {
    const kit::DbObject* field = find(h);
    if (field == nullptr || !held(h) || !seen.insert(h).second) return false;
    if (field->dxfName != "FIELD") return true;
    try {
      (void)FieldForVersion(*field, to, windowsCodePage, held, find);
    } catch (const std::exception&) {
      return false;
    }
    const kit::DbObject* owner = find(field->owner.value);
    if (owner == nullptr || owner->dxfName != "FIELD") return true;
    h = field->owner.value;
  }
}

FieldListFields FieldListOfTags(const kit::DbObject& list) {
  FieldListFields f;
  TagCursor in(list);
  const std::uint32_t count = in.Count(90, "fields", 1);
  if (in.Code() == 290) f.unknown = in.Take(290).Integer() != 0;
  for (std::uint32_t i = 0; i < count; ++i) f.fields.push_back(HandleOf(in.Take(330)));
  in.End();
  return f;
}

}  // namespace mbx::kit::dwg
