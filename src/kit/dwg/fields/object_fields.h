#pragma once

// The own fields of the records and objects that every new drawing holds beyond layers, styles and blocks:
// viewports, dimension styles, layouts, multiline styles and the plot style dictionary.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

struct VportFields : RecordFields {
  /// The ambient light of a record that a new drawing holds: an index colour, where a 2007 file gives the view of an
  /// older drawing the dark grey. Both light alike.
  static inline const Colour kNewRecordAmbient{250, 0, {}, {}};

  double viewHeight = 1, aspectRatio = 1;
  Point2 viewCenter;
  Point3 viewTarget, viewDirection{0, 0, 1};
  double twist = 0, lensLength = 50, frontClip = 0, backClip = 0;
  std::uint8_t viewMode = 0, renderMode = 0;
  ViewLighting lighting{.ambient = kNewRecordAmbient};
  Point2 lowerLeft, upperRight{1, 1};
  bool ucsFollow = false;
  std::uint16_t circleZoom = 1000;
  bool fastZoom = true;
  std::uint8_t ucsIcon = 3;
  bool gridOn = false;
  Point2 gridSpacing{10, 10};
  bool snapOn = false, snapStyle = false;
  std::uint16_t snapIsoPair = 0;
  double snapRotation = 0;
  Point2 snapBase, snapSpacing{10, 10};
  bool unknown = false, ucsPerViewport = true;
  Point3 ucsOrigin, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
  double ucsElevation = 0;
  std::uint16_t ucsOrthographic = 0, gridFlags = 0, gridMajor = 5;
  std::uint64_t background = 0, visualStyle = 0, sun = 0, namedUcs = 0, baseUcs = 0;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.BD(viewHeight), a.BD(aspectRatio), a.TwoRD(viewCenter), a.ThreeBD(viewTarget), a.ThreeBD(viewDirection);
    a.BD(twist), a.BD(lensLength), a.BD(frontClip), a.BD(backClip);
    for (int bit = 3; bit >= 0; --bit) {
      bool set = (viewMode >> bit) & 1;
      a.B(set);
      if (a.Reading()) viewMode = static_cast<std::uint8_t>((viewMode & ~(1 << bit)) | (set ? 1 << bit : 0));
    }
    if (AtLeast(a.V(), Version::R2000)) a.RC(renderMode);
    if (AtLeast(a.V(), Version::R2007)) {
      lighting.Fields(a);
    }
    a.TwoRD(lowerLeft), a.TwoRD(upperRight), a.B(ucsFollow), a.BS(circleZoom), a.B(fastZoom), a.BB(ucsIcon);
    a.B(gridOn), a.TwoRD(gridSpacing), a.B(snapOn), a.B(snapStyle), a.BS(snapIsoPair), a.BD(snapRotation);
    a.TwoRD(snapBase), a.TwoRD(snapSpacing);
    if (AtLeast(a.V(), Version::R2000)) {
      a.B(unknown), a.B(ucsPerViewport), a.ThreeBD(ucsOrigin), a.ThreeBD(ucsXAxis), a.ThreeBD(ucsYAxis);
      a.BD(ucsElevation), a.BS(ucsOrthographic);
    }
    if (AtLeast(a.V(), Version::R2007)) a.BS(gridFlags), a.BS(gridMajor);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) {
      a.H(background, RefCode::SoftPointer), a.H(visualStyle, RefCode::HardPointer), a.H(sun, RefCode::HardOwner);
    }
    if (AtLeast(a.V(), Version::R2000)) a.H(namedUcs, RefCode::HardPointer), a.H(baseUcs, RefCode::HardPointer);
  }
  /// What of the view a save in `t.to` has no place for, read in `t.from`, for a warning: 2007's lighting, background
  /// and grid display, and a visual style that shows more than a wireframe, into older versions; its render mode and
  /// a coordinate system of its own into R14. What 2007 gives the view of an older drawing is no loss.
  std::vector<std::string> Lacks(const KindTranslation& t) const {
    std::vector<std::string> lacks;
    const VportFields plain;
    if (AtLeast(t.from, Version::R2007) && !AtLeast(t.to, Version::R2007)) {
      ViewLighting asOlder = lighting;
      if (asOlder.ambient == kNewRecordAmbient) asOlder.ambient = ViewLighting{}.ambient;
      if (!asOlder.IsDefault()) lacks.push_back("its lighting");
      if (background != 0) lacks.push_back("its background");
      if (gridFlags != 3 || gridMajor != plain.gridMajor) {
        lacks.push_back(fmt::format("its grid display (flags {}, a major line every {})", gridFlags, gridMajor));
      }
      if (std::string style = LostVisualStyle(t, visualStyle); !style.empty()) lacks.push_back(std::move(style));
    }
    if (AtLeast(t.from, Version::R2000) && !AtLeast(t.to, Version::R2000)) {
      if (renderMode != 0) lacks.push_back(fmt::format("its render mode ({})", renderMode));
      if (!ucsPerViewport || !(ucsOrigin == plain.ucsOrigin) || !(ucsXAxis == plain.ucsXAxis) ||
          !(ucsYAxis == plain.ucsYAxis) || ucsElevation != 0 || ucsOrthographic != 0) {
        lacks.push_back("its coordinate system");
      }
    }
    return lacks;
  }
};

/// A dimension style: its many variables in file order, with the defaults of a metric drawing.
struct DimStyleFields : RecordFields {
  std::array<bool, 20> flags{};  // the on-off variables, see Fields for their order
  std::uint8_t altDecimals = 2, zeros = 8, tolJust = 1, just = 0, fit = 3, tolZeros = 0, altZeros = 0, altTolZeros = 0;
  std::uint8_t textAbove = 1;
  std::uint16_t unit = 2, angularUnit = 0, decimals = 2, tolDecimals = 2, altUnit = 2, altTolDecimals = 2;
  double scale = 1, arrowSize = 2.5, extOffset = 0.625, lineIncrement = 3.75, extExtension = 1.25, round = 0;
  double lineExtension = 0, tolPlus = 0, tolMinus = 0, fixedLength = 1, jogAngle = 0.7853981633974483;
  std::uint16_t textFill = 0;
  Colour textFillColour{0, 0, {}, {}};
  std::uint16_t textAboveS = 1, zerosS = 8, angularZeros = 0, arcSymbol = 0;
  double textHeight = 2.5, centre = 2.5, tickSize = 0, altFactor = 25.4, linearFactor = 1, textVertical = 0;
  double tolFactor = 1, gap = 0.625, altRound = 0;
  std::string post, altPost, block, block1, block2;
  std::uint16_t altDecimalsS = 2;
  Colour lineColour{0, 0, {}, {}}, extColour{0, 0, {}, {}}, textColour{0, 0, {}, {}};
  std::uint16_t angularDecimals = 0, fraction = 0, linearUnit = 2, decimalSeparator = ',', textMove = 0;
  std::uint16_t justS = 0, tolJustS = 0, tolZerosS = 0, altZerosS = 0, altTolZerosS = 0, attachFit = 3;
  std::int16_t lineWeight = -2, extLineWeight = -2;
  bool fixedLengthOn = false, unknown = false;
  std::uint64_t textStyle = 0, leaderBlock = 0, arrowBlock = 0, arrowBlock1 = 0, arrowBlock2 = 0;
  std::uint64_t lineType = 0, extLineType1 = 0, extLineType2 = 0;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    const bool r14 = !AtLeast(a.V(), Version::R2000);
    const bool r2000 = !r14;
    const bool r2007 = AtLeast(a.V(), Version::R2007);
    // flags: 0 TOL, 1 LIM, 2 TIH, 3 TOH, 4 SE1, 5 SE2, 6 ALT, 7 TOFL, 8 SAH, 9 TIX, 10 SOXD, 11 SD1, 12 SD2, 13 UPT
    if (r14) {
      for (int i = 0; i <= 10; ++i) a.B(flags[i]);
      a.RC(altDecimals), a.RC(zeros), a.B(flags[11]), a.B(flags[12]), a.RC(tolJust), a.RC(just), a.RC(fit);
      a.B(flags[13]), a.RC(tolZeros), a.RC(altZeros), a.RC(altTolZeros), a.RC(textAbove), a.BS(unit);
      a.BS(angularUnit), a.BS(decimals), a.BS(tolDecimals), a.BS(altUnit), a.BS(altTolDecimals);
    }
    if (r2000) a.T(post), a.T(altPost);
    a.BD(scale), a.BD(arrowSize), a.BD(extOffset), a.BD(lineIncrement), a.BD(extExtension), a.BD(round);
    a.BD(lineExtension), a.BD(tolPlus), a.BD(tolMinus);
    if (r2007) a.BD(fixedLength), a.BD(jogAngle), a.BS(textFill), a.CMC(textFillColour);
    if (r2000) {
      for (int i = 0; i <= 5; ++i) a.B(flags[i]);
      a.BS(textAboveS), a.BS(zerosS), a.BS(angularZeros);
    }
    if (r2007) a.BS(arcSymbol);
    a.BD(textHeight), a.BD(centre), a.BD(tickSize), a.BD(altFactor), a.BD(linearFactor), a.BD(textVertical);
    a.BD(tolFactor), a.BD(gap);
    if (r14) {
      a.T(post), a.T(altPost), a.T(block), a.T(block1), a.T(block2);
    } else {
      a.BD(altRound), a.B(flags[6]), a.BS(altDecimalsS), a.B(flags[7]), a.B(flags[8]);
      a.B(flags[9]), a.B(flags[10]);
    }
    a.CMC(lineColour), a.CMC(extColour), a.CMC(textColour);
    if (r2000) {
      a.BS(angularDecimals), a.BS(decimals), a.BS(tolDecimals), a.BS(altUnit), a.BS(altTolDecimals);
      a.BS(angularUnit), a.BS(fraction), a.BS(linearUnit), a.BS(decimalSeparator), a.BS(textMove), a.BS(justS);
      a.B(flags[11]), a.B(flags[12]), a.BS(tolJustS), a.BS(tolZerosS), a.BS(altZerosS), a.BS(altTolZerosS);
      a.B(flags[13]), a.BS(attachFit);
    }
    if (r2007) a.B(fixedLengthOn);
    if (r2000) a.BS(lineWeight), a.BS(extLineWeight);
    a.B(unknown);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
    a.H(textStyle, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2000)) {
      a.H(leaderBlock, RefCode::HardPointer), a.H(arrowBlock, RefCode::HardPointer);
      a.H(arrowBlock1, RefCode::HardPointer), a.H(arrowBlock2, RefCode::HardPointer);
    }
    if (AtLeast(a.V(), Version::R2007)) {
      a.H(lineType, RefCode::HardPointer), a.H(extLineType1, RefCode::HardPointer);
      a.H(extLineType2, RefCode::HardPointer);
    }
  }
};

struct PlotSettingsFields {
  std::string pageSetup, printer = "none_device";
  std::uint16_t plotFlags = 688;
  double margins[4] = {0, 0, 0, 0};
  double paperWidth = 297, paperHeight = 210;
  std::string paperSize = "ISO_A4_(297.00_x_210.00_MM)";
  Point2 plotOrigin;
  std::uint16_t paperUnits = 1, rotation = 0, plotType = 5;
  Point2 windowMin, windowMax;
  std::string plotView;
  double realUnits = 1, drawingUnits = 1;
  std::string styleSheet;
  std::uint16_t scaleType = 16;
  double scaleFactor = 1;
  Point2 imageOrigin;
  std::uint16_t shadeMode = 0, shadeLevel = 2, shadeDpi = 300;
  std::uint64_t plotViewHandle = 0;

  template <class A>
  void Fields(A& a) {
    a.T(pageSetup), a.T(printer), a.BS(plotFlags);
    for (double& m : margins) a.BD(m);
    a.BD(paperWidth), a.BD(paperHeight), a.T(paperSize), a.TwoBD(plotOrigin), a.BS(paperUnits), a.BS(rotation);
    a.BS(plotType), a.TwoBD(windowMin), a.TwoBD(windowMax);
    if (!AtLeast(a.V(), Version::R2004)) a.T(plotView);
    a.BD(realUnits), a.BD(drawingUnits), a.T(styleSheet), a.BS(scaleType), a.BD(scaleFactor), a.TwoBD(imageOrigin);
    if (AtLeast(a.V(), Version::R2004)) a.BS(shadeMode), a.BS(shadeLevel), a.BS(shadeDpi);
  }
};

struct LayoutFields : PlotSettingsFields {
  std::string name = "Layout1";
  std::uint16_t tabOrder = 1, flags = 0;
  Point3 ucsOrigin;
  Point2 limitsMin, limitsMax{420, 297};
  Point3 insertionBase, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
  double elevation = 0;
  std::uint16_t orthoView = 0;
  Point3 extentsMin{1e20, 1e20, 1e20}, extentsMax{-1e20, -1e20, -1e20};
  std::vector<std::uint64_t> viewports;
  std::uint64_t visualStyle = 0, blockRecord = 0, lastViewport = 0, baseUcs = 0, namedUcs = 0;

  template <class A>
  void Fields(A& a) {
    PlotSettingsFields::Fields(a);
    a.T(name), a.BS(tabOrder), a.BS(flags), a.ThreeBD(ucsOrigin), a.TwoRD(limitsMin), a.TwoRD(limitsMax);
    a.ThreeBD(insertionBase), a.ThreeBD(ucsXAxis), a.ThreeBD(ucsYAxis), a.BD(elevation), a.BS(orthoView);
    a.ThreeBD(extentsMin), a.ThreeBD(extentsMax);
    if (AtLeast(a.V(), Version::R2004)) {
      std::uint32_t count = static_cast<std::uint32_t>(viewports.size());
      a.Count(count, 0);
      if (a.Reading()) viewports.assign(count, 0);
    }
  }
  template <class A>
  void Handles(A& a) {
    if (AtLeast(a.V(), Version::R2004)) a.H(plotViewHandle, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) a.H(visualStyle, RefCode::SoftPointer);  // as real files hold it
    a.H(blockRecord, RefCode::SoftPointer), a.H(lastViewport, RefCode::SoftPointer);
    a.H(baseUcs, RefCode::HardPointer), a.H(namedUcs, RefCode::HardPointer);
    if (!AtLeast(a.V(), Version::R2004)) return;  // before 2004 a layout does not list its viewports
    a.HandleCount(static_cast<std::uint32_t>(viewports.size()));
    for (std::uint64_t& h : viewports) a.H(h, RefCode::SoftPointer);
  }
  /// Layouts name a visual style only from 2007 on: one that shows more than a wireframe goes unnamed in an older
  /// version, and the save says so.
  void Translate(const KindTranslation& t) {
    if (std::string style = LostVisualStyle(t, visualStyle); !style.empty()) SayWrittenWithout(t, "layout", {style});
  }
};

struct MLineStyleFields {
  struct Element {
    double offset = 0;
    Colour colour;
    std::int16_t linetypeIndex = 0;
  };
  std::string name = "Standard", description;
  std::uint16_t flags = 0;
  Colour fill;
  double startAngle = 1.5707963267948966, endAngle = 1.5707963267948966;
  std::vector<Element> elements;

  template <class A>
  void Fields(A& a) {
    a.T(name), a.T(description), a.BS(flags), a.CMC(fill), a.BD(startAngle), a.BD(endAngle);
    std::uint8_t count = static_cast<std::uint8_t>(elements.size());
    a.RC(count);
    if (a.Reading()) elements.resize(count);
    for (Element& e : elements) a.BD(e.offset), a.CMC(e.colour), a.BS(e.linetypeIndex);
  }
};

/// A material, from 2004 on. Each channel has a colour (how it is given, and its weight) and a map; a map blends a
/// source into the channel, projected and tiled by a matrix. A map whose source is an image file names it (from 2007
/// on with the other texts); one that takes the scene names none. Another source (a procedural texture, which no
/// drawing here holds) is not read: its material does not read as its kind, and refuses a change of version by name.
struct MaterialFields {
  struct Channel {
    std::uint8_t method = 0;  ///< 0 the object's own colour, 1 the value below
    double factor = 1;
    std::uint32_t value = 0;
    template <class A>
    void Fields(A& a) {
      a.RC(method), a.BD(factor);
      if (method == 1) a.BL(value);
    }
    friend bool operator==(const Channel&, const Channel&) = default;
  };
  struct Map {
    static constexpr std::uint8_t kScene = 0, kImageFile = 1;  ///< the sources read
    double blend = 1;
    std::uint8_t projection = 2, tiling = 1, autoTransform = 1;
    std::array<double, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint8_t source = kImageFile;
    StoredText fileName;  ///< the image's, held only where the source is one
    template <class A>
    void Fields(A& a) {
      a.BD(blend), a.RC(projection), a.RC(tiling), a.RC(autoTransform);
      for (double& m : matrix) a.BD(m);
      a.RC(source);
      if (source == kImageFile) a.T(fileName);
      if (source > kImageFile) throw FormatError(fmt::format("a material map of source {}, which is not read", source));
    }
    friend bool operator==(const Map&, const Map&) = default;
  };
  StoredText name, description;
  Channel ambient, diffuse;
  Map diffuseMap;
  Channel specular;
  Map specularMap;
  double gloss = 0.5;
  Map reflectionMap;
  double opacity = 1;
  Map opacityMap, bumpMap;
  double refractionIndex = 1;
  Map refractionMap{.source = Map::kScene};
  /// From 2007. A 2007 drawing's DXF gives the first three as translucence, self-illumination and reflectivity, and
  /// `illumination` as its channel flags.
  double colourBleed = 0, indirectBump = 0, reflectance = 0, transmittance = 0;
  std::uint32_t illumination = 63, unknown = 0;

  template <class A>
  void Fields(A& a) {
    a.T(name), a.T(description);
    ambient.Fields(a), diffuse.Fields(a), diffuseMap.Fields(a);
    specular.Fields(a), specularMap.Fields(a);
    a.BD(gloss), reflectionMap.Fields(a);
    a.BD(opacity), opacityMap.Fields(a), bumpMap.Fields(a);
    a.BD(refractionIndex), refractionMap.Fields(a);
    if (AtLeast(a.V(), Version::R2007)) {
      a.BD(colourBleed), a.BD(indirectBump), a.BD(reflectance), a.BD(transmittance), a.BL(illumination);
      a.BL(unknown);
    }
  }
  /// The fields that 2007 adds hold, for a material read from 2004, the values above, which a 2007 file holds for
  /// one read from 2004. A material of other values is written into an older version without them, as that version
  /// has no place for them, and the save says so; where it cannot say, the save is refused rather than lose them.
  void Translate(const KindTranslation& t) {
    if (!AtLeast(t.from, Version::R2007) || AtLeast(t.to, Version::R2007)) return;
    const MaterialFields plain;
    if (colourBleed != plain.colourBleed || indirectBump != plain.indirectBump || reflectance != plain.reflectance ||
        transmittance != plain.transmittance || illumination != plain.illumination || unknown != plain.unknown) {
      const std::string what = fmt::format(
          "the lighting values that came with DWG 2007 (colour bleed, indirect bump, reflectance, transmittance and "
          "illumination model; the first, {:X} \"{}\")",
          t.handle, name.value);
      if (!t.without) {
        throw std::runtime_error(
            fmt::format("the material {:X} (\"{}\") holds lighting values that a DWG {} drawing "
                        "cannot hold",
                        t.handle, name.value, VersionName(t.to)));
      }
      t.without(what);
    }
  }
  friend bool operator==(const MaterialFields&, const MaterialFields&) = default;
};

/// A dictionary with a default entry, as the plot style names are kept.
struct DictionaryWithDefaultFields : DictionaryFields {
  std::uint64_t defaultEntry = 0;
  template <class A>
  void Handles(A& a) {
    DictionaryFields::Handles(a);
    a.H(defaultEntry, RefCode::HardPointer);
  }
};

}  // namespace mbx::kit::dwg
