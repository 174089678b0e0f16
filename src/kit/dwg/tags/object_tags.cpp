#include "kit/dwg/tags/object_tags.h"

#include <array>
#include <bit>
#include <optional>
#include <string>
#include <variant>

#include "base/code_page.h"
#include "kit/model/object.h"

namespace mbx::kit::dwg {
namespace {

void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}
void Int(kit::TagList& tags, int code, std::int64_t v) { tags.emplace_back(code, v); }
void Flag(kit::TagList& tags, int code, bool v) { tags.emplace_back(code, v ? 1 : 0); }
// A link, written only where the DXF holds what it names.
void Link(kit::TagList& tags, int code, std::uint64_t h, const HeldObject& held) {
  if (h != 0 && held(h)) tags.emplace_back(code, kit::Handle(h).Hex());
}
// A colour as the exchange format gives it from 2004 on, the 32-bit value, signed as its integers are.
void ColourWord(kit::TagList& tags, int code, const StyleColour& c) {
  const std::uint32_t word = c.word != 0 ? c.word : IndexColourWord(c.index);
  tags.emplace_back(code, std::int64_t{static_cast<std::int32_t>(word)});
}

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
  return v;
}

// A signed integer of `width` bytes, as its tag gives it.
std::int64_t Signed(const std::vector<std::uint8_t>& bytes, std::size_t width) {
  const std::uint64_t v = LittleEndian(bytes);
  if (width >= 8) return static_cast<std::int64_t>(v);
  const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
  return static_cast<std::int64_t>((v ^ sign) - sign);
}

double RealOf(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8 && at + i < bytes.size(); ++i) v |= std::uint64_t{bytes[at + i]} << (8 * i);
  return std::bit_cast<double>(v);
}

// The index of a true colour that is one of the named index colours (or the grey of 8), as an older version says it.
std::optional<std::int16_t> NamedIndex(std::uint32_t rgb) {
  StyleColour c;
  c.word = 0xC2000000u | (rgb & 0xFFFFFF), c.names = 0;
  try {
    c.DropWord("", Version::R2000);
  } catch (const NotHeld&) {
    return std::nullopt;
  }
  return c.index;
}

// The index that a style's colour is given as, and its true colour where it is one.
struct IndexedColour {
  std::int16_t index = 7;
  std::optional<std::uint32_t> rgb;
};
IndexedColour IndexOf(const StyleColour& c) {
  switch (c.word >> 24) {
    case 0:
      return {c.index, {}};
    case 0xC0:
      return {256, {}};
    case 0xC1:
      return {0, {}};
    case 0xC3:
      return {static_cast<std::int16_t>(c.word & 0xFF), {}};
    case 0xC8:
      return {257, {}};
    default: {
      const std::uint32_t rgb = c.word & 0xFFFFFF;
      return {NamedIndex(rgb).value_or(std::int16_t{7}), rgb};
    }
  }
}

}  // namespace

kit::TagList XrecordTags(const XrecordFields& f, Version from, Version to, int windowsCodePage,
                         const HeldObject& held) {
  kit::TagList tags{{100, "AcDbXrecord"}};
  if (AtLeast(to, Version::R2000)) Int(tags, 280, f.cloning);
  using enum XrecordItem::Form;
  for (const XrecordItem& item : DecodeXrecord(f.data, AtLeast(from, Version::R2007))) {
    switch (item.form) {
      case Text:
        tags.emplace_back(item.code, item.isWide ? Utf16ToUtf8(item.wide)
                                                 : DecodeToUtf8(std::span<const std::uint8_t>(item.bytes),
                                                                CodePage{windowsCodePage}));
        break;
      case Point:
        for (std::size_t axis = 0; axis < 3; ++axis)
          tags.emplace_back(item.code + 10 * static_cast<int>(axis), RealOf(item.bytes, 8 * axis));
        break;
      case Real:
        tags.emplace_back(item.code, RealOf(item.bytes, 0));
        break;
      case Int8:
        // The exchange format gives the 280s and 290s as they are stored, unsigned bytes.
        Int(tags, item.code, static_cast<std::int64_t>(LittleEndian(item.bytes)));
        break;
      case Int16:
      case Int32:
      case Int64:
        Int(tags, item.code, Signed(item.bytes, item.bytes.size()));
        break;
      case Handle: {
        const std::uint64_t h = LittleEndian(item.bytes);
        tags.emplace_back(item.code, kit::Handle(h != 0 && held(h) ? h : 0).Hex());
        break;
      }
      case Binary:
        tags.emplace_back(item.code, std::string(item.bytes.begin(), item.bytes.end()), kit::Tag::Kind::Binary);
        break;
    }
  }
  return tags;
}

kit::TagList ScaleTags(const ScaleFields& f) {
  kit::TagList tags{{100, "AcDbScale"}};
  Int(tags, 70, f.flags);
  tags.emplace_back(300, f.name.value);
  tags.emplace_back(140, f.paperUnits), tags.emplace_back(141, f.drawingUnits);
  Flag(tags, 290, f.unitScale);
  return tags;
}

kit::TagList DictionaryVarTags(const DictionaryVarFields& f) {
  kit::TagList tags{{100, "DictionaryVariables"}};
  Int(tags, 280, f.schema);
  tags.emplace_back(1, f.value);
  return tags;
}

kit::TagList GroupTags(const GroupFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbGroup"}};
  tags.emplace_back(300, f.description);
  Int(tags, 70, f.unnamed), Int(tags, 71, f.selectable);
  for (const std::uint64_t h : f.entities) Link(tags, 340, h, held);
  return tags;
}

kit::TagList RasterVariablesTags(const RasterVariablesFields& f) {
  kit::TagList tags{{100, "AcDbRasterVariables"}};
  Int(tags, 90, f.classVersion), Int(tags, 70, f.frame), Int(tags, 71, f.quality), Int(tags, 72, f.units);
  return tags;
}

kit::TagList WipeoutVariablesTags(const WipeoutVariablesFields& f) {
  kit::TagList tags{{100, "AcDbWipeoutVariables"}};
  Int(tags, 70, f.displayFrame);
  return tags;
}

kit::TagList MLeaderStyleTags(const MLeaderStyleFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbMLeaderStyle"}};
  Int(tags, 179, 2);
  Int(tags, 170, f.contentType), Int(tags, 171, f.drawOrder), Int(tags, 172, f.leaderDrawOrder);
  Int(tags, 90, f.maxPoints);
  tags.emplace_back(40, f.firstSegmentAngle), tags.emplace_back(41, f.secondSegmentAngle);
  Int(tags, 173, f.leaderType);
  ColourWord(tags, 91, f.leaderColour);
  Link(tags, 340, f.leaderLinetype, held);
  Int(tags, 92, f.leaderLineWeight);
  Flag(tags, 290, f.landingOn), tags.emplace_back(42, f.landingGap);
  Flag(tags, 291, f.doglegOn), tags.emplace_back(43, f.doglegLength);
  tags.emplace_back(3, f.description.value);
  Link(tags, 341, f.arrowBlock, held);
  tags.emplace_back(44, f.arrowSize);
  tags.emplace_back(300, f.defaultText.value);
  Link(tags, 342, f.textStyle, held);
  Int(tags, 174, f.leftAttachment), Int(tags, 178, f.rightAttachment), Int(tags, 175, f.textAngle);
  Int(tags, 176, f.textAlignment);
  ColourWord(tags, 93, f.textColour);
  tags.emplace_back(45, f.textHeight);
  Flag(tags, 292, f.textFrame), Flag(tags, 297, f.alignLeft), tags.emplace_back(46, f.alignSpace);
  Link(tags, 343, f.block, held);
  ColourWord(tags, 94, f.blockColour);
  tags.emplace_back(47, f.blockScale.x), tags.emplace_back(49, f.blockScale.y), tags.emplace_back(140, f.blockScale.z);
  Flag(tags, 293, f.blockScaleOn), tags.emplace_back(141, f.blockRotation), Flag(tags, 294, f.blockRotationOn);
  Int(tags, 177, f.blockConnection);
  tags.emplace_back(142, f.scale);
  Flag(tags, 295, f.changed), Flag(tags, 296, f.annotative);
  tags.emplace_back(143, f.breakSize);
  return tags;
}

kit::TagList VisualStyleTags(const VisualStyleFields& f, std::size_t& withoutTrueColour) {
  kit::TagList tags{{100, "AcDbVisualStyle"}};
  const auto colour = [&](int code, const StyleColour& c, int trueCode) {
    const IndexedColour i = IndexOf(c);
    Int(tags, code, i.index);
    if (!i.rgb) return;
    if (trueCode != 0) {
      Int(tags, trueCode, static_cast<std::int64_t>(*i.rgb));
    } else if (!NamedIndex(*i.rgb)) {
      ++withoutTrueColour;
    }
  };
  tags.emplace_back(2, f.description.value);
  Int(tags, 70, f.type), Int(tags, 71, f.faceLighting), Int(tags, 72, f.faceLightingQuality);
  Int(tags, 73, f.faceColourMode), Int(tags, 90, f.faceModifiers);
  tags.emplace_back(40, f.faceOpacity), tags.emplace_back(41, f.faceSpecular);
  colour(63, f.faceMonoColour, 421);
  Int(tags, 74, f.edgeModel), Int(tags, 91, f.edgeStyle);
  colour(64, f.intersectionColour, 0), colour(65, f.obscuredColour, 0);
  Int(tags, 75, f.obscuredLinetype), Int(tags, 175, f.intersectionLinetype);
  tags.emplace_back(42, f.creaseAngle);
  Int(tags, 92, f.edgeModifiers);
  colour(66, f.edgeColour, 424);
  tags.emplace_back(43, f.edgeOpacity);
  Int(tags, 76, f.edgeWidth), Int(tags, 77, f.overhang), Int(tags, 78, f.jitter);
  colour(67, f.silhouetteColour, 425);
  Int(tags, 79, f.silhouetteWidth), Int(tags, 170, f.haloGap), Int(tags, 171, f.isolines);
  Flag(tags, 290, f.hidePrecision);
  Int(tags, 174, f.edgeStyleApply), Int(tags, 93, f.displaySettings);
  tags.emplace_back(44, static_cast<double>(f.brightness));
  Int(tags, 173, f.shadowType);
  Flag(tags, 291, f.internalUse);
  return tags;
}

kit::TagList MaterialTags(const MaterialFields& f, Version to) {
  kit::TagList tags{{100, "AcDbMaterial"}};
  tags.emplace_back(1, f.name.value), tags.emplace_back(2, f.description.value);
  const auto channel = [&](int method, int factor, int value, const MaterialFields::Channel& c) {
    Int(tags, method, c.method), tags.emplace_back(factor, c.factor);
    if (c.method == 1) Int(tags, value, c.value);
  };
  // The codes of a map: its blend, source, file, projection, tiling, transform and matrix.
  const auto map = [&](std::array<int, 7> codes, const MaterialFields::Map& m) {
    tags.emplace_back(codes[0], m.blend);
    Int(tags, codes[1], m.source);
    if (m.source == MaterialFields::Map::kImageFile) tags.emplace_back(codes[2], m.fileName.value);
    Int(tags, codes[3], m.projection), Int(tags, codes[4], m.tiling), Int(tags, codes[5], m.autoTransform);
    for (const double v : m.matrix) tags.emplace_back(codes[6], v);
  };
  channel(70, 40, 90, f.ambient);
  channel(71, 41, 91, f.diffuse);
  map({42, 72, 3, 73, 74, 75, 43}, f.diffuseMap);
  tags.emplace_back(44, f.gloss);
  channel(76, 45, 92, f.specular);
  map({46, 77, 4, 78, 79, 170, 47}, f.specularMap);
  map({48, 171, 6, 172, 173, 174, 49}, f.reflectionMap);
  tags.emplace_back(140, f.opacity);
  map({141, 175, 7, 176, 177, 178, 142}, f.opacityMap);
  map({143, 179, 8, 270, 271, 272, 144}, f.bumpMap);
  tags.emplace_back(145, f.refractionIndex);
  map({146, 273, 9, 274, 275, 276, 147}, f.refractionMap);
  if (AtLeast(to, Version::R2007)) {
    tags.emplace_back(460, f.colourBleed), tags.emplace_back(461, f.indirectBump);
    tags.emplace_back(462, f.reflectance), tags.emplace_back(463, f.transmittance);
  }
  Int(tags, 94, f.illumination);
  return tags;
}

kit::TagList TableStyleTags(const TableStyleFields& f, Version to,
                            const std::function<std::string(std::uint64_t)>& styleName, std::size_t& withoutTrueColour,
                            std::size_t& withoutFormat) {
  kit::TagList tags{{100, "AcDbTableStyle"}};
  const auto colour = [&](int code, const StyleColour& c) {
    const IndexedColour i = IndexOf(c);
    Int(tags, code, i.index);
    if (i.rgb && !NamedIndex(*i.rgb)) ++withoutTrueColour;
  };
  Int(tags, 280, 0);  // the version of the form that came with 2010, 0 in every file before it
  tags.emplace_back(3, f.description.value);
  Int(tags, 70, f.flowDirection), Int(tags, 71, f.flags);
  tags.emplace_back(40, f.horizontalMargin), tags.emplace_back(41, f.verticalMargin);
  Flag(tags, 280, f.titleSuppressed), Flag(tags, 281, f.headerSuppressed);
  for (const TableStyleFields::Row& row : f.rows) {
    tags.emplace_back(7, styleName(row.textStyle));
    tags.emplace_back(140, row.textHeight);
    Int(tags, 170, row.alignment);
    colour(62, row.textColour), colour(63, row.fillColour);
    Flag(tags, 283, row.fillOn);
    if (AtLeast(to, Version::R2007)) {
      Int(tags, 90, row.dataType), Int(tags, 91, row.unitType), tags.emplace_back(1, row.format.value);
    } else if (row.dataType != 512 || row.unitType != 0 || !row.format.value.empty()) {
      ++withoutFormat;
    }
    for (std::size_t i = 0; i < row.borders.size(); ++i) {
      const int at = static_cast<int>(i);
      Int(tags, 274 + at, row.borders[i].lineWeight), Flag(tags, 284 + at, row.borders[i].visible);
      colour(64 + at, row.borders[i].colour);
    }
  }
  return tags;
}

kit::TagList SortEntsTableTags(const SortEntsTableFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbSortentsTable"}};
  Link(tags, 330, f.block, held);
  for (std::size_t i = 0; i < f.entities.size() && i < f.sortHandles.size(); ++i) {
    if (!held(f.entities[i])) continue;
    tags.emplace_back(331, kit::Handle(f.entities[i]).Hex()), tags.emplace_back(5, kit::Handle(f.sortHandles[i]).Hex());
  }
  return tags;
}

namespace {

// A colour of a table format: its index, then its true colour and its name where it has them.
void FormatColour(kit::TagList& tags, const StyleColour& c) {
  const IndexedColour i = IndexOf(c);
  Int(tags, 62, i.index);
  if (i.rgb) Int(tags, 420, static_cast<std::int64_t>(*i.rgb));
  if ((c.names & 1) != 0) tags.emplace_back(430, c.colourName.value);
}

void TableFormatTags(kit::TagList& tags, const TableFormat& f, const HeldObject& held) {
  tags.emplace_back(1, "TABLEFORMAT_BEGIN");
  Int(tags, 90, f.type), Int(tags, 170, f.dataFlags);
  if (f.dataFlags != 0) {
    Int(tags, 91, f.overrides), Int(tags, 92, f.mergeFlags);
    FormatColour(tags, f.background);
    Int(tags, 93, f.contentLayout);
    tags.emplace_back(300, "CONTENTFORMAT"), tags.emplace_back(1, "CONTENTFORMAT_BEGIN");
    const ContentFormat& c = f.content;
    Int(tags, 90, c.overrides), Int(tags, 91, c.flags), Int(tags, 92, c.dataType), Int(tags, 93, c.unitType);
    tags.emplace_back(300, c.format.value);
    tags.emplace_back(40, c.rotation), tags.emplace_back(140, c.blockScale);
    Int(tags, 94, c.alignment);
    FormatColour(tags, c.textColour);
    tags.emplace_back(340, kit::Handle(c.textStyle != 0 && held(c.textStyle) ? c.textStyle : 0).Hex());
    tags.emplace_back(144, c.textHeight);
    tags.emplace_back(309, "CONTENTFORMAT_END");
    Int(tags, 171, f.marginOverrides);
    if ((f.marginOverrides & 1) != 0) {
      tags.emplace_back(301, "MARGIN"), tags.emplace_back(1, "CELLMARGIN_BEGIN");
      for (const double m : f.margins) tags.emplace_back(40, m);
      tags.emplace_back(309, "CELLMARGIN_END");
    }
    Int(tags, 94, static_cast<std::int64_t>(f.borders.size()));
    for (const TableFormat::Border& b : f.borders) {
      Int(tags, 95, b.edge);
      if (b.edge == 0) continue;
      tags.emplace_back(302, "GRIDFORMAT"), tags.emplace_back(1, "GRIDFORMAT_BEGIN");
      Int(tags, 90, b.overrides), Int(tags, 91, b.type);
      FormatColour(tags, b.colour);
      Int(tags, 92, b.lineWeight);
      tags.emplace_back(340, kit::Handle(b.linetype != 0 && held(b.linetype) ? b.linetype : 0).Hex());
      Int(tags, 93, b.visible), tags.emplace_back(40, b.spacing);
      tags.emplace_back(309, "GRIDFORMAT_END");
    }
  }
  tags.emplace_back(309, "TABLEFORMAT_END");
}

}  // namespace

kit::TagList CellStyleMapTags(const CellStyleMapFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbCellStyleMap"}};
  Int(tags, 90, static_cast<std::int64_t>(f.styles.size()));
  for (const CellStyleMapFields::CellStyle& c : f.styles) {
    tags.emplace_back(300, "CELLSTYLE");
    TableFormatTags(tags, c.format, held);
    tags.emplace_back(1, "CELLSTYLE_BEGIN");
    Int(tags, 90, c.id), Int(tags, 91, c.styleClass), tags.emplace_back(300, c.name.value);
    tags.emplace_back(309, "CELLSTYLE_END");
  }
  return tags;
}

kit::TagList SunTags(const SunFields& f) {
  kit::TagList tags{{100, "AcDbSun"}};
  Int(tags, 90, f.classVersion), Flag(tags, 290, f.on);
  const IndexedColour colour = IndexOf(f.colour);
  Int(tags, 63, colour.index);
  if (colour.rgb) Int(tags, 421, static_cast<std::int64_t>(*colour.rgb));
  tags.emplace_back(40, f.intensity);
  Flag(tags, 291, f.shadows);
  Int(tags, 91, f.julianDay), Int(tags, 92, f.secondsPastMidnight), Flag(tags, 292, f.daylightSaving);
  Int(tags, 70, f.shadowType), Int(tags, 71, f.shadowMapSize), Int(tags, 280, f.shadowSoftness);
  return tags;
}

kit::TagList DataTableTags(const DataTableFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbDataTable"}};
  Int(tags, 70, f.flags), Int(tags, 90, static_cast<std::int64_t>(f.columns.size())), Int(tags, 91, f.rows);
  tags.emplace_back(1, f.name.value);
  for (const DataTableFields::Column& c : f.columns) {
    Int(tags, 92, c.type), tags.emplace_back(2, c.name.value);
    for (const DataTableFields::Cell& cell : c.cells) {
      if (const auto* i = std::get_if<std::int32_t>(&cell)) {
        Int(tags, 93, *i);
      } else if (const auto* r = std::get_if<double>(&cell)) {
        tags.emplace_back(40, *r);
      } else if (const auto* t = std::get_if<StoredText>(&cell)) {
        tags.emplace_back(3, t->value);
      } else {
        // 330 soft and 340 hard pointers, 350 soft and 360 hard owners, as the reference's code says.
        const auto& ref = std::get<DataTableFields::Reference>(cell);
        const int code = ref.code == 5 ? 340 : ref.code == 2 ? 350 : ref.code == 3 ? 360 : 330;
        tags.emplace_back(code, kit::Handle(ref.handle != 0 && held(ref.handle) ? ref.handle : 0).Hex());
      }
    }
  }
  return tags;
}

kit::TagList LayoutTags(const LayoutFields& f, Version to, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbPlotSettings"}};
  tags.emplace_back(1, f.pageSetup), tags.emplace_back(2, f.printer), tags.emplace_back(4, f.paperSize);
  tags.emplace_back(6, f.plotView);
  for (int i = 0; i < 4; ++i) tags.emplace_back(40 + i, f.margins[i]);
  tags.emplace_back(44, f.paperWidth), tags.emplace_back(45, f.paperHeight);
  tags.emplace_back(46, f.plotOrigin.x), tags.emplace_back(47, f.plotOrigin.y);
  tags.emplace_back(48, f.windowMin.x), tags.emplace_back(49, f.windowMin.y);
  tags.emplace_back(140, f.windowMax.x), tags.emplace_back(141, f.windowMax.y);
  tags.emplace_back(142, f.realUnits), tags.emplace_back(143, f.drawingUnits);
  Int(tags, 70, f.plotFlags), Int(tags, 72, f.paperUnits), Int(tags, 73, f.rotation), Int(tags, 74, f.plotType);
  tags.emplace_back(7, f.styleSheet);
  Int(tags, 75, f.scaleType);
  tags.emplace_back(147, f.scaleFactor);
  tags.emplace_back(148, f.imageOrigin.x), tags.emplace_back(149, f.imageOrigin.y);
  if (AtLeast(to, Version::R2004)) Int(tags, 76, f.shadeMode), Int(tags, 77, f.shadeLevel), Int(tags, 78, f.shadeDpi);
  // The layout's own part, after what the model's layout writes of it.
  tags.emplace_back(100, "AcDbLayout");
  Point(tags, 12, f.insertionBase);
  tags.emplace_back(146, f.elevation);
  Point(tags, 13, f.ucsOrigin), Point(tags, 16, f.ucsXAxis), Point(tags, 17, f.ucsYAxis);
  Int(tags, 76, f.orthoView);
  Link(tags, 345, f.namedUcs, held), Link(tags, 346, f.baseUcs, held);
  return tags;
}

}  // namespace mbx::kit::dwg
