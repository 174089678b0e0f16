/*
 * Carries a table's content between its field list and a flat run of tags in both directions, and
 * writes a table's geometry one way. `ContentWriter` and `ContentReader` mirror each other method
 * by method, so a change to a code, a mark or the order in one needs the same change in the other.
 * Values have one form before 2007 and another from 2007 on: the writer takes it from the target
 * version, the reader from the values themselves. `Translate` converts the fields between
 * versions, before the writing and after the reading. The format readers at the end are shared
 * with other callers through the cursor they are given.
 */
#include "kit/dwg/tags/table_content_tags.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"
#include "kit/dwg/tags/tag_cursor.h"

namespace mbx::kit::dwg {
namespace {

// The longest text that one tag carries; a longer one goes in pieces before its last.
constexpr std::size_t kPiece = 250;

// Writes a table's content, its values in the form of one version.
class ContentWriter {
 public:
  // Keeps a reference to the translation, which must outlive the writer, and fixes the form of all
  // values by the version written to.
  explicit ContentWriter(const KindTranslation& t) : t_(t), wide_(AtLeast(t.to, Version::R2007)) {}

  // Every list goes behind its own count. Codes such as 90, 91 and 300 recur for different things,
  // so only the order and the marks tell them apart.
  kit::TagList Run(const TableContentFields& f) {
    tags_.emplace_back(100, "AcDbLinkedData");
    tags_.emplace_back(1, f.name.value), tags_.emplace_back(300, f.description.value);
    tags_.emplace_back(100, "AcDbLinkedTableData");
    Int(90, f.columns.size());
    for (const TableContentFields::Column& c : f.columns) Column(c);
    Int(91, f.rows.size());
    for (const TableContentFields::Row& r : f.rows) Row(r);
    Int(92, f.fields.size());
    for (const std::uint64_t field : f.fields) Link(360, field);
    tags_.emplace_back(100, "AcDbFormattedTableData");
    tags_.emplace_back(300, "TABLEFORMAT");
    // Takes the test for written objects along, as the format holds handles of its own.
    TableFormatTags(tags_, f.format, t_.written);
    Int(90, f.merged.size());
    for (const TableContentFields::Range& m : f.merged) {
      Int(91, m.topRow), Int(92, m.leftColumn), Int(93, m.bottomRow), Int(94, m.rightColumn);
    }
    tags_.emplace_back(100, "AcDbTableContent");
    Link(340, f.tableStyle);
    // Moves the tags out of the member, so one writer serves for one run.
    return std::move(tags_);
  }

 private:
  void Int(int code, std::uint64_t v) { tags_.emplace_back(code, static_cast<std::int64_t>(v)); }
  // An object that is not written is named by handle 0, so the file holds no reference to
  // something absent. The tag itself stays, because the reader expects one in this place.
  void Link(int code, std::uint64_t h) { tags_.emplace_back(code, kit::Handle(h != 0 && t_.written(h) ? h : 0).Hex()); }
  void Mark(int code, const char* text) { tags_.emplace_back(code, text); }
  // A text past one tag goes in pieces of code `piece` before its last of code `last`, cut between characters.
  void Pieces(int piece, int last, std::string_view rest) {
    // A text of exactly 250 bytes still fits the last tag, and an empty one gives that tag alone.
    // 600 bytes of ASCII give two pieces of 250 and a last one of 100.
    while (rest.size() > kPiece) {
      // The cut moves back while the byte after it continues a UTF-8 character. Where a character
      // of three bytes starts at 249, byte 250 is such a byte, so the piece ends at 249 and the
      // whole character opens the next.
      std::size_t cut = kPiece;
      while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
      tags_.emplace_back(piece, std::string(rest.substr(0, cut)));
      rest.remove_prefix(cut);
    }
    tags_.emplace_back(last, std::string(rest));
  }

  void Value(const TableValue& v) {
    // The flags come ahead of the type, and their presence is how `ContentReader::Value`
    // recognises the form from 2007 on.
    if (wide_) Int(93, v.flags);
    Int(90, v.type);
    // In the newer form bit 1 of the flags means that no value follows. The older form has no
    // flags to say so and gives the value whatever the bit holds. Where the value is left out, its
    // type is not checked either.
    if (!wide_ || (v.flags & 1) == 0) {
      switch (v.type) {
        case TableValue::kUnknown:
        case TableValue::kLong:
          Int(91, v.whole);
          break;
        case TableValue::kDouble:
          tags_.emplace_back(140, v.real);
          break;
        case TableValue::kString:
        case TableValue::kGeneral:
          Pieces(2, 1, v.Text(wide_, t_.codePage));
          break;
        default:
          throw std::runtime_error(fmt::format(
              "the table data {:X} holds a value of type {}, which is given no tags here", t_.handle, v.type));
      }
    }
    // The older form ends with the value, without unit, format, shown text or end mark.
    if (wide_) {
      Int(94, v.unitType), tags_.emplace_back(300, v.format.value);
      Pieces(303, 302, v.shown.value);
      Mark(304, "ACVALUE_END");
    }
  }

  // An empty map still gives its marks and a count of 0, five tags in all. The least sizes that
  // the reader assumes for columns and cells include them.
  void Custom(std::uint32_t customData, const TableCustomData& c) {
    Int(91, customData);
    Mark(301, "CUSTOMDATA"), Mark(1, "DATAMAP_BEGIN");
    Int(90, c.items.size());
    for (const TableCustomData::Item& i : c.items) {
      tags_.emplace_back(300, i.name.value), Mark(301, "DATAMAP_VALUE");
      Value(i.value);
    }
    Mark(309, "DATAMAP_END");
  }

  // A format between the marks of the part it formats, under the name it has there.
  void Formatted(const char* part, const char* name, const TableFormat& f) {
    // The part's name is set into both marks: TABLEDATACELL gives FORMATTEDTABLEDATACELL_BEGIN and
    // FORMATTEDTABLEDATACELL_END.
    tags_.emplace_back(1, fmt::format("FORMATTED{}_BEGIN", part));
    Mark(300, name);
    TableFormatTags(tags_, f, t_.written);
    tags_.emplace_back(309, fmt::format("FORMATTED{}_END", part));
  }

  // A column goes as three blocks: its linked data, its format, and then its style and width. Rows
  // and cells follow the same pattern.
  void Column(const TableContentFields::Column& c) {
    Mark(300, "COLUMN"), Mark(1, "LINKEDTABLEDATACOLUMN_BEGIN");
    tags_.emplace_back(300, c.name.value);
    Custom(c.line.customData, c.line.custom);
    Mark(309, "LINKEDTABLEDATACOLUMN_END");
    Formatted("TABLEDATACOLUMN", "COLUMNTABLEFORMAT", c.line.format);
    Mark(1, "TABLECOLUMN_BEGIN");
    Int(90, c.line.styleId), tags_.emplace_back(40, c.width);
    Mark(309, "TABLECOLUMN_END");
  }

  void Row(const TableContentFields::Row& r) {
    Mark(301, "ROW"), Mark(1, "LINKEDTABLEDATAROW_BEGIN");
    Int(90, r.cells.size());
    for (const TableCell& c : r.cells) Cell(c);
    // Stands after the cells, whereas a column and a cell give their custom data before anything
    // nested in them.
    Custom(r.line.customData, r.line.custom);
    Mark(309, "LINKEDTABLEDATAROW_END");
    Formatted("TABLEDATAROW", "ROWTABLEFORMAT", r.line.format);
    Mark(1, "TABLEROW_BEGIN");
    Int(90, r.line.styleId), tags_.emplace_back(40, r.height);
    Mark(309, "TABLEROW_END");
  }

  void Cell(const TableCell& c) {
    Mark(300, "CELL"), Mark(1, "LINKEDTABLEDATACELL_BEGIN");
    Int(90, c.state), tags_.emplace_back(300, c.tooltip.value);
    Custom(c.customData, c.custom);
    // The flag is given even at 0, since it tells the reader whether the link and its four tags
    // follow.
    Int(92, c.hasLink);
    if (c.hasLink != 0) {
      Link(340, c.dataLink);
      Int(93, c.linkRows), Int(94, c.linkColumns), Int(96, c.linkUnknown);
    }
    Int(95, c.contents.size());
    for (const TableCellContent& k : c.contents) {
      Mark(302, "CONTENT"), Mark(1, "CELLCONTENT_BEGIN");
      Int(90, k.type);
      // The type decides which tags follow: a value, or the handle of a field or block. A content
      // of another type goes straight on to its attribute count.
      if (k.type == TableCellContent::kValue) {
        Mark(300, "VALUE");
        Value(k.value);
      } else if (k.type == TableCellContent::kField || k.type == TableCellContent::kBlock) {
        Link(340, k.object);
      }
      Int(91, k.attributes.size());
      for (const TableCellContent::Attribute& a : k.attributes) {
        Link(330, a.definition), tags_.emplace_back(301, a.value.value), Int(92, a.index);
      }
      Mark(309, "CELLCONTENT_END");
      Mark(1, "FORMATTEDCELLCONTENT_BEGIN");
      // The format follows only where this is not 0, but the marks around it are given either way.
      Int(170, k.overridesFormat);
      if (k.overridesFormat != 0) {
        Mark(300, "CONTENTFORMAT");
        ContentFormatTags(tags_, k.format, t_.written);
      }
      Mark(309, "FORMATTEDCELLCONTENT_END");
    }
    Mark(309, "LINKEDTABLEDATACELL_END");
    Formatted("TABLEDATACELL", "CELLTABLEFORMAT", c.format);
    Mark(1, "TABLECELL_BEGIN");
    Int(90, c.styleId), Int(91, c.hasGeometry);
    Mark(309, "TABLECELL_END");
  }

  const KindTranslation& t_;
  const bool wide_;
  kit::TagList tags_;
};

// Reads a table's content in the form its values came in, which each value tells: flags first from 2007 on.
class ContentReader {
 public:
  ContentReader(const kit::DbObject& o, int codePage) : in_(o), codePage_(codePage) {}

  // Asks for the tags in the order in which `ContentWriter::Run` gives them. Each list is sized
  // from its count, and `Count` is told the fewest tags that one element can take.
  TableContentFields Run() {
    TableContentFields f;
    f.name = in_.Text(1), f.description = in_.Text(300);
    // A column takes at least its 20 tags of marks, name, custom data, format, style and width; a row its 21 and a
    // cell its 23.
    f.columns.resize(in_.Count(90, "columns", 20));
    for (TableContentFields::Column& c : f.columns) Column(c);
    f.rows.resize(in_.Count(91, "rows", 21));
    for (TableContentFields::Row& r : f.rows) Row(r);
    f.fields.resize(in_.Count(92, "fields", 1));
    for (std::uint64_t& field : f.fields) field = in_.Ref(360);
    in_.Mark(300, "TABLEFORMAT");
    f.format = TableFormatOf(in_);
    f.merged.resize(in_.Count(90, "merged ranges", 4));
    for (TableContentFields::Range& m : f.merged) {
      m.topRow = in_.Whole(91), m.leftColumn = in_.Whole(92), m.bottomRow = in_.Whole(93);
      m.rightColumn = in_.Whole(94);
    }
    f.tableStyle = in_.Ref(340);
    // The style is the last field, so a tag beyond it has no place in the list and is refused.
    if (!in_.Done()) in_.Refuse("holds more than its table format, merged ranges and style");
    return f;
  }

  /// The version whose form the values came in: 2007 where they hold flags, 2004 where they hold none, none where
  /// the content holds no value.
  std::optional<Version> Form() const {
    // Tells something only after `Run`, because the values set `wide_` as they are read.
    if (!wide_) return std::nullopt;
    return *wide_ ? Version::R2007 : Version::R2004;
  }

 private:
  TableValue Value() {
    TableValue v;
    const bool wide = in_.At(93);
    // The first value settles the form and each later one must agree with it. If the first begins
    // with its type (90) and a later one with flags (93), the content is refused, since
    // `Translate` can start from one form only.
    if (wide_ && *wide_ != wide) in_.Refuse("holds values of the forms before and after 2007 both");
    wide_ = wide;
    if (wide) v.flags = in_.Whole(93);
    v.type = in_.Whole(90);
    if (!wide || (v.flags & 1) == 0) {
      switch (v.type) {
        case TableValue::kUnknown:
        case TableValue::kLong:
          v.whole = in_.Whole(91);
          break;
        case TableValue::kDouble:
          v.real = in_.Real(140);
          break;
        case TableValue::kString:
        case TableValue::kGeneral:
          // The text is stored together with its form, and the code page goes along for `SetText`
          // to use.
          v.SetText(in_.Pieces(2, 1), wide, codePage_);
          break;
        default:
          in_.Refuse(fmt::format("holds a value of type {}, which is not carried", v.type));
      }
    }
    if (wide) {
      v.unitType = in_.Whole(94), v.format = in_.Text(300), v.shown = {in_.Pieces(303, 302), false};
      in_.Mark(304, "ACVALUE_END");
    }
    return v;
  }

  void Custom(std::uint32_t& customData, TableCustomData& c) {
    // The number before the map belongs to the column, row or cell and not to the map, so it comes
    // back through a parameter of its own.
    customData = in_.Whole(91);
    in_.Mark(301, "CUSTOMDATA"), in_.Mark(1, "DATAMAP_BEGIN");
    // The shortest item has four tags: its name, its mark, and the type and value of an older
    // form's value.
    c.items.resize(in_.Count(90, "custom values", 4));
    for (TableCustomData::Item& i : c.items) {
      i.name = in_.Text(300);
      in_.Mark(301, "DATAMAP_VALUE");
      i.value = Value();
    }
    in_.Mark(309, "DATAMAP_END");
  }

  // Both marks are built from `part` as the writer builds them, so the two names passed here must
  // equal those that the writer passes.
  TableFormat Formatted(std::string_view part, std::string_view name) {
    in_.Mark(1, fmt::format("FORMATTED{}_BEGIN", part));
    in_.Mark(300, name);
    TableFormat f = TableFormatOf(in_);
    in_.Mark(309, fmt::format("FORMATTED{}_END", part));
    return f;
  }

  // The shortest column has 3 tags up to its name, 5 of empty custom data, 1 end mark, 7 of a
  // format without data and 4 of style and width, which makes the 20 that `Run` counts with.
  void Column(TableContentFields::Column& c) {
    in_.Mark(300, "COLUMN"), in_.Mark(1, "LINKEDTABLEDATACOLUMN_BEGIN");
    c.name = in_.Text(300);
    Custom(c.line.customData, c.line.custom);
    in_.Mark(309, "LINKEDTABLEDATACOLUMN_END");
    c.line.format = Formatted("TABLEDATACOLUMN", "COLUMNTABLEFORMAT");
    in_.Mark(1, "TABLECOLUMN_BEGIN");
    c.line.styleId = in_.Whole(90), c.width = in_.Real(40);
    in_.Mark(309, "TABLECOLUMN_END");
  }

  void Row(TableContentFields::Row& r) {
    in_.Mark(301, "ROW"), in_.Mark(1, "LINKEDTABLEDATAROW_BEGIN");
    r.cells.resize(in_.Count(90, "cells", 23));
    for (TableCell& c : r.cells) Cell(c);
    Custom(r.line.customData, r.line.custom);
    in_.Mark(309, "LINKEDTABLEDATAROW_END");
    r.line.format = Formatted("TABLEDATAROW", "ROWTABLEFORMAT");
    in_.Mark(1, "TABLEROW_BEGIN");
    r.line.styleId = in_.Whole(90), r.height = in_.Real(40);
    in_.Mark(309, "TABLEROW_END");
  }

  // The shortest cell has 4 tags up to its tooltip, 5 of empty custom data, the link flag, the
  // content count, 1 end mark, 7 of format and 4 of style and geometry flag, together the 23 that
  // `Row` counts with.
  void Cell(TableCell& c) {
    in_.Mark(300, "CELL"), in_.Mark(1, "LINKEDTABLEDATACELL_BEGIN");
    c.state = in_.Whole(90), c.tooltip = in_.Text(300);
    Custom(c.customData, c.custom);
    c.hasLink = in_.Whole(92);
    // Without a link the four fields keep their defaults, and the next tag is the content count.
    if (c.hasLink != 0) {
      c.dataLink = in_.Ref(340);
      c.linkRows = in_.Whole(93), c.linkColumns = in_.Whole(94), c.linkUnknown = in_.Whole(96);
    }
    // A content takes at least its marks, type, attribute count and format flag.
    c.contents.resize(in_.Count(95, "contents", 8));
    for (TableCellContent& k : c.contents) {
      in_.Mark(302, "CONTENT"), in_.Mark(1, "CELLCONTENT_BEGIN");
      k.type = in_.Whole(90);
      if (k.type == TableCellContent::kValue) {
        in_.Mark(300, "VALUE");
        k.value = Value();
      } else if (k.type == TableCellContent::kField || k.type == TableCellContent::kBlock) {
        k.object = in_.Ref(340);
      }
      k.attributes.resize(in_.Count(91, "attributes", 3));
      for (TableCellContent::Attribute& a : k.attributes) {
        a.definition = in_.Ref(330), a.value = in_.Text(301), a.index = in_.Whole(92);
      }
      in_.Mark(309, "CELLCONTENT_END");
      in_.Mark(1, "FORMATTEDCELLCONTENT_BEGIN");
      k.overridesFormat = static_cast<std::uint16_t>(in_.Whole(170));
      // A content that does not override the format keeps a default one.
      if (k.overridesFormat != 0) {
        in_.Mark(300, "CONTENTFORMAT");
        k.format = ContentFormatOf(in_);
      }
      in_.Mark(309, "FORMATTEDCELLCONTENT_END");
    }
    in_.Mark(309, "LINKEDTABLEDATACELL_END");
    c.format = Formatted("TABLEDATACELL", "CELLTABLEFORMAT");
    in_.Mark(1, "TABLECELL_BEGIN");
    c.styleId = in_.Whole(90), c.hasGeometry = in_.Whole(91);
    // The table's geometry holds the places of the cells' contents; a cell's own geometry has no field list here.
    if (c.hasGeometry != 0) in_.Refuse("holds a cell that keeps a geometry of its own, which is not carried");
    in_.Mark(309, "TABLECELL_END");
  }

  TagCursor in_;
  int codePage_;
  std::optional<bool> wide_;  ///< whether the values read so far hold flags
};

// Gives x, y and z ten codes apart, so code 11 goes as 11, 21 and 31.
void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}

}  // namespace

// Starts at the begin mark, so the caller must already have taken the name before it. No field is
// optional here: each tag has to be there, in this order.
ContentFormat ContentFormatOf(TagCursor& in) {
  ContentFormat c;
  in.Mark(1, "CONTENTFORMAT_BEGIN");
  c.overrides = in.Whole(90), c.flags = in.Whole(91), c.dataType = in.Whole(92), c.unitType = in.Whole(93);
  c.format = in.Text(300);
  c.rotation = in.Real(40), c.blockScale = in.Real(140), c.alignment = in.Whole(94), c.textColour = in.Colour();
  c.textStyle = in.Ref(340), c.textHeight = in.Real(144);
  in.Mark(309, "CONTENTFORMAT_END");
  return c;
}

TableFormat TableFormatOf(TagCursor& in) {
  TableFormat f;
  in.Mark(1, "TABLEFORMAT_BEGIN");
  f.type = in.Whole(90), f.dataFlags = static_cast<std::uint16_t>(in.Whole(170));
  // A format without data ends right after its flags. With its two marks and its type it has four
  // tags, the shortest a format can be.
  if (f.dataFlags != 0) {
    f.overrides = in.Whole(91), f.mergeFlags = in.Whole(92), f.background = in.Colour();
    f.contentLayout = in.Whole(93);
    in.Mark(300, "CONTENTFORMAT");
    f.content = ContentFormatOf(in);
    f.marginOverrides = static_cast<std::uint16_t>(in.Whole(171));
    // The block is recognised by its mark, not worked out from `marginOverrides`. Without it the
    // margins keep their defaults.
    if (in.At(301)) {  // the margins, which the flags say are given
      in.Mark(301, "MARGIN"), in.Mark(1, "CELLMARGIN_BEGIN");
      for (double& m : f.margins) m = in.Real(40);
      in.Mark(309, "CELLMARGIN_END");
    }
    f.borders.resize(in.Count(94, "borders", 1));  // an edge of 0 is the whole border
    for (TableFormat::Border& b : f.borders) {
      b.edge = in.Whole(95);
      // Such a border still counts as one of the list. Of two borders with the edges 1 and 0, the
      // first brings a GRIDFORMAT block and the second its 95 alone.
      if (b.edge == 0) continue;
      in.Mark(302, "GRIDFORMAT"), in.Mark(1, "GRIDFORMAT_BEGIN");
      b.overrides = in.Whole(90), b.type = in.Whole(91), b.colour = in.Colour();
      // Read as a signed number, because DXF uses negative line weights for by layer, by block and
      // default.
      b.lineWeight = static_cast<std::int32_t>(in.Take(92).Integer()), b.linetype = in.Ref(340);
      b.visible = in.Whole(93), b.spacing = in.Real(40);
      in.Mark(309, "GRIDFORMAT_END");
    }
  }
  in.Mark(309, "TABLEFORMAT_END");
  return f;
}

// Works on its own copy of the fields, so the caller's stay as they were. The translation must
// come first, since the writer only gives out what it finds in the fields.
kit::TagList TableContentTags(TableContentFields f, const KindTranslation& t) {
  f.Translate(t);
  return ContentWriter(t).Run(f);
}

// Needs no translation, only the test for held objects. A cell's handle that fails the test goes
// as 0, so that the tags after it keep their places.
kit::TagList TableGeometryTags(const TableGeometryFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbTableGeometry"}};
  const auto whole = [&](int code, std::uint64_t v) { tags.emplace_back(code, static_cast<std::int64_t>(v)); };
  whole(90, f.rows), whole(91, f.columns), whole(92, f.cells.size());
  for (const TableGeometryFields::Cell& c : f.cells) {
    whole(93, c.flags), tags.emplace_back(40, c.widthWithGap), tags.emplace_back(41, c.heightWithGap);
    tags.emplace_back(330, kit::Handle(c.unknown != 0 && held(c.unknown) ? c.unknown : 0).Hex());
    // Each content gives two points, four sizes and its flags, eleven tags, and the count ahead of
    // them shows where the next cell begins.
    whole(94, c.contents.size());
    for (const TableGeometryFields::Content& g : c.contents) {
      Point(tags, 10, g.fromTopLeft), Point(tags, 11, g.fromCentre);
      tags.emplace_back(43, g.contentWidth), tags.emplace_back(44, g.contentHeight);
      tags.emplace_back(45, g.width), tags.emplace_back(46, g.height);
      whole(95, g.flags);
    }
  }
  return tags;
}

TableContentFields TableContentOfTags(const kit::DbObject& content, Version to, int codePage) {
  ContentReader reader(content, codePage);
  TableContentFields f = reader.Run();
  // `Run` must come before this. Content without any value shows no form and is taken to be in
  // that of `to` already.
  const Version form = reader.Form().value_or(to);
  // The function passed in answers true for every handle, so none is ruled out here as unwritten.
  f.Translate({form, to, codePage, 30, [](std::uint64_t) { return true; }, content.handle.value, {}});
  return f;
}

}  // namespace mbx::kit::dwg
