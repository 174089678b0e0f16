// Single-line texts, multiline texts and attributes.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/utf8.h"
#include "cad/dwg/dwg_adapters.h"
#include "cad/dwg/export_walk.h"
#include "host/core/variant.h"
#include "kit/model/text_layout.h"

namespace mbx::cad {

namespace {

using Entry = CadTextProperties::Entry;

/// 85° in radians: the steepest slant a text takes.
constexpr double kSteepestOblique = 1.4835;

/// The style's name and its font: the typeface, or the font file when it has none.
void StyleAndFont(const kit::Database* database, const std::string& styleName, CadTextProperties& text) {
  // The name as given goes in first, so it survives when there is no database or the style is not
  // in the table. When the style is found, the table's own name replaces it. The font entry is
  // touched only in that case.
  text[Entry::Style] = styleName;
  if (!database) return;
  if (const auto* style = database->textStyles.Find(styleName)) {
    text[Entry::Style] = style->name;
    text[Entry::Font] = style->typeface.empty() ? style->fontFile : style->typeface;
  }
}

/// Fills the entries of a single-line text or an attribute.
void ReadTextData(const kit::TextData& data, const kit::Database* database, CadTextProperties& text) {
  // The value entry takes a cut of at most 254 characters, and the memo below keeps the whole
  // text, so a long text is not lost.
  text[Entry::Value] = std::string(FirstCharacters(data.value, 254));
  text[Entry::Memo] = data.value;
  text[Entry::Height] = data.height;
  text[Entry::Oblique] = data.oblique;
  text[Entry::Rotation] = data.rotation;
  text[Entry::Width] = data.widthFactor;
  text[Entry::MirroredX] = false;
  // These entries belong to multiline text. Setting them to null keeps values of an earlier text
  // out of a record that is used again.
  for (auto e : {Entry::BoxHeight, Entry::BoxWidth, Entry::ReferenceWidth, Entry::Attachment, Entry::Direction,
                 Entry::LineSpacingStyle, Entry::SpacingFactor}) {
    text[e] = host::Variant::Null();
  }
  std::string generation;
  // Bit 2 and bit 4 are independent. With both set (6) the entry reads "RightToLeftUpsideDown",
  // with no separator; WriteDwgText searches for each name within the string, so it finds both
  // again.
  if (data.generation & 2) {
    generation += "RightToLeft";
    text[Entry::MirroredX] = true;
  }
  if (data.generation & 4) generation += "UpsideDown";
  text[Entry::GenerationType] = generation;
  static const char* const kHorizontal[] = {"Left", "Center", "Right", "Aligned", "Middle", "Fit"};
  // The host has fewer codes than the drawing: "Middle" (4) shares 1 with "Center", and "Fit" (5)
  // shares 3 with "Aligned". Only the name in Justification tells them apart, and that is what
  // WriteDwgText reads.
  static const std::int16_t kHostHorizontal[] = {0, 1, 2, 3, 1, 3};
  // The range test guards the table lookups; a code outside 0 to 5 leaves both entries as they
  // were.
  if (data.horizontal >= 0 && data.horizontal <= 5) {
    text[Entry::Justification] = kHorizontal[data.horizontal];
    text[Entry::HostHorizontalAlignment] = kHostHorizontal[data.horizontal];
  }
  static const char* const kVertical[] = {"Baseline", "Bottom", "Middle", "Top"};
  // The host numbers the vertical positions in another order, so the code cannot be passed on as
  // it is: "Baseline" is 0 in the drawing and 2 here, "Top" is 3 and 0.
  static const std::int16_t kHostVertical[] = {2, 3, 1, 0};
  if (data.vertical >= 0 && data.vertical <= 3) {
    text[Entry::VerticalAlignment] = kVertical[data.vertical];
    text[Entry::HostVerticalAlignment] = kHostVertical[data.vertical];
  }
  StyleAndFont(database, data.style, text);
}

/// The text of a record to write: the whole text, else the value field.
std::optional<std::string> TextToWrite(const CadTextProperties& text) {
  // The memo is tried first because the value entry may hold only the first 254 characters of the
  // text.
  for (auto e : {Entry::Memo, Entry::Value}) {
    if (host::IsValidFieldValue(text[e], host::VariantType::Text)) {
      auto value = text[e].AsText();
      if (value && !value->empty()) return value;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

/// The style a written text takes: the named one, else one made for the font, else "Standard".
std::string ChooseStyle(kit::Database& database, const CadTextProperties& text) {
  // A named style counts only if the table already has it; otherwise the search goes on with the
  // font.
  if (!text[Entry::Style].IsNull() && !text[Entry::Style].IsEmpty()) {
    if (const auto* style = database.textStyles.Find(text.Text(Entry::Style))) return style->name;
  }
  if (!text[Entry::Font].IsMissing()) {
    const std::string font = text.Text(Entry::Font);
    std::string name;
    if (!text[Entry::Style].IsMissing()) {
      name = text.Text(Entry::Style);
    } else {
      // Without a style name, one is built from the font, so that the bold and plain forms get
      // separate styles: the font "Roman" with both flags set becomes "Roman_Bold_Italic".
      name = font;
      if (text[Entry::Bold].Get<bool>() && *text[Entry::Bold].Get<bool>()) name += "_Bold";
      if (text[Entry::Italic].Get<bool>() && *text[Entry::Italic].Get<bool>()) name += "_Italic";
    }
    // Looking the name up before making a style lets later texts with the same font share the one
    // made for the first, instead of adding a duplicate.
    if (auto* found = database.textStyles.Find(name)) return found->name;
    auto style = std::make_unique<kit::TextStyle>();
    style->name = name;
    style->owner = database.textStyles.table.handle;
    // A fixed height of zero leaves the height to the individual texts that use the style.
    style->fixedHeight = 0.0;
    // The flag decides which field receives the font name. StyleAndFont reads them the other way
    // round: the typeface if there is one, else the file.
    const auto* face = text[Entry::FaceFont].Get<bool>();
    if (face && *face) {
      style->typeface = font;
      style->fontFile.clear();
    } else {
      style->fontFile = font;
    }
    // The table takes ownership here and style is empty afterwards, which is why the local name is
    // returned.
    database.textStyles.Add(std::move(style));
    return name;
  }
  return database.textStyles.Has("Standard") ? "Standard" : std::string();
}

// The reverse of ReadTextData. The height, angles, width and alignment are written only when there
// is a text to write, whereas the style is chosen in either case. An entry that yields no value
// leaves the field as the new entity had it.
void WriteDwgText(kit::TextData& data, kit::Database& database, const CadTextProperties& text) {
  if (auto value = TextToWrite(text)) {
    data.value = *value;
    if (auto h = text[Entry::Height].AsDouble()) data.height = *h;
    if (auto r = text[Entry::Rotation].AsDouble()) data.rotation = *r;
    if (auto w = text[Entry::Width].AsDouble()) data.widthFactor = *w;
    if (auto o = text[Entry::Oblique].AsDouble()) data.oblique = *o;
    if (auto generation = text[Entry::GenerationType].AsText()) {
      // Bits are only added, never cleared, so this expects data whose generation starts without
      // them.
      if (generation->find("RightToLeft") != std::string::npos) data.generation |= 2;
      if (generation->find("UpsideDown") != std::string::npos) data.generation |= 4;
    }
    if (auto j = text[Entry::Justification].AsText()) {
      // The numbers are the positions of the same names in kHorizontal of ReadTextData, so the two
      // tables must change together. A name not listed here leaves the alignment alone.
      static const std::pair<const char*, std::int16_t> kModes[] = {{"Left", 0},   {"Aligned", 3}, {"Center", 1},
                                                                    {"Middle", 4}, {"Right", 2},   {"Fit", 5}};
      for (const auto& [name, mode] : kModes) {
        if (*j == name) data.horizontal = mode;
      }
    }
    if (auto v = text[Entry::VerticalAlignment].AsText()) {
      static const std::pair<const char*, std::int16_t> kModes[] = {
          {"Baseline", 0}, {"Bottom", 1}, {"Middle", 2}, {"Top", 3}};
      for (const auto& [name, mode] : kModes) {
        if (*v == name) data.vertical = mode;
      }
    }
  }
  const std::string style = ChooseStyle(database, text);
  // ChooseStyle returns an empty name when it finds no style and the table has no "Standard"; the
  // field then keeps what it had.
  if (!style.empty()) data.style = style;
}

}  // namespace

// Texts and attribute definitions share this adapter, since both carry the same text data. An
// attribute on a block reference is a third type that is not looked for here, so CadDwgAttribute
// reads its own.
const kit::TextData* CadDwgText::TextOf() const {
  if (const auto* t = Kit<kit::Text>()) return &t->text;
  if (const auto* d = Kit<kit::AttDef>()) return &d->text;
  return nullptr;
}

bool CadDwgText::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* t = TextOf()) {
    thickness_ = t->thickness;
    refName_ = t->value;
  }
  type_ = kCode;
  return true;
}

bool CadDwgText::GetTextProperties(CadTextProperties& text) {
  // Both entries are blanked before the entity is tested, so a false return does not leave the
  // text of an earlier row behind.
  text[Entry::Value] = std::string();
  text[Entry::Memo] = std::string();
  const auto* t = TextOf();
  if (!t) return false;
  ReadTextData(*t, database_.get(), text);
  return true;
}

bool CadDwgText::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* t = TextOf();
  if (!t) return false;
  return SetPoint(point, SetHostPointFromKit(kit::OcsToWorld(t->insertion, t->normal), nullptr));
}

bool CadDwgText::SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow*) {
  if (!text || (text->entries[Entry::Value].IsNull() && text->entries[Entry::Memo].IsNull())) {
    return Refuse("it has no text: TxtValue and TxtMemo are empty");
  }
  // The tests of text and shape come before AppendNew, so a refused row adds no entity to the
  // drawing.
  if (g.Type() != geo::GeometryType::Point || g.Points().empty()) return Refuse("its shape is not a point");
  const auto position = HostPointToKit(g.Points()[0], g.HasZ());
  // The alignment point starts as the insertion. A record with its own alignment point replaces X
  // and Y only, so the height stays that of the shape's point.
  auto alignment = position;
  if (text->hasAlignmentPoint) {
    alignment.x = text->alignmentX;
    alignment.y = text->alignmentY;
  }
  auto* t = AppendNew<kit::Text>(kCode);
  if (!t) return false;
  t->text.insertion = position;
  t->text.alignment = alignment;
  t->text.thickness = thickness_;
  WriteDwgText(t->text, *database_, *text);
  // A slant is read in radians: past 85° (1.4835) it is most likely given in degrees, and it is written as given.
  if (std::fabs(t->text.oblique) > kSteepestOblique) {
    // A TxtOblique of 15 lands here and is reported as 859.4°. This is a notice and not a refusal:
    // the text has already been added and stays.
    Notice(
        fmt::format("its TxtOblique of {} is read in radians ({:.1f}°), past the 85° (1.4835) that a text slants "
                    "at most, and written as it stands",
                    t->text.oblique, t->text.oblique * 180 / std::numbers::pi));
  }
  return true;
}

bool CadDwgMText::LoadProperties() {
  if (!CadDwgEntity::LoadProperties()) return false;
  if (const auto* t = Kit<kit::MText>()) {
    // The direction vector wins over the stored rotation: (0,1) gives π/2 even when rotation says
    // 0. Only a vector of zero length, which has no angle, falls back to rotation.
    // GetTextProperties follows the same rule.
    angle_ = t->xDirection.Length() > 0 ? std::atan2(t->xDirection.y, t->xDirection.x) : t->rotation;
    thickness_ = 0.0;
    refName_ = t->value;
  }
  type_ = kCode;
  return true;
}

bool CadDwgMText::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* t = Kit<kit::MText>();
  if (!t) return false;
  // The insertion is used as it stands, without the turn through a normal that single-line texts
  // and attributes need.
  return SetPoint(point, SetHostPointFromKit(t->insertion, nullptr));
}

bool CadDwgMText::GetTextProperties(CadTextProperties& text) {
  const auto* t = Kit<kit::MText>();
  if (!t) return false;
  text[Entry::Value] = std::string(FirstCharacters(t->value, 254));
  text[Entry::Memo] = t->value;
  // The entries of single-line text are cleared first. Width is among them but gets the reference
  // width further down, so this loop has to stay ahead of that line.
  for (auto e : {Entry::Width, Entry::Oblique, Entry::GenerationType, Entry::Justification, Entry::VerticalAlignment,
                 Entry::MirroredX, Entry::HostVerticalAlignment, Entry::HostHorizontalAlignment}) {
    text[e] = host::Variant::Null();
  }
  text[Entry::Height] = t->height;
  text[Entry::Rotation] = t->xDirection.Length() > 0 ? std::atan2(t->xDirection.y, t->xDirection.x) : t->rotation;
  kit::FontDescription font;
  // The style's typeface is needed for measuring. Without a database or a matching style, the text
  // is measured with a default font description.
  if (database_) {
    if (const auto* style = database_->textStyles.Find(t->style)) font.typeface = style->typeface;
  }
  const auto size = kit::MeasureMText(*t, nullptr, font);
  // The box entries are the measured size of the laid-out text, while the reference width is the
  // one stored in the entity, so the two widths can differ.
  text[Entry::BoxHeight] = size.height;
  text[Entry::BoxWidth] = size.width;
  text[Entry::ReferenceWidth] = t->referenceWidth;
  text[Entry::Width] = t->referenceWidth;
  text[Entry::SpacingFactor] = t->lineSpacingFactor;
  text[Entry::Direction] = t->drawingDirection;
  text[Entry::Attachment] = t->attachment;
  text[Entry::LineSpacingStyle] = t->lineSpacingStyle;
  StyleAndFont(database_.get(), t->style, text);
  return true;
}

bool CadDwgMText::SetFromGeometry(const geo::Geometry& g, const CadTextProperties* text, const CadFeatureRow*) {
  // The memo alone is the text when there is no value: a long text is often stored there only.
  if (!text || (text->entries[Entry::Value].IsNull() && text->entries[Entry::Memo].IsNull())) {
    return Refuse("it has no text: TxtValue and TxtMemo are empty");
  }
  if (g.Type() != geo::GeometryType::Point || g.Points().empty()) return Refuse("its shape is not a point");
  const auto position = HostPointToKit(g.Points()[0], g.HasZ());
  auto* t = AppendNew<kit::MText>(kCode);
  if (!t) return false;
  t->insertion = position;
  // Attachment 1, the top left corner, holds unless the record gives another one below.
  t->attachment = 1;
  // The value field holds at most 254 characters; the whole text is in the memo, which wins when the value is its
  // cut (or missing), so a long text is not written shortened.
  std::string value = text->Text(Entry::Value);
  // A value "ABC" with the memo "ABCDEF" writes the memo, since the value is its beginning. A
  // value "XYZ" with the same memo is a different text, and the value is written.
  if (auto memo = text->entries[Entry::Memo].AsText();
      memo && !memo->empty() && (value.empty() || memo->starts_with(value))) {
    value = *memo;
  }
  t->value = value;
  if (auto v = text->entries[Entry::Height].AsDouble()) t->height = *v;
  if (auto v = text->entries[Entry::Rotation].AsDouble()) {
    // Rotation and direction are set together because the reading side prefers the direction: for
    // π/2 the vector is, up to rounding, (0,1,0). Changing one alone would leave the entity with
    // two different angles.
    t->rotation = *v;
    t->xDirection = {std::cos(*v), std::sin(*v), 0};
  }
  if (auto v = text->entries[Entry::Attachment].AsInt32()) t->attachment = static_cast<std::int16_t>(*v);
  // Both entries feed the same field and the order decides: ReferenceWidth comes second and so
  // wins over the measured BoxWidth when both are filled.
  if (auto v = text->entries[Entry::BoxWidth].AsDouble()) t->referenceWidth = *v;
  if (auto v = text->entries[Entry::ReferenceWidth].AsDouble()) t->referenceWidth = *v;
  if (auto v = text->entries[Entry::SpacingFactor].AsDouble()) t->lineSpacingFactor = *v;
  // Directions 2 to 5 are kept and other numbers become 1, so 7 is written as 1.
  if (auto v = text->entries[Entry::Direction].AsInt32()) {
    // Judged before narrowing, so that a value such as 65538 is no direction 2.
    t->drawingDirection = *v >= 2 && *v <= 5 ? static_cast<std::int16_t>(*v) : std::int16_t{1};
  }
  if (auto v = text->entries[Entry::LineSpacingStyle].AsInt32()) {
    t->lineSpacingStyle = static_cast<std::int16_t>(*v) == 2 ? 2 : 1;
  }
  // Unlike ChooseStyle, this makes no new style from the font entry: an unknown name falls back to
  // "Standard", and if that is not in the table either, the entity's style is left alone.
  if (!text->entries[Entry::Style].IsMissing()) {
    if (const auto* style = database_->textStyles.Find(text->Text(Entry::Style))) {
      t->style = style->name;
    } else if (const auto* standard = database_->textStyles.Find("Standard")) {
      t->style = standard->name;
    }
  }
  return true;
}

// The block reference is held by plain pointer and not owned, so it must outlive this adapter. The
// type is set here already because GetAttributeInfo tests it, even when no properties have been
// loaded.
CadDwgAttribute::CadDwgAttribute(const kit::Insert* owner) : owner_(owner) {
  type_ = static_cast<std::int32_t>(DwgType::Attribute);
}

bool CadDwgAttribute::LoadProperties() {
  if (!CadDwgText::LoadProperties()) return false;  // finds no text of its own in an attribute
  const auto* a = Kit<kit::Attrib>();
  if (!a) return true;
  angle_ = a->text.rotation;
  refName_ = a->text.value;
  // CadDwgText::LoadProperties has just set type_ to its own kCode. Without putting the attribute
  // code back, the test at the top of GetAttributeInfo could turn the attribute away.
  type_ = static_cast<std::int32_t>(DwgType::Attribute);
  return true;
}

// Replaces the inherited version, whose TextOf does not look for kit::Attrib; from there on both
// fill the record through ReadTextData.
bool CadDwgAttribute::GetTextProperties(CadTextProperties& text) {
  text[Entry::Value] = std::string();
  text[Entry::Memo] = std::string();
  const auto* a = Kit<kit::Attrib>();
  if (!a) return false;
  ReadTextData(a->text, database_.get(), text);
  return true;
}

bool CadDwgAttribute::GetInsertionPoint(geo::Geometry& point, const ShapeOffset*) {
  const auto* a = Kit<kit::Attrib>();
  if (!a) return false;
  return SetPoint(point, SetHostPointFromKit(kit::OcsToWorld(a->text.insertion, a->text.normal), nullptr));
}

bool CadDwgAttribute::GetAttributeInfo(CadAttributeInfo& info) {
  if (type_ != static_cast<std::int32_t>(DwgType::Attribute)) return false;
  const auto* a = Kit<kit::Attrib>();
  if (!a) return false;
  info.SetAttrStr(a->text.value);
  info.SetAttrType(CadAttributeInfo::Text);
  // Only the lowest four flag bits are passed on: flags of 18 give 2.
  info.SetAttrFlag(a->flags & 15);
  if (owner_) {
    // The set name is the block's name as the table holds it. Without an owner, a database or a
    // matching block, the name in info is left as it was and the call still succeeds.
    if (database_ && database_->blocks.Find(owner_->blockName)) {
      info.SetSetName(database_->blocks.Find(owner_->blockName)->name);
    }
  }
  info.SetAttrTag(a->tag);
  info.SetAttrHndl("");
  return true;
}

}  // namespace mbx::cad
