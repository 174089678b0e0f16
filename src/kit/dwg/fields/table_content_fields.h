#pragma once

// The own fields of a table's data, which programs of 2007 and later keep apart from the table entity, and save so
// into files of every version: its content (columns, rows and cells, with their values, formats and merged ranges)
// and its geometry (the place and size of each cell's contents). The layout is the same in every version but for a
// value, which 2007 gives flags, a unit, a format and the text it shows.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/code_page.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// A value of a cell or of custom data, of one of the types a table holds.
struct TableValue {
  enum Type : std::uint32_t {
    kUnknown = 0,
    kLong = 1,
    kDouble = 2,
    kString = 4,
    kDate = 8,
    kPoint2 = 16,
    kPoint3 = 32,
    kObject = 64,
    kBuffer = 128,
    kResultBuffer = 256,
    kGeneral = 512,
  };
  /// From 2007 on: 1 the value is empty, 2 it has data, 4 it is a cell's content rather than custom data.
  std::uint32_t flags = 2;
  std::uint32_t type = kGeneral;
  std::uint32_t whole = 0;
  double real = 0;
  /// Any other value as stored: a text with its terminating zero, in the code page before 2007 and in UTF-16 from
  /// then on; a date or a point.
  std::vector<std::uint8_t> bytes;
  // From 2007 on.
  std::uint32_t unitType = 0;
  StoredText format, shown;

  template <class A>
  void Fields(A& a) {
    const bool from2007 = AtLeast(a.V(), Version::R2007);
    if (from2007) a.BL(flags);
    a.BL(type);
    if (!from2007 || (flags & 1) == 0) Data(a);
    if (from2007) a.BL(unitType), a.T(format), a.T(shown);
  }

  /// The text of a string value, in UTF-8.
  std::string Text(bool wide, int codePage) const {
    if (wide) {
      std::u16string units;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
      }
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      return Utf16ToUtf8(units);
    }
    std::string narrow(bytes.begin(), bytes.end());
    while (!narrow.empty() && narrow.back() == '\0') narrow.pop_back();
    return DecodeUnicodeEscapes(DecodeToUtf8(narrow, CodePage{codePage}));
  }

  /// Moves the value into the form of another version: before 2007 a value has no flags, unit, format or text
  /// shown, and its text is narrow. Moving up, it takes what 2007 files hold: a text shows itself. Moving down, a
  /// value whose flags, unit, format or text shown are other than that cannot be said, and refuses the save.
  void Translate(const KindTranslation& t, bool content) {
    const bool wide = AtLeast(t.from, Version::R2007), wideThere = AtLeast(t.to, Version::R2007);
    if (wide == wideThere) return;
    const std::string text = type == kString ? Text(wide, t.codePage) : std::string();
    // An empty general value: no data from 2007 on, an empty text before.
    const bool empty = type == kGeneral && (wide ? (flags & 1) != 0 : bytes == std::vector<std::uint8_t>{0});
    const std::uint32_t implied = (empty ? 1 : 2) | (content ? 4 : 0);
    if (wideThere) {
      flags = implied, unitType = 0, format = {}, shown = {text, false};
      if (empty) bytes.clear();
    } else if (flags != implied || unitType != 0 || !format.value.empty() || shown.value != text) {
      throw std::runtime_error(
          fmt::format("the table data {:X} holds a value of type {} with flags {}, unit {}, format \"{}\" and shown "
                      "as \"{}\", which a {} drawing cannot hold",
                      t.handle, type, flags, unitType, format.value, shown.value, VersionCode(t.to)));
    } else {
      flags = 2, unitType = 0, format = {}, shown = {};
      if (empty) bytes = {0};
    }
    if (type == kString && !bytes.empty()) SetText(text, wideThere, t.codePage);
  }

  /// Stores a text, with its terminating zero, in the form of a version before 2007 or from then on.
  void SetText(const std::string& text, bool wide, int codePage) {
    bytes.clear();
    if (wide) {
      for (char16_t u : Utf8ToUtf16(text)) {
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF)), bytes.push_back(static_cast<std::uint8_t>(u >> 8));
      }
      bytes.push_back(0), bytes.push_back(0);
    } else {
      const std::string narrow = EncodeNarrow(text, codePage);
      bytes.assign(narrow.begin(), narrow.end());
      bytes.push_back(0);
    }
  }

  friend bool operator==(const TableValue&, const TableValue&) = default;

 private:
  template <class A>
  void Data(A& a) {
    switch (type) {
      case kUnknown:
      case kLong:
        a.BL(whole);
        break;
      case kDouble:
        a.BD(real);
        break;
      case kString:
      case kDate:
      case kPoint2:
      case kPoint3:
      case kGeneral: {
        std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
        a.Count(size, 8);
        a.Bytes(bytes, size);
        break;
      }
      default:
        throw FormatError(fmt::format("a table value of type {} is not one that is read", type));
    }
  }
};

/// Named values that a program keeps on a column, a row or a cell.
struct TableCustomData {
  struct Item {
    StoredText name;
    TableValue value;
  };
  std::vector<Item> items;

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(items.size());
    a.Count(count, 8);
    if (a.Reading()) items.resize(count);
    for (Item& i : items) a.T(i.name), i.value.Fields(a);
  }
  template <class F>
  void EachValue(F&& f) {
    for (Item& i : items) f(i.value, false);
  }
};

/// What one cell's content is, with the attributes of a block and the format it overrides.
struct TableCellContent {
  enum Type : std::uint32_t { kValue = 1, kField = 2, kBlock = 4 };
  struct Attribute {
    std::uint64_t definition = 0;
    StoredText value;
    std::uint32_t index = 0;
  };
  std::uint32_t type = kValue;
  TableValue value;
  std::uint64_t object = 0;  ///< the field or block record
  std::vector<Attribute> attributes;
  std::uint16_t overridesFormat = 0;
  ContentFormat format;

  template <class A>
  void Fields(A& a) {
    a.BL(type);
    if (type == kValue) value.Fields(a);
    std::uint32_t count = static_cast<std::uint32_t>(attributes.size());
    a.Count(count, 2);
    if (a.Reading()) attributes.resize(count);
    for (Attribute& at : attributes) a.T(at.value), a.BL(at.index);
    a.BS(overridesFormat);
    if (overridesFormat != 0) format.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    if (type == kField || type == kBlock) a.H(object, RefCode::HardPointer);
    for (Attribute& at : attributes) a.H(at.definition, RefCode::HardPointer);
    if (overridesFormat != 0) format.Handles(a);
  }
};

/// One cell: its state, custom data, link, contents and format.
struct TableCell {
  std::uint32_t state = 0;
  StoredText tooltip;
  std::uint32_t customData = 0;
  TableCustomData custom;
  std::uint32_t hasLink = 0;
  std::uint64_t dataLink = 0;
  std::uint32_t linkRows = 0, linkColumns = 0, linkUnknown = 0;
  std::vector<TableCellContent> contents;
  TableFormat format;
  std::uint32_t styleId = 0;
  std::uint32_t hasGeometry = 0;

  template <class A>
  void Fields(A& a) {
    a.BL(state), a.T(tooltip), a.BL(customData), custom.Fields(a), a.BL(hasLink);
    if (hasLink != 0) a.BL(linkRows), a.BL(linkColumns), a.BL(linkUnknown);
    std::uint32_t count = static_cast<std::uint32_t>(contents.size());
    a.Count(count, 8);
    if (a.Reading()) contents.resize(count);
    for (TableCellContent& c : contents) c.Fields(a);
    format.Fields(a), a.BL(styleId), a.BL(hasGeometry);
    // No drawing here keeps a cell's geometry in its content: the table's geometry holds it.
    if (a.Reading() && hasGeometry != 0) throw FormatError("a table cell keeps a geometry of its own");
  }
  template <class A>
  void Handles(A& a) {
    if (hasLink != 0) a.H(dataLink, RefCode::HardPointer);
    for (TableCellContent& c : contents) c.Handles(a);
    format.Handles(a);
  }
};

/// The content of a table: its columns and rows with their cells, the fields they hold, the table's own format, the
/// cells merged, and its style.
struct TableContentFields {
  /// What a column and a row both hold: custom data, a format and the id of a cell style.
  struct Line {
    std::uint32_t customData = 0;
    TableCustomData custom;
    TableFormat format;
    std::uint32_t styleId = 0;

    template <class A>
    void Fields(A& a) {
      a.BL(customData), custom.Fields(a), format.Fields(a), a.BL(styleId);
    }
  };
  struct Column {
    StoredText name;
    Line line;
    double width = 0;
  };
  struct Row {
    std::vector<TableCell> cells;
    Line line;
    double height = 0;
  };
  struct Range {
    std::uint32_t topRow = 0, leftColumn = 0, bottomRow = 0, rightColumn = 0;
  };
  StoredText name, description;
  std::vector<Column> columns;
  std::vector<Row> rows;
  std::vector<std::uint64_t> fields;
  TableFormat format;
  std::vector<Range> merged;
  std::uint64_t tableStyle = 0;

  template <class A>
  void Fields(A& a) {
    a.T(name), a.T(description);
    std::uint32_t count = static_cast<std::uint32_t>(columns.size());
    a.Count(count, 16);
    if (a.Reading()) columns.resize(count);
    for (Column& c : columns) {
      a.T(c.name), c.line.Fields(a), a.BD(c.width);
    }
    count = static_cast<std::uint32_t>(rows.size());
    a.Count(count, 16);
    if (a.Reading()) rows.resize(count);
    for (Row& r : rows) {
      std::uint32_t cells = static_cast<std::uint32_t>(r.cells.size());
      a.Count(cells, 24);
      if (a.Reading()) r.cells.resize(cells);
      for (TableCell& cell : r.cells) cell.Fields(a);
      r.line.Fields(a), a.BD(r.height);
    }
    count = static_cast<std::uint32_t>(fields.size());
    a.Count(count, 0);  // the fields are among the handles
    if (a.Reading()) a.HandleCount(count), fields.resize(count);
    format.Fields(a);
    count = static_cast<std::uint32_t>(merged.size());
    a.Count(count, 8);
    if (a.Reading()) merged.resize(count);
    for (Range& m : merged) a.BL(m.topRow), a.BL(m.leftColumn), a.BL(m.bottomRow), a.BL(m.rightColumn);
  }
  template <class A>
  void Handles(A& a) {
    for (Column& c : columns) c.line.format.Handles(a);
    for (Row& r : rows) {
      for (TableCell& cell : r.cells) cell.Handles(a);
      r.line.format.Handles(a);
    }
    for (std::uint64_t& f : fields) a.H(f, RefCode::HardOwner);
    format.Handles(a);
    a.H(tableStyle, RefCode::HardPointer);
  }
  /// Values take the form of the version saved. An object it names that the save leaves out (a field, block, data
  /// link, attribute definition, text style or linetype) would leave the table pointing nowhere, and refuses it.
  void Translate(const KindTranslation& t) {
    EachValue([&](TableValue& v, bool content) { v.Translate(t, content); });
    struct Named {
      std::vector<std::uint64_t> handles;
      void H(std::uint64_t& h, RefCode) { handles.push_back(h); }
    } named;
    Handles(named);
    for (std::uint64_t h : named.handles) {
      if (h != 0 && !t.written(h)) {
        throw std::runtime_error(fmt::format("the table data {:X} names {:X}, which the save leaves out", t.handle, h));
      }
    }
  }

 private:
  template <class F>
  void EachValue(F&& f) {
    for (Column& c : columns) c.line.custom.EachValue(f);
    for (Row& r : rows) {
      r.line.custom.EachValue(f);
      for (TableCell& cell : r.cells) {
        cell.custom.EachValue(f);
        for (TableCellContent& c : cell.contents) {
          if (c.type == TableCellContent::kValue) f(c.value, true);
        }
      }
    }
  }
};

/// The geometry of a table: for each cell, its size with the gaps and the place and size of each of its contents.
struct TableGeometryFields {
  struct Content {
    Point3 fromTopLeft, fromCentre;
    double contentWidth = 0, contentHeight = 0, width = 0, height = 0;
    std::uint32_t flags = 0;
  };
  struct Cell {
    std::uint32_t flags = 0;
    double widthWithGap = 0, heightWithGap = 0;
    std::uint64_t unknown = 0;
    std::vector<Content> contents;
  };
  std::uint32_t rows = 0, columns = 0;
  std::vector<Cell> cells;

  template <class A>
  void Fields(A& a) {
    a.BL(rows), a.BL(columns);
    std::uint32_t count = static_cast<std::uint32_t>(cells.size());
    a.Count(count, 8);
    if (a.Reading()) cells.resize(count);
    for (Cell& c : cells) {
      a.BL(c.flags), a.BD(c.widthWithGap), a.BD(c.heightWithGap);
      std::uint32_t n = static_cast<std::uint32_t>(c.contents.size());
      a.Count(n, 20);
      if (a.Reading()) c.contents.resize(n);
      for (Content& g : c.contents) {
        a.ThreeBD(g.fromTopLeft), a.ThreeBD(g.fromCentre), a.BD(g.contentWidth), a.BD(g.contentHeight);
        a.BD(g.width), a.BD(g.height), a.BL(g.flags);
      }
    }
  }
  template <class A>
  void Handles(A& a) {
    for (Cell& c : cells) a.H(c.unknown, RefCode::SoftPointer);
  }
};

}  // namespace mbx::kit::dwg
