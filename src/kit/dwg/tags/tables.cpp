/*
 * Turns the kept DXF tags of table entities, table geometry and data tables into the fields that
 * their DWG form is written from. TableOfTags runs one loop in which `part` says what a code
 * means: 91 is the row count among the table's fields, the overrides in a cell and a whole number
 * in a cell's value. The drawing block, the override marks and the counts are settled after that
 * loop. Geometry and data tables nest by counts instead, so their functions take tags in one fixed
 * order through TagCursor and finish with End(). A tag that has no place throws
 * std::runtime_error.
 */
#include "kit/dwg/tags/tables.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/kept_tags.h"
#include "kit/dwg/tags/tag_cursor.h"

namespace mbx::kit::dwg {
namespace {

// The edge, top, right, bottom or left, whose code of the four is `code`.
std::size_t EdgeOf(int code, int top, int right, int bottom, int left) {
  // The result indexes the cell's edge arrays. Among the colour codes 69, 65, 66 and 68, code 66
  // gives 2, the bottom edge. Callers pass a code from case labels that list the same four, so the
  // last 0 is not reached.
  return code == top ? 0 : code == right ? 1 : code == bottom ? 2 : code == left ? 3 : 0;
}

// DXF gives the insert's rotation in degrees and the fields hold radians: 90 becomes about 1.5708.
constexpr double kToRadians = std::numbers::pi / 180;

// Where the walk is: before the table's own subclass, among the table's fields, in a cell, or in a cell's value.
enum class Part { Insert, Table, Cell, Value };

}  // namespace

bool IsTaggedTable(std::string_view dxfName) { return dxfName == "ACAD_TABLE"; }

TaggedTable TableOfTags(const kit::UnknownEntity& table, const kit::Database& db) {
  TaggedTable out;
  TableEntityFields& f = out.fields;
  const std::string what = fmt::format("the {} {:X}", table.dxfName, table.handle.value);
  const auto unplaced = [&](const kit::Tag& t) {
    return std::runtime_error(
        fmt::format("{} holds the group code {}, which its DWG fields have no place for", what, t.code));
  };
  // The name (code 2) comes before the table's subclass and the record's handle (343) after it, so
  // both are kept until the walk is over.
  std::string blockName;
  std::uint64_t blockRecord = 0;
  // A text longer than one tag comes in pieces of code 2 (or 303 for the text shown) before the last one.
  std::string pieces, shownPieces;
  // Held back until 304 closes the value, since its use depends on the type and flags, whose tags
  // may come before or after it.
  std::string valueText;
  Part part = Part::Insert;
  // Points into `f.cells`, whose growth may move the elements, so it is set anew at each 171. It
  // is null until the first one, but Part::Cell and Part::Value, which use it, are reached only
  // through a 171.
  TableEntityFields::Cell* cell = nullptr;
  for (const kit::Tag& t : TagsOf(table)) {
    // Other markers are passed over and leave the part as it is. AcDbTable changes what the codes
    // after it mean: 92 is the picture's size before it and the column count after it.
    if (t.code == 100) {
      if (t.text == "AcDbTable") part = Part::Table;
      continue;
    }
    if (part == Part::Insert) {
      switch (t.code) {
        case 2:
          blockName = t.text;
          break;
        case 10:
          f.insert.insertion.x = t.Real();
          break;
        case 20:
          f.insert.insertion.y = t.Real();
          break;
        case 30:
          f.insert.insertion.z = t.Real();
          break;
        case 41:
          f.insert.scale.x = t.Real();
          break;
        case 42:
          f.insert.scale.y = t.Real();
          break;
        case 43:
          f.insert.scale.z = t.Real();
          break;
        case 50:
          f.insert.rotation = t.Real() * kToRadians;
          break;
        case 210:
          f.insert.normal.x = t.Real();
          break;
        case 220:
          f.insert.normal.y = t.Real();
          break;
        case 230:
          f.insert.normal.z = t.Real();
          break;
        case 92:
        case 160:
          break;  // the size of the picture that follows, from 2010 on in 64 bits
        case 310:
          // Each 310 holds a piece of the picture, joined in the order found. The vector knows its
          // own length, so the size tag is not kept.
          out.graphics.insert(out.graphics.end(), t.text.begin(), t.text.end());
          break;
        default:
          throw unplaced(t);
      }
      continue;
    }
    // Tested ahead of the table's and the cell's own codes, because 171 ends the table's fields
    // and, after one cell, starts the next. Inside a value it opens no cell and is refused as
    // unplaced.
    if (t.code == 171 && part != Part::Value) {  // a cell begins
      cell = &f.cells.emplace_back();
      cell->type = static_cast<std::uint16_t>(t.Integer());
      if (cell->type != TableEntityFields::Cell::kText) {
        throw std::runtime_error(fmt::format("{} holds a cell of a block, which is not carried", what));
      }
      part = Part::Cell;
      continue;
    }
    if (part == Part::Table) {
      switch (t.code) {
        break;  // the version of the table's data, which the table's own fields do not depend on
        case 342:
          f.tableStyle = HandleOf(t);
          break;
        case 343:
          blockRecord = HandleOf(t);
          break;
        case 11:
          f.direction.x = t.Real();
          break;
        case 21:
          f.direction.y = t.Real();
          break;
        case 31:
          f.direction.z = t.Real();
          break;
        case 90:
          f.flags = static_cast<std::uint16_t>(t.Integer());
          break;
        case 91:
          f.rows = static_cast<std::uint32_t>(t.Integer());
          break;
        case 92:
          f.columns = static_cast<std::uint32_t>(t.Integer());
          break;
        case 93:
        case 94:
        case 95:
        case 96:
          // Zero says that nothing is overridden and leaves nothing to carry, so only another
          // number stops the reading.
          if (t.Integer() != 0) {
            throw std::runtime_error(fmt::format("{} overrides its style (group code {} is {}), which is not carried",
                                                 what, t.code, t.Integer()));
          }
          break;
        case 141:
          // One tag a row, as 142 is one a column. How many came is compared with the stated
          // counts after the walk.
          f.heights.push_back(t.Real());
          break;
        case 142:
          f.widths.push_back(t.Real());
          break;
        default:
          throw unplaced(t);
      }
      continue;
    }
    if (part == Part::Cell) {
      switch (t.code) {
        case 172:
          cell->edges = static_cast<std::uint8_t>(t.Integer());
          break;
        case 173:
          cell->merged = t.Integer() != 0;
          break;
        case 174:
          cell->autofit = t.Integer() != 0;
          break;
        case 175:
          cell->mergedWidth = static_cast<std::uint32_t>(t.Integer());
          break;
        case 176:
          cell->mergedHeight = static_cast<std::uint32_t>(t.Integer());
          break;
        case 91:  // the overrides, from 2007 on; 177 before
        case 177:
          cell->overrides = static_cast<std::uint32_t>(t.Integer());
          break;
        case 178:
          cell->virtualEdges = static_cast<std::uint8_t>(t.Integer());
          break;
        // What the cell overrides of its style, which its flags say.
        case 170:
          cell->overridden.alignment = static_cast<std::uint16_t>(t.Integer());
          break;
        case 283:
          cell->overridden.fillNone = t.Integer() != 0;
          break;
        case 63:
          cell->overridden.background.index = static_cast<std::int16_t>(t.Integer());
          break;
        case 64:
          cell->overridden.content.index = static_cast<std::int16_t>(t.Integer());
          break;
        case 140:
          cell->overridden.textHeight = t.Real();
          break;
        case 69:  // the edges' colours, top, right, bottom and left
        case 65:
        case 66:
        case 68:
          cell->overridden.edgeColours[EdgeOf(t.code, 69, 65, 66, 68)].index = static_cast<std::int16_t>(t.Integer());
          break;
        case 279:  // their line weights
        case 275:
        case 276:
        case 278:
          cell->overridden.edgeWeights[EdgeOf(t.code, 279, 275, 276, 278)] = static_cast<std::uint16_t>(t.Integer());
          break;
        case 289:  // their visibility
        case 285:
        case 286:
        case 288:
          cell->overridden.edgeVisibility[EdgeOf(t.code, 289, 285, 286, 288)] = static_cast<std::uint16_t>(t.Integer());
          break;
        case 145:
          cell->rotation = t.Real();
          break;
        case 2:
          pieces += t.text;
          break;
        case 1:
          // Pieces "abc" and "def" of code 2 before a 1 of "g" make "abcdefg". Clearing them keeps
          // them out of the next cell's text.
          cell->text = {pieces + t.text, false}, pieces.clear();
          break;
        case 7: {
          // DXF names the style while the fields hold its handle, so a name that is not found
          // leaves nothing to store.
          const kit::TextStyle* style = db.textStyles.Find(t.text);
          if (style == nullptr) {
            throw std::runtime_error(
                fmt::format("{} gives a cell the text style \"{}\", which the drawing lacks", what, t.text));
          }
          cell->textStyle = style->handle.value;
          break;
        }
        case 92:
          cell->valueFlags = static_cast<std::uint32_t>(t.Integer());
          break;
        case 301:
          if (t.text != "CELL_VALUE") throw unplaced(t);
          // One cell with a value is enough to give the whole table the form of 2007. The value
          // starts afresh, so a field whose tag does not come keeps its default.
          out.form = Version::R2007, part = Part::Value, valueText.clear(), shownPieces.clear();
          cell->value = TableValue{};
          break;
        case 340:
        case 344:
          throw std::runtime_error(fmt::format("{} holds a cell that names {} {}, which is not carried", what,
                                               t.code == 344 ? "the field" : "the block", t.text));
        default:
          throw unplaced(t);
      }
      continue;
    }
    // A cell's value, as 2007 holds it.
    TableValue& v = cell->value;
    // Codes change meaning once more: 91 and 140 are the value's number here, but the overrides
    // and the text height in the cell around it.
    switch (t.code) {
      case 93:
        v.flags = static_cast<std::uint32_t>(t.Integer());
        break;
      case 90:
        v.type = static_cast<std::uint32_t>(t.Integer());
        break;
      case 91:
        v.whole = static_cast<std::uint32_t>(t.Integer());
        break;
      case 140:
        v.real = t.Real();
        break;
      case 2:
        pieces += t.text;
        break;
      case 1:
        valueText = pieces + t.text, pieces.clear();
        break;
      case 94:
        v.unitType = static_cast<std::uint32_t>(t.Integer());
        break;
      case 300:
        v.format = {t.text, false};
        break;
      case 303:
        shownPieces += t.text;
        break;
      case 302:
        v.shown = {shownPieces + t.text, false}, shownPieces.clear();
        break;
      case 304:
        // A string takes the gathered text, and so does a general value whose lowest flag bit is
        // clear, as with flags 2. Unknown, long and double values need nothing more, since their
        // numbers went straight into `whole` or `real`.
        if (v.type == TableValue::kString || (v.type == TableValue::kGeneral && (v.flags & 1) == 0)) {
          v.SetText(valueText, true, 1252);
        } else if (v.type != TableValue::kUnknown && v.type != TableValue::kLong && v.type != TableValue::kDouble) {
          throw std::runtime_error(fmt::format("{} holds a cell value of type {}, which is not carried", what, v.type));
        }
        part = Part::Cell;
        break;
      default:
        throw unplaced(t);
    }
  }
  // A value's text is stored only at its 304, so tags that stop short of it would lose the text
  // without this check.
  if (part == Part::Value) throw std::runtime_error(fmt::format("{} ends in the middle of a cell's value", what));
  // The block that draws the table, by name, or failing that by the record the table names.
  if (const kit::BlockRecord* block = db.blocks.Find(blockName)) {
    f.insert.block = block->handle.value;
  } else {
    f.insert.block = blockRecord;
  }
  // Zero is left where the name finds no block and 343 is absent or null.
  if (f.insert.block == 0) {
    throw std::runtime_error(fmt::format("{} is drawn by the block \"{}\", which the drawing lacks", what, blockName));
  }
  // Worked out after the walk because the two numbers come in separate tags. Overrides of 0 with
  // virtual edges of 2 still set the mark.
  for (TableEntityFields::Cell& c : f.cells) c.hasOverrides = c.overrides != 0 || c.virtualEdges != 0;
  // 3 rows of 2 columns need 3 heights, 2 widths and 6 cells. Widening `rows` first makes the
  // product a std::size_t, so it does not wrap at 32 bits where that type is wider.
  if (f.widths.size() != f.columns || f.heights.size() != f.rows || f.cells.size() != std::size_t{f.rows} * f.columns) {
    throw std::runtime_error(fmt::format("{} gives {} columns, {} rows and {} cells with {} widths and {} heights",
                                         what, f.columns, f.rows, f.cells.size(), f.widths.size(), f.heights.size()));
  }
  return out;
}

namespace {

// The three tags must follow one another: code 10 takes 10, 20 and 30. The commas fix the order of
// the calls, which matters because each Take moves the cursor.
Point3 PointOf(TagCursor& in, int code) {
  Point3 p;
  p.x = in.Take(code).Real(), p.y = in.Take(code + 10).Real(), p.z = in.Take(code + 20).Real();
  return p;
}

}  // namespace

TableGeometryFields TableGeometryOfTags(const kit::DbObject& geometry) {
  TableGeometryFields f;
  TagCursor in(geometry);
  // These two are stored as given, a negative one as 0. The loop below runs on the separate cell
  // count of 92.
  f.rows = in.Count(90), f.columns = in.Count(91);
  // Held to the tags that remain before the loop relies on it, so a damaged count cannot make the
  // vector grow far past what the object holds.
  const std::uint32_t cells = in.Count(92, "cells", 1);
  for (std::uint32_t i = 0; i < cells; ++i) {
    // The reference is good for this round only, as the next emplace_back may move the cells.
    TableGeometryFields::Cell& c = f.cells.emplace_back();
    c.flags = in.Count(93), c.widthWithGap = in.Take(40).Real(), c.heightWithGap = in.Take(41).Real();
    c.unknown = HandleOf(in.Take(330));
    const std::uint32_t contents = in.Count(94, "contents", 1);
    for (std::uint32_t k = 0; k < contents; ++k) {
      TableGeometryFields::Content& g = c.contents.emplace_back();
      g.fromTopLeft = PointOf(in, 10), g.fromCentre = PointOf(in, 11);
      g.contentWidth = in.Take(43).Real(), g.contentHeight = in.Take(44).Real();
      g.width = in.Take(45).Real(), g.height = in.Take(46).Real(), g.flags = in.Count(95);
    }
  }
  // Refuses tags left over once the counts are used up, which would otherwise be dropped
  // unnoticed.
  in.End();
  return f;
}

DataTableFields DataTableOfTags(const kit::DbObject& table) {
  using CellType = DataTableFields::CellType;
  DataTableFields f;
  TagCursor in(table);
  f.flags = static_cast<std::uint16_t>(in.Take(70).Integer());
  // Each column brings at least its type (92) and its name (2), hence two tags apiece.
  const std::uint32_t columns = in.Count(90, "columns", 2);
  // With 3 columns, 4 rows need at least 12 more tags.
  f.rows = in.Count(91, "rows", columns);  // a cell of each column in each row
  f.name = {in.Take(1).text, false};
  for (std::uint32_t i = 0; i < columns; ++i) {
    DataTableFields::Column& c = f.columns.emplace_back();
    c.type = in.Count(92);
    c.name = {in.Take(2).text, false};
    // Cells come column by column: every row of this column is read before the next column's type
    // and name.
    for (std::uint32_t row = 0; row < f.rows; ++row) {
      // The column's type fixes the code its cells must have. A number that matches none of the
      // three cases falls to the default, where IsReference decides.
      switch (static_cast<CellType>(c.type)) {
        case CellType::Integer:
          c.cells.emplace_back(static_cast<std::int32_t>(in.Take(93).Integer()));
          break;
        case CellType::Real:
          c.cells.emplace_back(in.Take(40).Real());
          break;
        case CellType::Text:
          c.cells.emplace_back(StoredText{in.Take(3).text, false});
          break;
        default: {
          if (!DataTableFields::IsReference(c.type)) {
            throw std::runtime_error(fmt::format("the {} {:X} holds a column of the type {}, which is not known",
                                                 table.dxfName, table.handle.value, c.type));
          }
          // 330 soft and 340 hard pointers, 350 soft and 360 hard owners, as the codes of a reference say.
          static constexpr std::array<std::pair<int, std::uint8_t>, 4> kCodes{{{330, 4}, {340, 5}, {350, 2}, {360, 3}}};
          // The kind of reference is read from each cell's own tag, so it may differ within a
          // column: a 350 is kept as Reference{2, handle}.
          const auto code =
              std::find_if(kCodes.begin(), kCodes.end(), [&](const auto& k) { return k.first == in.Code(); });
          // None of the four codes stands at the cursor here, so this Take is bound to throw, and
          // `code` is a real entry on the next line.
          if (code == kCodes.end()) in.Take(360);  // names what was found where a reference belongs
          c.cells.emplace_back(DataTableFields::Reference{code->second, HandleOf(in.Take(code->first))});
        }
      }
    }
  }
  in.End();
  return f;
}

}  // namespace mbx::kit::dwg
