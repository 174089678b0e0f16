#pragma once

// The own fields of the style objects that drawings of 2004 and later carry in their named-object dictionary: table
// styles, cell style maps, multileader styles, visual styles and annotation scales. Drawings saved in 2000 or 2004
// by later programs carry them too, in the layout of the file's version but for the colours of some kinds. Where a
// later version holds a field that an earlier one lacks, an object moved up takes the value that real files of the
// later version hold.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// A colour as the style objects store it. From 2004 on a word says how the colour is given, and the index before it
/// is kept as stored: the files here leave it 0 beside an index colour word. Table styles and cell style maps keep
/// the form of 2004 in the files of 2000 and R14 too; the other kinds store the index alone there.
struct StyleColour {
  std::int16_t index = 0;
  /// In the high byte: 0xC0 by layer, 0xC1 by block, 0xC2 true colour, 0xC3 index, 0xC8 none; 0 when not stored.
  std::uint32_t word = 0xC1000000;
  std::uint8_t names = 0;  ///< 1 a colour name follows, 2 a book name
  StoredText colourName, bookName;

  template <class A>
  void Fields(A& a, bool withWord) {
    a.BS(index);
    if (!withWord) {
      if (a.Reading()) word = 0, names = 0;
      return;
    }
    a.BL(word), a.RC(names);
    if (names & 1) a.T(colourName);
    if (names & 2) a.T(bookName);
  }
  template <class A>
  void Fields(A& a) {
    Fields(a, AtLeast(a.V(), Version::R2004));
  }
  /// The colour of a file before 2004 as a later one holds it; 257 stands for no colour there.
  void AddWord() {
    if ((word >> 24) != 0) return;
    word = index == 257 ? 0xC8000000 : IndexColourWord(index), index = 0;
  }
  /// The colour of a file from 2004 on as an earlier one holds it, the index alone. A true colour that is exactly one
  /// of the seven named index colours or the grey of 8 takes its index; any other, or a colour with a name, cannot be
  /// said there and throws `NotHeld`, naming `what`.
  void DropWord(std::string_view what, Version to) {
    const std::uint32_t form = word >> 24;
    if (form == 0) return;
    std::optional<std::int16_t> said;
    if (names == 0) {
      switch (form) {
        case 0xC0:
          said = 256;
          break;
        case 0xC1:
          said = 0;
          break;
        case 0xC3:
          said = static_cast<std::int16_t>(word & 0xFF);
          break;
        case 0xC8:
          said = 257;
          break;
        case 0xC2:
          said = NamedIndexOf(word & 0xFFFFFF);
          break;
        default:
          break;
      }
    }
    if (!said) {
      throw NotHeld(fmt::format("{} has the colour {:08X}{}, which a DWG {} drawing cannot hold in its index", what,
                                word, names != 0 ? fmt::format(" \"{}\"", colourName.value) : "", VersionName(to)));
    }
    index = *said, word = 0, names = 0, colourName = {}, bookName = {};
  }
  friend bool operator==(const StyleColour&, const StyleColour&) = default;

 private:
  /// The index of red, yellow, green, cyan, blue, magenta, white or the grey of 8 (0xRRGGBB); none for any other.
  static std::optional<std::int16_t> NamedIndexOf(std::uint32_t rgb) {
    constexpr std::array<std::uint32_t, 8> kNamed = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                                     0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080};
    for (std::size_t i = 0; i < kNamed.size(); ++i) {
      if (kNamed[i] == rgb) return static_cast<std::int16_t>(i + 1);
    }
    return std::nullopt;
  }
};

/// Moves the colours of a style between the form with a colour word (2004 on) and the index alone (before).
inline void MoveColours(std::initializer_list<StyleColour*> colours, const KindTranslation& t, std::string_view what) {
  const bool worded = AtLeast(t.from, Version::R2004), wordedThere = AtLeast(t.to, Version::R2004);
  for (StyleColour* c : colours) {
    if (!worded && wordedThere) c->AddWord();
    if (worded && !wordedThere) c->DropWord(fmt::format("the {} {:X}", what, t.handle), t.to);
  }
}

/// An annotation scale: so many paper units for so many drawing units.
struct ScaleFields {
  std::uint16_t flags = 0;
  StoredText name{"1:1"};
  double paperUnits = 1, drawingUnits = 1;
  bool unitScale = true;

  template <class A>
  void Fields(A& a) {
    a.BS(flags), a.T(name), a.BD(paperUnits), a.BD(drawingUnits), a.B(unitScale);
  }
};

/// A table style: the margins and flow of a table, then a style each for its data, title and header rows.
struct TableStyleFields {
  struct Border {
    std::int16_t lineWeight = -2;
    bool visible = true;
    StyleColour colour;
  };
  struct Row {
    std::uint64_t textStyle = 0;
    double textHeight = 0.18;
    std::uint16_t alignment = 2;
    StyleColour textColour, fillColour{0, 0xC3000007};
    bool fillOn = false;
    /// The six borders, in the order of their codes in the exchange format.
    std::array<Border, 6> borders;
    // From 2007 on. A row read from an earlier file takes what 2007 files hold: general data, no unit, no format.
    std::uint32_t dataType = 512, unitType = 0;
    StoredText format;
  };
  StoredText description;
  std::uint16_t flowDirection = 0, flags = 0;
  double horizontalMargin = 0.06, verticalMargin = 0.06;
  bool titleSuppressed = false, headerSuppressed = false;
  std::array<Row, 3> rows;  ///< data, title, header

  template <class A>
  void Fields(A& a) {
    a.T(description), a.BS(flowDirection), a.BS(flags), a.BD(horizontalMargin), a.BD(verticalMargin);
    a.B(titleSuppressed), a.B(headerSuppressed);
    for (Row& row : rows) {
      a.BD(row.textHeight), a.BS(row.alignment), row.textColour.Fields(a, true), row.fillColour.Fields(a, true),
          a.B(row.fillOn);
      for (Border& b : row.borders) a.BS(b.lineWeight), a.B(b.visible), b.colour.Fields(a, true);
      if (AtLeast(a.V(), Version::R2007)) a.BL(row.dataType), a.BL(row.unitType), a.T(row.format);
    }
  }
  template <class A>
  void Handles(A& a) {
    for (Row& row : rows) a.H(row.textStyle, RefCode::HardPointer);
  }
  /// Before 2007 a row has no data format: one set otherwise than a 2007 file holds for an older style's row
  /// cannot be carried down, and refuses the save rather than be lost.
  void Translate(const KindTranslation& t) {
    if (!AtLeast(t.from, Version::R2007) || AtLeast(t.to, Version::R2007)) return;
    for (const Row& row : rows) {
      if (row.dataType != 512 || row.unitType != 0 || !row.format.value.empty()) {
        throw std::runtime_error(
            fmt::format("the table style {:X} formats its cells as data type {}, unit {} and "
                        "\"{}\", which a DWG {} drawing cannot hold",
                        t.handle, row.dataType, row.unitType, row.format.value, VersionName(t.to)));
      }
    }
  }
};

/// A multileader style: how its leaders are drawn, and the text or block they lead to. Its colours take the form of
/// the file's version.
struct MLeaderStyleFields {
  std::uint16_t contentType = 2, drawOrder = 1, leaderDrawOrder = 0;
  std::uint32_t maxPoints = 2;
  double firstSegmentAngle = 0, secondSegmentAngle = 0;
  std::uint16_t leaderType = 1;
  StyleColour leaderColour;
  std::uint64_t leaderLinetype = 0;
  std::int32_t leaderLineWeight = -2;
  bool landingOn = true;
  double landingGap = 0.09;
  bool doglegOn = true;
  double doglegLength = 0.36;
  StoredText description;
  std::uint64_t arrowBlock = 0;
  double arrowSize = 0.18;
  StoredText defaultText;
  std::uint64_t textStyle = 0;
  std::uint16_t leftAttachment = 1, rightAttachment = 1, textAngle = 1, textAlignment = 0;
  StyleColour textColour;
  double textHeight = 0.18;
  bool textFrame = false, alignLeft = false;
  double alignSpace = 0.18;
  std::uint64_t block = 0;
  StyleColour blockColour;
  Point3 blockScale{1, 1, 1};
  bool blockScaleOn = true;
  double blockRotation = 0;
  bool blockRotationOn = true;
  std::uint16_t blockConnection = 0;
  double scale = 1;
  bool changed = false, annotative = false;
  double breakSize = 0.125;

  template <class A>
  void Fields(A& a) {
    a.BS(contentType), a.BS(drawOrder), a.BS(leaderDrawOrder), a.BL(maxPoints), a.BD(firstSegmentAngle);
    a.BD(secondSegmentAngle), a.BS(leaderType), leaderColour.Fields(a), a.BL(leaderLineWeight), a.B(landingOn);
    a.BD(landingGap), a.B(doglegOn), a.BD(doglegLength), a.T(description), a.BD(arrowSize), a.T(defaultText);
    a.BS(leftAttachment), a.BS(rightAttachment), a.BS(textAngle), a.BS(textAlignment), textColour.Fields(a);
    a.BD(textHeight), a.B(textFrame), a.B(alignLeft), a.BD(alignSpace), blockColour.Fields(a);
    a.BD(blockScale.x), a.BD(blockScale.y), a.BD(blockScale.z), a.B(blockScaleOn), a.BD(blockRotation);
    a.B(blockRotationOn), a.BS(blockConnection), a.BD(scale), a.B(changed), a.B(annotative), a.BD(breakSize);
  }
  template <class A>
  void Handles(A& a) {
    a.H(leaderLinetype, RefCode::HardPointer), a.H(arrowBlock, RefCode::HardPointer);
    a.H(textStyle, RefCode::HardPointer), a.H(block, RefCode::HardPointer);
  }
  void Translate(const KindTranslation& t) {
    MoveColours({&leaderColour, &textColour, &blockColour}, t, "multileader style");
  }
};

/// A visual style: how faces and edges are shaded and drawn. Its colours take the form of the file's version.
struct VisualStyleFields {
  StoredText description;
  std::uint32_t type = 0;
  std::uint16_t faceLighting = 0, faceLightingQuality = 0, faceColourMode = 0;
  double faceOpacity = -0.6, faceSpecular = 30;
  StyleColour faceMonoColour;
  std::uint32_t faceModifiers = 0;
  std::uint16_t edgeModel = 0;
  std::uint32_t edgeStyle = 0;
  StyleColour intersectionColour, obscuredColour;
  std::uint16_t obscuredLinetype = 1;
  double creaseAngle = 1;
  std::uint32_t edgeModifiers = 0;
  StyleColour edgeColour;
  double edgeOpacity = 1;
  std::uint16_t edgeWidth = 1, overhang = 6, jitter = 2;
  StyleColour silhouetteColour;
  std::uint16_t silhouetteWidth = 5;
  std::uint8_t haloGap = 0;
  std::uint16_t isolines = 0;
  bool hidePrecision = false;
  std::uint16_t edgeStyleApply = 0, intersectionLinetype = 1;
  std::uint32_t displaySettings = 1;
  std::int32_t brightness = 0;  ///< -100 to 100, stored whole
  std::uint16_t shadowType = 0;
  // From 2007 on two flags come before the last: one set and one clear in every file here, and so in a style moved
  // from an earlier file.
  bool set2007 = true, clear2007 = false;
  bool internalUse = false;  ///< kept for the program's own use and not offered (Flat, Gouraud, Basic, Dim...)

  template <class A>
  void Fields(A& a) {
    a.T(description), a.BL(type), a.BS(faceLighting), a.BS(faceLightingQuality), a.BS(faceColourMode);
    a.BD(faceOpacity), a.BD(faceSpecular), faceMonoColour.Fields(a), a.BL(faceModifiers), a.BS(edgeModel);
    a.BL(edgeStyle), intersectionColour.Fields(a), obscuredColour.Fields(a), a.BS(obscuredLinetype);
    a.BD(creaseAngle), a.BL(edgeModifiers), edgeColour.Fields(a), a.BD(edgeOpacity), a.BS(edgeWidth);
    a.BS(overhang), a.BS(jitter), silhouetteColour.Fields(a), a.BS(silhouetteWidth), a.RC(haloGap);
    a.BS(isolines), a.B(hidePrecision), a.BS(edgeStyleApply), a.BS(intersectionLinetype), a.BL(displaySettings);
    a.BL(brightness), a.BS(shadowType);
    if (AtLeast(a.V(), Version::R2007)) a.B(set2007), a.B(clear2007);
    a.B(internalUse);
  }
  void Translate(const KindTranslation& t) {
    MoveColours({&faceMonoColour, &intersectionColour, &obscuredColour, &edgeColour, &silhouetteColour}, t,
                "visual style");
    if (AtLeast(t.from, Version::R2007) && !AtLeast(t.to, Version::R2007) && (!set2007 || clear2007)) {
      throw NotHeld(
          fmt::format("the visual style {:X} sets its flags of 2007 otherwise than a {} drawing "
                      "implies ({:d} and {:d})",
                      t.handle, VersionCode(t.to), set2007, clear2007));
    }
  }
};

/// How a cell's content is formatted: its value's type and format, and its text.
struct ContentFormat {
  std::uint32_t overrides = 0, flags = 0, dataType = 512, unitType = 0;
  StoredText format;
  double rotation = 0, blockScale = 1;
  std::uint32_t alignment = 5;
  StyleColour textColour;
  std::uint64_t textStyle = 0;
  double textHeight = 0.18;

  template <class A>
  void Fields(A& a) {
    a.BL(overrides), a.BL(flags), a.BL(dataType), a.BL(unitType), a.T(format), a.BD(rotation), a.BD(blockScale);
    a.BL(alignment), textColour.Fields(a, true), a.BD(textHeight);
  }
  template <class A>
  void Handles(A& a) {
    a.H(textStyle, RefCode::HardPointer);
  }
};

/// A table format: the fill, content, margins and borders of a cell style, a table, a row, a column or a cell. Its
/// colours keep the form of 2004 in every version.
struct TableFormat {
  struct Border {
    std::uint32_t edge = 1;  ///< which edge, a bit each (1 to 32); 0 for a border without a format
    std::uint32_t overrides = 0, type = 1;
    StyleColour colour;
    std::int32_t lineWeight = -2;
    std::uint64_t linetype = 0;
    std::uint32_t visible = 0;
    double spacing = 0.045;
  };
  std::uint32_t type = 5;
  std::uint16_t dataFlags = 1;  ///< 0 when nothing but the type is given
  std::uint32_t overrides = 0, mergeFlags = 0;
  StyleColour background{0, 0xC8000000};
  std::uint32_t contentLayout = 1;
  ContentFormat content;
  std::uint16_t marginOverrides = 1;
  std::array<double, 6> margins{0.06, 0.06, 0.06, 0.06, 0.18, 0.18};
  std::vector<Border> borders;

  template <class A>
  void Fields(A& a) {
    a.BL(type), a.BS(dataFlags);
    if (dataFlags != 0) {
      a.BL(overrides), a.BL(mergeFlags), background.Fields(a, true), a.BL(contentLayout), content.Fields(a);
      a.BS(marginOverrides);
      if (marginOverrides & 1) {
        for (double& m : margins) a.BD(m);
      }
      std::uint32_t count = static_cast<std::uint32_t>(borders.size());
      a.Count(count, 2);
      if (a.Reading()) borders.resize(count);
      for (Border& b : borders) {
        a.BL(b.edge);
        if (b.edge == 0) continue;
        a.BL(b.overrides), a.BL(b.type), b.colour.Fields(a, true), a.BL(b.lineWeight), a.BL(b.visible);
        a.BD(b.spacing);
      }
    }
  }
  template <class A>
  void Handles(A& a) {
    if (dataFlags == 0) return;
    content.Handles(a);
    for (Border& b : borders) {
      if (b.edge != 0) a.H(b.linetype, RefCode::HardPointer);
    }
  }
};

/// The cell styles of a table style, each a table format with its id, class and name.
struct CellStyleMapFields {
  struct CellStyle {
    TableFormat format;
    std::uint32_t id = 1, styleClass = 1;
    StoredText name;
  };
  std::vector<CellStyle> styles;

  template <class A>
  void Fields(A& a) {
    std::uint32_t count = static_cast<std::uint32_t>(styles.size());
    a.Count(count, 12);  // a style's type, flags, border count, id, class and name take 12 bits at the least
    if (a.Reading()) styles.resize(count);
    for (CellStyle& c : styles) c.format.Fields(a), a.BL(c.id), a.BL(c.styleClass), a.T(c.name);
  }
  template <class A>
  void Handles(A& a) {
    for (CellStyle& c : styles) c.format.Handles(a);
  }
};

}  // namespace mbx::kit::dwg
