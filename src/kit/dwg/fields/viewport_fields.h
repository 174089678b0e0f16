#pragma once

// The own fields of a paper-space viewport, and of the sun that a view or viewport may have. A viewport holds the
// window it cuts into paper space and, from 2000 on, the view of model space it shows, its snap and grid, its user
// coordinate system, the layers frozen in it and its clipping boundary. Before 2000 the entity holds only its window;
// the view lies in its extended data.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/field_archive.h"
#include "kit/dwg/objects/writer.h"

namespace mbx::kit::dwg {

struct ViewportFields {
  Point3 center;
  double width = 0, height = 0;
  Point3 viewTarget, viewDirection{0, 0, 1};
  double twist = 0, viewHeight = 0, lensLength = 50, frontClip = 0, backClip = 0, snapAngle = 0;
  Point2 viewCenter, snapBase, snapSpacing, gridSpacing;
  std::uint16_t circleZoom = 1000, gridMajor = 5;
  std::uint32_t statusFlags = 0;
  StoredText styleSheet;
  std::uint8_t renderMode = 0;
  bool ucsAtOrigin = true, ucsPerViewport = true;
  Point3 ucsOrigin, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
  double ucsElevation = 0;
  std::uint16_t ucsOrthographic = 0, shadePlotMode = 0;
  ViewLighting lighting;
  std::vector<std::uint64_t> frozenLayers;
  std::uint64_t entityHeader = 0, clipBoundary = 0, namedUcs = 0, baseUcs = 0;
  std::uint64_t background = 0, visualStyle = 0, shadePlot = 0, sun = 0;

  template <class A>
  void Fields(A& a) {
    a.ThreeBD(center), a.BD(width), a.BD(height);
    if (!AtLeast(a.V(), Version::R2000)) return;
    a.ThreeBD(viewTarget), a.ThreeBD(viewDirection), a.BD(twist), a.BD(viewHeight), a.BD(lensLength);
    a.BD(frontClip), a.BD(backClip), a.BD(snapAngle), a.TwoRD(viewCenter), a.TwoRD(snapBase), a.TwoRD(snapSpacing);
    a.TwoRD(gridSpacing), a.BS(circleZoom);
    if (AtLeast(a.V(), Version::R2007)) a.BS(gridMajor);
    std::uint32_t frozen = static_cast<std::uint32_t>(frozenLayers.size());
    a.Count(frozen, 0);
    if (a.Reading()) frozenLayers.assign(frozen, 0);
    a.BL(statusFlags), a.T(styleSheet), a.RC(renderMode), a.B(ucsAtOrigin), a.B(ucsPerViewport);
    a.ThreeBD(ucsOrigin), a.ThreeBD(ucsXAxis), a.ThreeBD(ucsYAxis), a.BD(ucsElevation), a.BS(ucsOrthographic);
    if (AtLeast(a.V(), Version::R2004)) a.BS(shadePlotMode);
    if (AtLeast(a.V(), Version::R2007)) lighting.Fields(a);
  }
  template <class A>
  void Handles(A& a) {
    if (!AtLeast(a.V(), Version::R2000)) {
      a.H(entityHeader, RefCode::HardPointer);
      return;
    }
    a.HandleCount(static_cast<std::uint32_t>(frozenLayers.size()));
    const RefCode frozen = AtLeast(a.V(), Version::R2004) ? RefCode::SoftPointer : RefCode::HardPointer;
    for (std::uint64_t& layer : frozenLayers) a.H(layer, frozen);
    a.H(clipBoundary, RefCode::HardPointer);
    if (!AtLeast(a.V(), Version::R2004)) a.H(entityHeader, RefCode::HardPointer);
    a.H(namedUcs, RefCode::HardPointer), a.H(baseUcs, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) {
      a.H(background, RefCode::SoftPointer), a.H(visualStyle, RefCode::HardPointer);
      a.H(shadePlot, RefCode::SoftPointer), a.H(sun, RefCode::HardOwner);
    }
  }
  /// Links to what the save leaves out are dropped; the model writes no viewport entity headers (their table stays
  /// empty, as from 2004 on). A viewport read before 2007 takes the lighting that a 2007 file gives one, and one read
  /// from 2007 goes into an older version only with that lighting and no background or shade plot, which the older
  /// version has no place for; otherwise it is left out with the reason. Across R14 and 2000 the view moves between
  /// the fields and the extended data of `frame`, where R14 keeps it (see viewport_fields.cpp).
  void Translate(const KindTranslation& t, ObjectFrame& frame);

 private:
  void TakeViewFrom(ObjectFrame& frame, const KindTranslation& t);
  void CheckWhatR14Holds(const KindTranslation& t, std::vector<std::string>& lacks) const;
  void GiveViewTo(ObjectFrame& frame, const KindTranslation& t) const;
};

/// A named view: what it looks at and from where, its clipping, and from 2000 on the coordinate system it keeps.
struct ViewFields : RecordFields {
  double height = 1, width = 1;
  Point2 center;
  Point3 target, direction{0, 0, 1};
  double twist = 0, lensLength = 50, frontClip = 0, backClip = 0;
  std::uint8_t viewMode = 0, renderMode = 0;
  ViewLighting lighting;
  bool paperSpace = false, hasUcs = false;
  Point3 ucsOrigin, ucsXAxis{1, 0, 0}, ucsYAxis{0, 1, 0};
  double ucsElevation = 0;
  std::uint16_t ucsOrthographic = 0;
  bool cameraPlottable = false;
  std::uint64_t background = 0, visualStyle = 0, sun = 0, baseUcs = 0, namedUcs = 0, liveSection = 0;

  template <class A>
  void Fields(A& a) {
    RecordFields::Fields(a);
    a.BD(height), a.BD(width), a.TwoRD(center), a.ThreeBD(target), a.ThreeBD(direction), a.BD(twist);
    a.BD(lensLength), a.BD(frontClip), a.BD(backClip);
    for (int bit = 0; bit < 4; ++bit) {
      bool set = (viewMode >> bit) & 1;
      a.B(set);
      if (a.Reading()) viewMode = static_cast<std::uint8_t>((viewMode & ~(1 << bit)) | (set ? 1 << bit : 0));
    }
    if (AtLeast(a.V(), Version::R2000)) a.RC(renderMode);
    if (AtLeast(a.V(), Version::R2007)) lighting.Fields(a);
    a.B(paperSpace);
    if (AtLeast(a.V(), Version::R2000)) {
      a.B(hasUcs);
      if (hasUcs) {
        a.ThreeBD(ucsOrigin), a.ThreeBD(ucsXAxis), a.ThreeBD(ucsYAxis), a.BD(ucsElevation), a.BS(ucsOrthographic);
      }
    }
    if (AtLeast(a.V(), Version::R2007)) a.B(cameraPlottable);
  }
  template <class A>
  void Handles(A& a) {
    a.H(xrefBlock, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) {
      a.H(background, RefCode::SoftPointer), a.H(visualStyle, RefCode::HardPointer), a.H(sun, RefCode::HardOwner);
    }
    if (AtLeast(a.V(), Version::R2000) && hasUcs)
      a.H(baseUcs, RefCode::HardPointer), a.H(namedUcs, RefCode::HardPointer);
    if (AtLeast(a.V(), Version::R2007)) a.H(liveSection, RefCode::SoftPointer);
  }
  /// Before 2000 a view holds no render mode and no coordinate system, and before 2007 no lighting, background,
  /// camera or live section: a view that holds one goes into such a version only as a file of that version would
  /// hold it (a 2007 file gives a view read from an older one the lighting below), or is left out with the reason.
  /// Links to what the save leaves out are dropped; a visual style, which older versions do not name, goes with them,
  /// and the save says so where it shows more than a wireframe.
  void Translate(const KindTranslation& t) {
    if (t.from == t.to) return;
    const ViewFields plain;
    const auto notHeld = [&](std::string_view what) {
      return NotHeld(fmt::format("the view {:X} (\"{}\") has {}, which a DWG {} drawing cannot hold", t.handle, name,
                                 what, VersionName(t.to)));
    };
    if (!AtLeast(t.to, Version::R2000) && AtLeast(t.from, Version::R2000)) {
      if (hasUcs) throw notHeld("a coordinate system of its own");
      if (renderMode != plain.renderMode) throw notHeld(fmt::format("the render mode {}", renderMode));
    }
    if (!AtLeast(t.to, Version::R2007) && AtLeast(t.from, Version::R2007)) {
      if (!lighting.IsDefault()) throw notHeld("a lighting of its own");
      if (background != 0 || liveSection != 0 || cameraPlottable) throw notHeld("a background, camera or section");
    }
    if (std::string style = LostVisualStyle(t, visualStyle); !style.empty()) SayWrittenWithout(t, "view", {style});
    for (std::uint64_t* h : {&background, &visualStyle, &sun, &baseUcs, &namedUcs, &liveSection}) {
      if (*h != 0 && !t.written(*h)) *h = 0;
    }
  }
  /// As `Translate`, but a view that the version cannot hold whole goes without what it has no place for, which
  /// `dropped` is told, rather than being left out.
  void TranslateDropping(const KindTranslation& t, const std::function<void(std::string)>& dropped) {
    try {
      Translate(t);
      return;
    } catch (const NotHeld& x) {
      dropped(x.what());
    }
    const ViewFields plain;
    lighting = plain.lighting, background = liveSection = 0, cameraPlottable = false;
    if (!AtLeast(t.to, Version::R2000)) hasUcs = false, renderMode = plain.renderMode;
    Translate(t);
  }
};

/// The sun of a view: where it stands, given by a date and a time of day, how bright it shines and the shadows it
/// casts. Later programs save it into older files too, owned there by the record that keeps the view's own values.
struct SunFields {
  std::uint32_t classVersion = 1;
  bool on = false;
  StyleColour colour{7, 0};
  double intensity = 1;
  bool shadows = true;
  std::uint32_t julianDay = 0, secondsPastMidnight = 0;
  bool daylightSaving = false;
  std::uint32_t shadowType = 0;
  std::uint16_t shadowMapSize = 256;
  std::uint8_t shadowSoftness = 1;

  template <class A>
  void Fields(A& a) {
    a.BL(classVersion), a.B(on), colour.Fields(a), a.BD(intensity), a.B(shadows), a.BL(julianDay);
    a.BL(secondsPastMidnight), a.B(daylightSaving), a.BL(shadowType), a.BS(shadowMapSize), a.RC(shadowSoftness);
  }
  /// The colour is an index before 2004 and a colour word from then on, as the style objects hold theirs; from 2004
  /// on a sun's colour is a true colour, and an index colour whose light is known exactly (the seven named ones and
  /// the grey of 8) goes up as that true colour, as the files of those versions hold it.
  void Translate(const KindTranslation& t) {
    constexpr std::array<std::uint32_t, 8> kLight = {0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                                     0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080};
    if (!AtLeast(t.from, Version::R2004) && AtLeast(t.to, Version::R2004) && colour.index >= 1 && colour.index <= 8) {
      colour.word = 0xC2000000u | kLight[static_cast<std::size_t>(colour.index - 1)], colour.index = 0;
    }
    MoveColours({&colour}, t, "sun");
  }
};

}  // namespace mbx::kit::dwg
