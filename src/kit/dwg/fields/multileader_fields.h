#pragma once

// The own fields of a multileader, and of the annotative context that a leader keeps for each scale it is shown at.
// A multileader holds its geometry in a context of its own (its leaders, their lines and the text or block they lead
// to), then the properties it overrides from its style. The model holds neither, so a save in another version
// carries them through these lists, which are checked against every such object of the real drawings.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

/// A reference of a carried object to an object that the save does not write names none.
inline void KeepWrittenLink(std::uint64_t& handle, const KindTranslation& t) {
  if (handle != 0 && !t.written(handle)) handle = 0;
}

/// A stretch of a leader line or root that is left undrawn where it crosses other geometry.
struct LeaderBreak {
  Point3 start, end;
  template <class A>
  void Fields(A& a) {
    a.ThreeBD(start), a.ThreeBD(end);
  }
};

template <class A, class T>
void CountedItems(A& a, std::vector<T>& items, std::uint64_t minimumBits) {
  std::uint32_t n = static_cast<std::uint32_t>(items.size());
  a.Count(n, minimumBits);
  if (a.Reading()) items.resize(n);
  for (T& item : items) item.Fields(a);
}

/// One line of a multileader: its points from the arrow on, and the stretches of its segments left undrawn.
struct MLeaderLine {
  struct SegmentBreaks {
    std::uint32_t segment = 0;
    std::vector<LeaderBreak> breaks;
    template <class A>
    void Fields(A& a) {
      a.BL(segment);
      CountedItems(a, breaks, 12);
    }
  };
  std::vector<Point3> points;
  std::vector<SegmentBreaks> segmentBreaks;
  std::uint32_t index = 0;

  template <class A>
  void Fields(A& a) {
    std::uint32_t n = static_cast<std::uint32_t>(points.size());
    a.Count(n, 6);
    if (a.Reading()) points.resize(n);
    for (Point3& p : points) a.ThreeBD(p);
    CountedItems(a, segmentBreaks, 4);
    a.BL(index);
  }
};

/// Where a group of a multileader's lines meets its content: the landing, with the lines that end there.
struct MLeaderRoot {
  bool contentValid = true, unknown = true;
  Point3 connection, direction{1, 0, 0};
  std::vector<LeaderBreak> breaks;
  std::uint32_t index = 0;
  double landingDistance = 0;
  std::vector<MLeaderLine> lines;

  template <class A>
  void Fields(A& a) {
    a.B(contentValid), a.B(unknown), a.ThreeBD(connection), a.ThreeBD(direction);
    CountedItems(a, breaks, 12);
    a.BL(index), a.BD(landingDistance);
    CountedItems(a, lines, 6);
  }
};

/// The text a multileader leads to, placed as a paragraph text is.
struct MLeaderText {
  StoredText text;
  Point3 normal{0, 0, 1};
  std::uint64_t style = 0;
  Point3 location, direction{1, 0, 0};
  double rotation = 0, width = 0, height = 0, lineSpacingFactor = 1;
  std::uint16_t lineSpacingStyle = 1;
  StyleColour colour;
  std::uint16_t alignment = 1, flowDirection = 1;
  StyleColour backgroundColour;
  double backgroundScale = 0;
  std::uint32_t backgroundTransparency = 0;
  bool backgroundFill = false, backgroundMask = false;
  std::uint16_t columnType = 0;
  bool autoHeight = false;
  double columnWidth = 0, columnGutter = 0;
  bool columnFlowReversed = false;
  std::vector<double> columnSizes;
  bool wordBreak = false, unknown = false;

  template <class A>
  void Fields(A& a) {
    a.T(text), a.ThreeBD(normal), a.H(style, RefCode::HardPointer), a.ThreeBD(location), a.ThreeBD(direction);
    a.BD(rotation), a.BD(width), a.BD(height), a.BD(lineSpacingFactor), a.BS(lineSpacingStyle), colour.Fields(a);
    a.BS(alignment), a.BS(flowDirection), backgroundColour.Fields(a), a.BD(backgroundScale);
    a.BL(backgroundTransparency), a.B(backgroundFill), a.B(backgroundMask), a.BS(columnType), a.B(autoHeight);
    a.BD(columnWidth), a.BD(columnGutter), a.B(columnFlowReversed);
    std::uint32_t n = static_cast<std::uint32_t>(columnSizes.size());
    a.Count(n, 2);
    if (a.Reading()) columnSizes.resize(n);
    for (double& size : columnSizes) a.BD(size);
    a.B(wordBreak), a.B(unknown);
  }
};

/// The block a multileader leads to, placed by its own transformation.
struct MLeaderBlock {
  std::uint64_t block = 0;
  Point3 normal{0, 0, 1}, location, scale{1, 1, 1};
  double rotation = 0;
  StyleColour colour;
  std::array<double, 16> transform{};

  template <class A>
  void Fields(A& a) {
    a.H(block, RefCode::HardPointer), a.ThreeBD(normal), a.ThreeBD(location), a.ThreeBD(scale), a.BD(rotation);
    colour.Fields(a);
    for (double& m : transform) a.BD(m);
  }
};

/// A multileader's geometry at one scale: its leaders and its content, in the plane it is drawn in.
struct MLeaderContext {
  std::vector<MLeaderRoot> roots;
  double scale = 1;
  Point3 contentBase;
  double textHeight = 0.18, arrowSize = 0.18, landingGap = 0.09;
  std::uint16_t leftAttachment = 1, rightAttachment = 1, textAlignment = 0, attachment = 0;
  bool hasText = false, hasBlock = false;
  MLeaderText text;
  MLeaderBlock block;
  Point3 base, baseDirection{1, 0, 0}, baseVertical{0, 1, 0};
  bool normalReversed = false;

  template <class A>
  void Fields(A& a) {
    CountedItems(a, roots, 22);
    a.BD(scale), a.ThreeBD(contentBase), a.BD(textHeight), a.BD(arrowSize), a.BD(landingGap);
    a.BS(leftAttachment), a.BS(rightAttachment), a.BS(textAlignment), a.BS(attachment), a.B(hasText);
    if (hasText) {
      text.Fields(a);
    } else {
      a.B(hasBlock);
      if (hasBlock) block.Fields(a);
    }
    a.ThreeBD(base), a.ThreeBD(baseDirection), a.ThreeBD(baseVertical), a.B(normalReversed);
  }
  void Translate(const KindTranslation& t) {
    MoveColours({&text.colour, &text.backgroundColour, &block.colour}, t, "multileader");
    KeepWrittenLink(text.style, t), KeepWrittenLink(block.block, t);
  }
};

/// A multileader ("MULTILEADER", a class of its own): its context, then what it overrides of its style.
struct MultiLeaderFields {
  struct Arrow {
    bool isDefault = true;
    std::uint64_t block = 0;
    template <class A>
    void Fields(A& a) {
      a.B(isDefault), a.H(block, RefCode::HardPointer);
    }
  };
  struct BlockLabel {
    std::uint64_t attributeDefinition = 0;
    StoredText text;
    std::uint16_t uiIndex = 0;
    double width = 0;
    template <class A>
    void Fields(A& a) {
      a.H(attributeDefinition, RefCode::SoftPointer), a.T(text), a.BS(uiIndex), a.BD(width);
    }
  };

  MLeaderContext context;
  std::uint64_t style = 0;
  std::uint32_t overrides = 0;  ///< which properties differ from the style's, a bit each
  std::uint16_t leaderType = 1;
  StyleColour leaderColour;
  std::uint64_t leaderLinetype = 0;
  std::int32_t leaderLineWeight = -2;
  bool landing = true, dogleg = true;
  double landingDistance = 0.36;
  std::uint64_t arrowBlock = 0;
  double arrowSize = 0.18;
  std::uint16_t contentType = 2;
  std::uint64_t textStyle = 0;
  std::uint16_t textLeftAttachment = 1, textRightAttachment = 1, textAngle = 1, textAlignment = 0;
  StyleColour textColour;
  bool textFrame = false;
  std::uint64_t block = 0;
  StyleColour blockColour;
  Point3 blockScale{1, 1, 1};
  double blockRotation = 0;
  std::uint16_t blockConnection = 0;
  bool annotative = false;
  std::vector<Arrow> arrows;
  std::vector<BlockLabel> labels;
  bool textDirectionNegative = false;
  std::uint16_t ipeAlignment = 0, justification = 0;
  double scale = 1;

  template <class A>
  void Fields(A& a) {
    context.Fields(a);
    a.H(style, RefCode::HardPointer), a.BL(overrides), a.BS(leaderType), leaderColour.Fields(a);
    a.H(leaderLinetype, RefCode::HardPointer), a.BL(leaderLineWeight), a.B(landing), a.B(dogleg);
    a.BD(landingDistance), a.H(arrowBlock, RefCode::HardPointer), a.BD(arrowSize), a.BS(contentType);
    a.H(textStyle, RefCode::HardPointer), a.BS(textLeftAttachment), a.BS(textRightAttachment), a.BS(textAngle);
    a.BS(textAlignment), textColour.Fields(a), a.B(textFrame), a.H(block, RefCode::HardPointer);
    blockColour.Fields(a), a.ThreeBD(blockScale), a.BD(blockRotation), a.BS(blockConnection), a.B(annotative);
    CountedItems(a, arrows, 1);
    CountedItems(a, labels, 4);
    a.B(textDirectionNegative), a.BS(ipeAlignment), a.BS(justification), a.BD(scale);
  }

  /// Into another version the colours take its form, and links to objects not written name none, but the style,
  /// without which no reader can draw the multileader: a save that does not write it refuses.
  void Translate(const KindTranslation& t) {
    context.Translate(t);
    MoveColours({&leaderColour, &textColour, &blockColour}, t, "multileader");
    if (style != 0 && !t.written(style)) {
      throw std::runtime_error(
          fmt::format("the multileader {:X} names the multileader style {:X}, which is not written", t.handle, style));
    }
    for (std::uint64_t* link : {&leaderLinetype, &arrowBlock, &textStyle, &block}) KeepWrittenLink(*link, t);
    for (Arrow& arrow : arrows) KeepWrittenLink(arrow.block, t);
    for (BlockLabel& label : labels) KeepWrittenLink(label.attributeDefinition, t);
  }
};

/// What a leader keeps for one annotation scale: the scale, and its points and offsets drawn at that scale.
struct LeaderContextFields {
  std::uint16_t classVersion = 3;
  bool isDefault = false;
  std::uint64_t scale = 0;
  std::vector<Point3> points;
  Point3 xDirection{1, 0, 0};
  bool hookOnXDirection = false;
  Point3 blockOffset, annotationOffset;

  template <class A>
  void Fields(A& a) {
    a.BS(classVersion), a.B(isDefault), a.H(scale, RefCode::HardPointer);
    std::uint32_t n = static_cast<std::uint32_t>(points.size());
    a.Count(n, 6);
    if (a.Reading()) points.resize(n);
    for (Point3& p : points) a.ThreeBD(p);
    a.ThreeBD(xDirection), a.B(hookOnXDirection), a.ThreeBD(blockOffset), a.ThreeBD(annotationOffset);
  }
  /// A context whose scale is not written holds nothing a reader could show: the save refuses rather than write it.
  void Translate(const KindTranslation& t) {
    if (scale != 0 && !t.written(scale)) {
      throw std::runtime_error(
          fmt::format("the leader context {:X} names the scale {:X}, which is not written", t.handle, scale));
    }
  }
};

}  // namespace mbx::kit::dwg
