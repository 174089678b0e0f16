#include "kit/dwg/tags/entity_tags.h"

#include <array>
#include <numbers>
#include <string>

#include <fmt/format.h>

#include "kit/dwg/tags/modeler_text.h"

namespace mbx::kit::dwg {
namespace {

constexpr double kToDegrees = 180 / std::numbers::pi;
// A text line of a DXF holds at most this many bytes; a longer one goes on under code 3.
constexpr std::size_t kLineBytes = 255;

// A stored character as the exchange format writes it: a control character as a caret and the character 64 on
// ("^J"), and a caret as a caret and a space, so that the line holds no byte that ends it.
void AppendCareted(std::string& out, char c) {
  if (c == '^') {
    out += "^ ";
  } else if (static_cast<unsigned char>(c) < 32) {
    out += '^';
    out += static_cast<char>(c + '@');
  } else {
    out += c;
  }
}

void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}
void Point(kit::TagList& tags, int code, const Point2& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y);
}
void Int(kit::TagList& tags, int code, std::int64_t v) { tags.emplace_back(code, v); }
void Link(kit::TagList& tags, int code, std::uint64_t h) {
  if (h != 0) tags.emplace_back(code, kit::Handle(h).Hex());
}

// The modeler text as the drawing stores it, its blocks joined.
std::string ModelerText(const ModelerData& data) {
  std::string text;
  for (const auto& block : data.blocks) text.append(block.begin(), block.end());
  return text;
}

// Modeler text masked as both formats keep it: each printable byte c as 159 - c.
std::string Masked(std::string text) {
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 32) c = static_cast<char>(159 - u);
  }
  return text;
}

// A colour as the exchange format gives it from 2004 on, the 32-bit value, signed as its integers are.
void ColourWord(kit::TagList& tags, int code, const StyleColour& c) {
  const std::uint32_t word = c.word != 0 ? c.word : IndexColourWord(c.index);
  tags.emplace_back(code, std::int64_t{static_cast<std::int32_t>(word)});
}
void Flag(kit::TagList& tags, int code, bool v) { tags.emplace_back(code, v ? 1 : 0); }

void LeaderTags(kit::TagList& tags, const MLeaderRoot& root) {
  tags.emplace_back(302, "LEADER{");
  Flag(tags, 290, root.contentValid), Flag(tags, 291, root.unknown);
  Point(tags, 10, root.connection), Point(tags, 11, root.direction);
  for (const LeaderBreak& b : root.breaks) Point(tags, 12, b.start), Point(tags, 13, b.end);
  Int(tags, 90, root.index);
  tags.emplace_back(40, root.landingDistance);
  for (const MLeaderLine& line : root.lines) {
    tags.emplace_back(304, "LEADER_LINE{");
    for (const Point3& p : line.points) Point(tags, 10, p);
    for (const MLeaderLine::SegmentBreaks& s : line.segmentBreaks) {
      Int(tags, 90, s.segment);
      for (const LeaderBreak& b : s.breaks) Point(tags, 11, b.start), Point(tags, 12, b.end);
    }
    Int(tags, 91, line.index);
    tags.emplace_back(305, "}");
  }
  tags.emplace_back(303, "}");
}

void ContextTags(kit::TagList& tags, const MLeaderContext& c) {
  tags.emplace_back(300, "CONTEXT_DATA{");
  tags.emplace_back(40, c.scale);
  Point(tags, 10, c.contentBase);
  tags.emplace_back(41, c.textHeight), tags.emplace_back(140, c.arrowSize), tags.emplace_back(145, c.landingGap);
  Int(tags, 174, c.leftAttachment), Int(tags, 175, c.rightAttachment), Int(tags, 176, c.textAlignment);
  Int(tags, 177, c.attachment), Flag(tags, 290, c.hasText);
  if (c.hasText) {
    const MLeaderText& x = c.text;
    tags.emplace_back(304, x.text.value);
    Point(tags, 11, x.normal);
    Link(tags, 340, x.style);
    Point(tags, 12, x.location), Point(tags, 13, x.direction);
    tags.emplace_back(42, x.rotation), tags.emplace_back(43, x.width), tags.emplace_back(44, x.height);
    tags.emplace_back(45, x.lineSpacingFactor);
    Int(tags, 170, x.lineSpacingStyle), ColourWord(tags, 90, x.colour), Int(tags, 171, x.alignment);
    Int(tags, 172, x.flowDirection), ColourWord(tags, 91, x.backgroundColour);
    tags.emplace_back(141, x.backgroundScale);
    Int(tags, 92, x.backgroundTransparency), Flag(tags, 291, x.backgroundFill), Flag(tags, 292, x.backgroundMask);
    Int(tags, 173, x.columnType), Flag(tags, 293, x.autoHeight);
    tags.emplace_back(142, x.columnWidth), tags.emplace_back(143, x.columnGutter);
    Flag(tags, 294, x.columnFlowReversed);
    for (double size : x.columnSizes) tags.emplace_back(144, size);
    Flag(tags, 295, x.wordBreak);
  } else {
    Flag(tags, 296, c.hasBlock);
    if (c.hasBlock) {
      const MLeaderBlock& b = c.block;
      Link(tags, 341, b.block);
      Point(tags, 14, b.normal), Point(tags, 15, b.location), Point(tags, 16, b.scale);
      tags.emplace_back(46, b.rotation);
      ColourWord(tags, 93, b.colour);
      for (double m : b.transform) tags.emplace_back(47, m);
    }
  }
  Point(tags, 110, c.base), Point(tags, 111, c.baseDirection), Point(tags, 112, c.baseVertical);
  Flag(tags, 297, c.normalReversed);
  for (const MLeaderRoot& root : c.roots) LeaderTags(tags, root);
  tags.emplace_back(301, "}");
}

}  // namespace

kit::TagList ShapeTags(const ModelerData& data, Version from, Version to) {
  if (!data.empty) {
    const std::uint32_t version = data.ModelerVersion();
    const std::uint32_t held = ModelerVersionHeld(to);
    if (version > held) {
      throw NotHeld(fmt::format("its modeler data is of version {}, where a DXF {} drawing holds {} at most", version,
                                VersionName(to), held));
    }
    if (version == 0 && !AtLeast(to, from)) {
      throw NotHeld(
          fmt::format("its modeler data is of no version that a DXF {} drawing is known to hold", VersionName(to)));
    }
  }
  kit::TagList tags;
  tags.emplace_back(100, "AcDbModelerGeometry");
  Int(tags, 70, 1);
  if (data.empty) return tags;
  // The drawing keeps the lines as the exchange format gives them, each ended by a new line; the binary form is
  // spelled as those lines.
  const std::string text = data.format == 2 ? Masked(ModelerTextOfBinary(data.binary)) : ModelerText(data);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line;
    int code = 1;
    for (std::size_t i = at; i < end; ++i) {
      std::string one;
      AppendCareted(one, text[i]);
      if (line.size() + one.size() > kLineBytes) {
        tags.emplace_back(code, std::move(line));
        line.clear(), code = 3;
      }
      line += one;
    }
    tags.emplace_back(code, std::move(line));
    at = end + 1;
  }
  return tags;
}

kit::TagList ToleranceTags(const ToleranceFields& f, std::string_view dimStyle) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbFcf");
  tags.emplace_back(3, std::string(dimStyle));
  Point(tags, 10, f.insertion);
  // The frame's rows are parted by new lines, which the exchange format gives as carets ("^J").
  std::string text;
  for (const char c : f.text.value) AppendCareted(text, c);
  tags.emplace_back(1, std::move(text));
  Point(tags, 210, f.normal);
  Point(tags, 11, f.xDirection);
  return tags;
}

kit::TagList WipeoutTags(const WipeoutFields& f) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbRasterImage");
  Int(tags, 90, f.classVersion);
  Point(tags, 10, f.insertion), Point(tags, 11, f.uVector), Point(tags, 12, f.vVector), Point(tags, 13, f.size);
  Link(tags, 340, f.imageDef);
  Int(tags, 70, f.display), Int(tags, 280, f.clipping ? 1 : 0), Int(tags, 281, f.brightness);
  Int(tags, 282, f.contrast), Int(tags, 283, f.fade);
  Link(tags, 360, f.reactor);
  Int(tags, 71, f.clipType);
  Int(tags, 91, static_cast<std::int64_t>(f.clip.size()));
  for (const Point2& p : f.clip) Point(tags, 14, p);
  tags.emplace_back(100, "AcDbWipeout");
  return tags;
}

kit::TagList ViewportTags(const ViewportFields& f, int id, Version from, Version to) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbViewport");
  Point(tags, 10, f.center);
  tags.emplace_back(40, f.width), tags.emplace_back(41, f.height);
  constexpr std::uint32_t kOff = 0x20000;  // the status flag of a viewport turned off
  Int(tags, 68, (f.statusFlags & kOff) ? 0 : id), Int(tags, 69, id);
  if (!AtLeast(to, Version::R2000) || !AtLeast(from, Version::R2000)) return tags;
  Point(tags, 12, f.viewCenter), Point(tags, 13, f.snapBase), Point(tags, 14, f.snapSpacing);
  Point(tags, 15, f.gridSpacing), Point(tags, 16, f.viewDirection), Point(tags, 17, f.viewTarget);
  tags.emplace_back(42, f.lensLength), tags.emplace_back(43, f.frontClip), tags.emplace_back(44, f.backClip);
  tags.emplace_back(45, f.viewHeight);
  tags.emplace_back(50, f.snapAngle * kToDegrees), tags.emplace_back(51, f.twist * kToDegrees);
  Int(tags, 72, f.circleZoom);
  for (std::uint64_t layer : f.frozenLayers) Link(tags, 331, layer);
  Int(tags, 90, f.statusFlags);
  Link(tags, 340, f.clipBoundary);
  tags.emplace_back(1, f.styleSheet.value);
  Int(tags, 281, f.renderMode), Int(tags, 71, f.ucsPerViewport ? 1 : 0), Int(tags, 74, f.ucsAtOrigin ? 1 : 0);
  Point(tags, 110, f.ucsOrigin), Point(tags, 111, f.ucsXAxis), Point(tags, 112, f.ucsYAxis);
  Link(tags, 345, f.namedUcs), Link(tags, 346, f.baseUcs);
  Int(tags, 79, f.ucsOrthographic);
  tags.emplace_back(146, f.ucsElevation);
  if (!AtLeast(to, Version::R2004) || !AtLeast(from, Version::R2004)) return tags;
  Int(tags, 170, f.shadePlotMode);
  if (!AtLeast(to, Version::R2007) || !AtLeast(from, Version::R2007)) return tags;
  Int(tags, 61, f.gridMajor);
  Link(tags, 332, f.background), Link(tags, 333, f.shadePlot), Link(tags, 348, f.visualStyle);
  Int(tags, 292, f.lighting.defaultLights ? 1 : 0), Int(tags, 282, f.lighting.type);
  tags.emplace_back(141, f.lighting.brightness), tags.emplace_back(142, f.lighting.contrast);
  Int(tags, 63, f.lighting.ambient.index);
  if ((f.lighting.ambient.rgb >> 24) == 0xC2) Int(tags, 421, f.lighting.ambient.rgb & 0xFFFFFF);
  Link(tags, 361, f.sun);
  return tags;
}

kit::TagList MultiLeaderTags(const MultiLeaderFields& f) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbMLeader");
  ContextTags(tags, f.context);
  Link(tags, 340, f.style);
  Int(tags, 90, f.overrides), Int(tags, 170, f.leaderType);
  ColourWord(tags, 91, f.leaderColour);
  Link(tags, 341, f.leaderLinetype);
  Int(tags, 171, f.leaderLineWeight), Flag(tags, 290, f.landing), Flag(tags, 291, f.dogleg);
  tags.emplace_back(41, f.landingDistance);
  Link(tags, 342, f.arrowBlock);
  tags.emplace_back(42, f.arrowSize);
  Int(tags, 172, f.contentType);
  Link(tags, 343, f.textStyle);
  Int(tags, 173, f.textLeftAttachment), Int(tags, 95, f.textRightAttachment), Int(tags, 174, f.textAngle);
  Int(tags, 175, f.textAlignment), ColourWord(tags, 92, f.textColour), Flag(tags, 292, f.textFrame);
  Link(tags, 344, f.block);
  ColourWord(tags, 93, f.blockColour);
  Point(tags, 10, f.blockScale);
  tags.emplace_back(43, f.blockRotation);
  Int(tags, 176, f.blockConnection), Flag(tags, 293, f.annotative);
  for (const MultiLeaderFields::Arrow& arrow : f.arrows) Flag(tags, 94, arrow.isDefault), Link(tags, 345, arrow.block);
  for (const MultiLeaderFields::BlockLabel& label : f.labels) {
    tags.emplace_back(330, kit::Handle(label.attributeDefinition).Hex());
    Int(tags, 177, label.uiIndex);
    tags.emplace_back(44, label.width);
    tags.emplace_back(302, label.text.value);
  }
  Flag(tags, 294, f.textDirectionNegative), Int(tags, 178, f.ipeAlignment), Int(tags, 179, f.justification);
  tags.emplace_back(45, f.scale);
  return tags;
}

kit::TagList TableTags(const TableEntityFields& f, std::string_view blockName,
                       const std::function<std::string(std::uint64_t)>& styleName) {
  kit::TagList tags;
  const InsertFields& insert = f.insert;
  tags.emplace_back(100, "AcDbBlockReference");
  tags.emplace_back(2, std::string(blockName));
  Point(tags, 10, insert.insertion);
  tags.emplace_back(41, insert.scale.x), tags.emplace_back(42, insert.scale.y), tags.emplace_back(43, insert.scale.z);
  tags.emplace_back(50, insert.rotation * kToDegrees);
  Point(tags, 210, insert.normal);
  tags.emplace_back(100, "AcDbTable");
  Link(tags, 342, f.tableStyle), Link(tags, 343, insert.block);
  Point(tags, 11, f.direction);
  Int(tags, 90, f.flags), Int(tags, 91, f.rows), Int(tags, 92, f.columns);
  for (double h : f.heights) tags.emplace_back(141, h);
  for (double w : f.widths) tags.emplace_back(142, w);
  for (const TableEntityFields::Cell& c : f.cells) {
    Int(tags, 171, c.type), Int(tags, 172, c.edges), Flag(tags, 173, c.merged), Flag(tags, 174, c.autofit);
    Int(tags, 175, c.mergedWidth), Int(tags, 176, c.mergedHeight);
    if (c.hasOverrides) {
      Int(tags, 177, c.overrides), Int(tags, 178, c.virtualEdges);
      // What the cell overrides of its style, which its flags say; edges top, right, bottom and left.
      const CellOverrides& o = c.overridden;
      const std::uint32_t flags = c.overrides;
      if (flags & 0x01) Int(tags, 170, o.alignment);
      if (flags & 0x02) Flag(tags, 283, o.fillNone);
      if (flags & 0x04) Int(tags, 63, o.background.index);
      if (flags & 0x08) Int(tags, 64, o.content.index);
      if (flags & 0x20) tags.emplace_back(140, o.textHeight);
      constexpr std::array<int, 4> kColour{69, 65, 66, 68}, kWeight{279, 275, 276, 278}, kShown{289, 285, 286, 288};
      for (std::size_t edge = 0; edge < 4; ++edge) {
        if (flags & (0x40u << edge)) Int(tags, kColour[edge], o.edgeColours[edge].index);
        if (flags & (0x400u << edge)) Int(tags, kWeight[edge], o.edgeWeights[edge]);
        if (flags & (0x4000u << edge)) Int(tags, kShown[edge], o.edgeVisibility[edge]);
      }
    }
    tags.emplace_back(145, c.rotation);
    // A text past 250 bytes goes in pieces of code 2 before its last of code 1.
    std::string_view rest = c.text.value;
    while (rest.size() > 250) {
      std::size_t cut = 250;
      while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;  // between characters
      tags.emplace_back(2, std::string(rest.substr(0, cut)));
      rest.remove_prefix(cut);
    }
    tags.emplace_back(1, std::string(rest));
    if (const std::string style = styleName(c.textStyle); !style.empty()) tags.emplace_back(7, style);
  }
  return tags;
}

kit::TagList LightTags(const LightFields& f) {
  kit::TagList tags;
  tags.emplace_back(100, "AcDbLight");
  Int(tags, 90, f.classVersion);
  tags.emplace_back(1, f.name.value);
  Int(tags, 70, f.type), Int(tags, 290, f.on ? 1 : 0);
  // Before 2004 the index alone; from then on the colour word, which holds the index or a true colour.
  std::int16_t index = f.colour.index;
  const std::uint32_t kind = f.colour.word >> 24;
  if (kind == 0xC3) index = static_cast<std::int16_t>(f.colour.word & 0xFF);
  if (kind == 0xC0) index = 256;
  if (kind == 0xC1) index = 0;
  Int(tags, 63, index);
  if (kind == 0xC2) Int(tags, 421, f.colour.word & 0xFFFFFF);
  Int(tags, 291, f.plotGlyph ? 1 : 0);
  tags.emplace_back(40, f.intensity);
  Point(tags, 10, f.position), Point(tags, 11, f.target);
  Int(tags, 72, f.attenuation), Int(tags, 292, f.useLimits ? 1 : 0);
  tags.emplace_back(41, f.limitStart), tags.emplace_back(42, f.limitEnd);
  tags.emplace_back(50, f.hotspot * kToDegrees), tags.emplace_back(51, f.falloff * kToDegrees);
  Int(tags, 293, f.castsShadows ? 1 : 0), Int(tags, 73, f.shadowType), Int(tags, 91, f.shadowMapSize);
  Int(tags, 280, f.shadowSoftness);
  return tags;
}

}  // namespace mbx::kit::dwg
