#pragma once

// The own fields of a table entity: an insert of the anonymous block that draws it, then the table as the entity
// keeps it: its flow direction, the widths of its columns and heights of its rows, and each cell, which before 2007
// holds its text and from 2007 on a value, with what each cell overrides of the table's style. Overrides of the style
// by the table as a whole, cells of blocks and attributes are not read, and a table holding them refuses a change of
// version by name.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/table_content_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// What a table cell overrides of its style, each where its flag says so: its alignment, whether its background is
/// unfilled, the colours of its background and content, its text height (its text style is among its handles), and
/// the colour, line weight and visibility of each edge, top, right, bottom and left.
struct CellOverrides {
  std::uint16_t alignment = 0;
  bool fillNone = false;
  Colour background, content;
  double textHeight = 0;
  std::array<Colour, 4> edgeColours;
  std::array<std::uint16_t, 4> edgeWeights{}, edgeVisibility{};

  /// The flags that carry a value here; 0x10 (the text style) and 0x40000 carry none in the fields.
  static constexpr std::uint32_t kKnown = 0x7FFFF;

  template <class A>
  void Fields(A& a, std::uint32_t flags) {
    if (flags & 0x01) a.BS(alignment);
    if (flags & 0x02) a.B(fillNone);
    if (flags & 0x04) a.CMC(background);
    if (flags & 0x08) a.CMC(content);
    if (flags & 0x20) a.BD(textHeight);
    for (std::size_t edge = 0; edge < 4; ++edge) {
      if (flags & (0x40u << edge)) a.CMC(edgeColours[edge]);
      if (flags & (0x400u << edge)) a.BS(edgeWeights[edge]);
      if (flags & (0x4000u << edge)) a.BS(edgeVisibility[edge]);
    }
  }
};

struct TableEntityFields {
  struct Cell {
    enum Type : std::uint16_t { kText = 1, kBlock = 2 };
    std::uint16_t type = kText;
    std::uint8_t edges = 0;
    bool merged = false, autofit = false;
    std::uint32_t mergedWidth = 1, mergedHeight = 1;
    double rotation = 0;
    StoredText text;  ///< before 2007
    bool hasOverrides = false;
    std::uint32_t overrides = 0;
    std::uint8_t virtualEdges = 0;
    CellOverrides overridden;  ///< the values of the style the cell overrides, which its flags say
    // From 2007 on.
    std::uint32_t valueFlags = 0;
    TableValue value;
    std::uint64_t textStyle = 0;
  };
  /// The one override a cell is read with: it carries no field of its own.
  static constexpr std::uint32_t kReadOverrides = 0x40000;

  InsertFields insert;
  std::uint16_t flags = 0;
  Point3 direction{1, 0, 0};
  std::uint32_t columns = 0, rows = 0;
  std::vector<double> widths, heights;
  std::vector<Cell> cells;
  std::array<bool, 4> overridden{};  ///< the table's own, its border colours, weights and visibility
  std::uint64_t tableStyle = 0;

  template <class A>
  void Fields(A& a) {
    insert.Fields(a);
    if (a.Reading() && insert.hasAttributes) throw FormatError("a table entity holds attributes");
    a.BS(flags), a.ThreeBD(direction), a.BL(columns), a.BL(rows);
    if constexpr (A::Reading()) {
      a.Data().RequireItems(std::uint64_t{columns} + rows + std::uint64_t{columns} * rows, 2);
      widths.resize(columns), heights.resize(rows), cells.resize(std::size_t{rows} * columns);
    }
    for (double& w : widths) a.BD(w);
    for (double& h : heights) a.BD(h);
    const bool from2007 = AtLeast(a.V(), Version::R2007);
    for (Cell& c : cells) {
      a.BS(c.type), a.RC(c.edges), a.B(c.merged), a.B(c.autofit), a.BL(c.mergedWidth), a.BL(c.mergedHeight);
      a.BD(c.rotation);
      if (a.Reading() && c.type != Cell::kText) {
        throw FormatError(fmt::format("a table cell of type {} is not one that is read", c.type));
      }
      if (!from2007) a.T(c.text);
      a.B(c.hasOverrides);
      if (c.hasOverrides) {
        a.BL(c.overrides), a.RC(c.virtualEdges);
        if (a.Reading() && (c.overrides & ~CellOverrides::kKnown) != 0) {
          throw FormatError(fmt::format("a table cell overrides its style by {:X}, which is not read", c.overrides));
        }
        c.overridden.Fields(a, c.overrides);
      }
      if (from2007) a.BL(c.valueFlags), c.value.Fields(a);
    }
    for (bool& o : overridden) a.B(o);
    if (a.Reading() && (overridden[0] || overridden[1] || overridden[2] || overridden[3])) {
      throw FormatError("a table entity overrides its style, which is not read");
    }
  }
  template <class A>
  void Handles(A& a) {
    insert.Handles(a);
    a.H(tableStyle, RefCode::HardPointer);
    if (a.Reading()) a.HandleCount(static_cast<std::uint32_t>(cells.size()));
    for (Cell& c : cells) a.H(c.textStyle, RefCode::HardPointer);
  }

  /// A cell's text before 2007 is its value from 2007 on, a text or, when empty, nothing. A value of any other kind,
  /// or one that carries more than its text, cannot be said before 2007 and refuses the save. The block that draws
  /// the table and its style must be written too.
  void Translate(const KindTranslation& t) {
    for (std::uint64_t h : {insert.block, tableStyle}) {
      if (h != 0 && !t.written(h)) {
        throw std::runtime_error(fmt::format("the table {:X} names {:X}, which the save leaves out", t.handle, h));
      }
    }
    const bool wide = AtLeast(t.from, Version::R2007), wideThere = AtLeast(t.to, Version::R2007);
    if (wide == wideThere) return;
    for (Cell& c : cells) {
      if (wideThere) {
        c.valueFlags = 0, c.value = TextValue(c.text.value, t);
        continue;
      }
      const std::string text = c.value.type == TableValue::kString ? c.value.Text(true, t.codePage) : std::string();
      if (c.valueFlags != 0 || !(c.value == TextValue(text, t))) {
        throw std::runtime_error(fmt::format(
            "the table {:X} holds a cell value of type {} with flags {} and {}, unit {}, format \"{}\" and shown as "
            "\"{}\", which a {} drawing cannot hold",
            t.handle, c.value.type, c.valueFlags, c.value.flags, c.value.unitType, c.value.format.value,
            c.value.shown.value, VersionCode(t.to)));
      }
      c.text = {text, false};
    }
  }

 private:
  /// A cell's text as 2007 holds it as a value: an empty one is an empty value of no type, any other a text that
  /// shows itself.
  static TableValue TextValue(const std::string& text, const KindTranslation& t) {
    TableValue v;
    if (text.empty()) {
      v.type = TableValue::kUnknown, v.flags = 7;
      return v;
    }
    v.type = TableValue::kString, v.flags = 6, v.shown = {text, false};
    v.SetText(text, true, t.codePage);
    return v;
  }
};

}  // namespace mbx::kit::dwg
