/*
 * Carries a named view between its DXF tags and its DWG fields, both ways. ViewOfTags accepts the
 * tags in any order and settles the ambient colour once all are read, because two tags may
 * describe it. ViewTags writes them in a fixed order, leaving out what the target version does not
 * take and links to objects that the DXF does not hold. Both share the conversion of degrees and
 * the 0xC2 top byte that marks a true colour, so a change to either must be made on both sides.
 */
#include "kit/dwg/tags/view_tags.h"

#include <numbers>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

// The twist is in degrees in DXF and in radians in the fields: reading multiplies by this and
// writing divides.
constexpr double kDegree = std::numbers::pi / 180;

// The y and z codes follow from the first: 11 gives 11, 21 and 31.
void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}
// Widens whole numbers to one type, so that fields of different widths reach the tag alike.
void Int(kit::TagList& tags, int code, std::int64_t v) { tags.emplace_back(code, v); }

}  // namespace

// The name and flags come from the record itself, the rest from its tags. A field whose tag is
// absent keeps the default of ViewFields.
ViewFields ViewOfTags(const kit::OtherRecord& view) {
  ViewFields f;
  f.name = view.name;
  // Flags of 17 set both marks, 16 for the external reference and 1 for paper space.
  f.paperSpace = (view.flags & 1) != 0;
  f.xrefDependent = (view.flags & 16) != 0;
  // Kept aside because 63 and 421 may come in either order. Being optional, they tell an absent
  // tag from index 0 or from black, whose value is also 0.
  std::optional<std::int16_t> ambientIndex;
  std::optional<std::uint32_t> ambientRgb;
  for (const kit::Tag& t : TagsOf(view)) {
    const auto real = [&] { return t.Real(); };
    switch (t.code) {
      // Subclass markers hold no field, but without this case the default would refuse them.
      case 100:
        break;
      case 40:
        f.height = real();
        break;
      case 41:
        f.width = real();
        break;
      case 10:
        f.center.x = real();
        break;
      case 20:
        f.center.y = real();
        break;
      case 11:
        f.direction.x = real();
        break;
      case 21:
        f.direction.y = real();
        break;
      case 31:
        f.direction.z = real();
        break;
      case 12:
        f.target.x = real();
        break;
      case 22:
        f.target.y = real();
        break;
      case 32:
        f.target.z = real();
        break;
      case 42:
        f.lensLength = real();
        break;
      case 43:
        f.frontClip = real();
        break;
      case 44:
        f.backClip = real();
        break;
      case 50:
        f.twist = real() * kDegree;
        break;
      case 71:
        f.viewMode = static_cast<std::uint8_t>(t.Integer());
        break;
      case 281:
        f.renderMode = static_cast<std::uint8_t>(t.Integer());
        break;
      case 72:
        // The UCS tags below are read whatever this says; ViewTags writes them only where it is
        // true.
        f.hasUcs = t.Integer() != 0;
        break;
      case 73:
        f.cameraPlottable = t.Integer() != 0;
        break;
      case 110:
        f.ucsOrigin.x = real();
        break;
      case 120:
        f.ucsOrigin.y = real();
        break;
      case 130:
        f.ucsOrigin.z = real();
        break;
      case 111:
        f.ucsXAxis.x = real();
        break;
      case 121:
        f.ucsXAxis.y = real();
        break;
      case 131:
        f.ucsXAxis.z = real();
        break;
      case 112:
        f.ucsYAxis.x = real();
        break;
      case 122:
        f.ucsYAxis.y = real();
        break;
      case 132:
        f.ucsYAxis.z = real();
        break;
      case 146:
        f.ucsElevation = real();
        break;
      case 79:
        f.ucsOrthographic = static_cast<std::uint16_t>(t.Integer());
        break;
      case 345:
        f.namedUcs = HandleOf(t);
        break;
      case 346:
        f.baseUcs = HandleOf(t);
        break;
      case 332:
        f.background = HandleOf(t);
        break;
      case 334:
        f.liveSection = HandleOf(t);
        break;
      case 348:
        f.visualStyle = HandleOf(t);
        break;
      case 361:
        f.sun = HandleOf(t);
        break;
      case 292:
        f.lighting.defaultLights = t.Integer() != 0;
        break;
      case 282:
        f.lighting.type = static_cast<std::uint8_t>(t.Integer());
        break;
      case 141:
        f.lighting.brightness = real();
        break;
      case 142:
        f.lighting.contrast = real();
        break;
      case 63:
        ambientIndex = static_cast<std::int16_t>(t.Integer());
        break;
      case 421:
        // Keeps the 24 colour bits, which leaves the top byte free for the mark added after the
        // loop.
        ambientRgb = static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF;
        break;
      case 431:
        f.lighting.ambient.colourName = t.text;
        break;
      default:
        // An unknown code fails the whole view, so that nothing it holds is lost silently.
        throw std::runtime_error(
            fmt::format("the view \"{}\" holds the group code {}, which its DWG fields have no "
                        "place for",
                        view.name, t.code));
    }
  }
  // The exchange format gives the ambient light's nearest index beside its true colour; a DWG keeps the true colour
  // alone, with the index 0.
  if (ambientRgb) {
    // 16744448 (0xFF8000) becomes 0xC2FF8000, and an index that came beside it is dropped.
    f.lighting.ambient.rgb = 0xC2000000u | *ambientRgb, f.lighting.ambient.index = 0;
  } else if (ambientIndex) {
    // With no true colour the word is zeroed, so ViewTags finds no 0xC2 in it and writes the index
    // without a 421. Where neither tag came, the defaults stand.
    f.lighting.ambient.index = *ambientIndex, f.lighting.ambient.rgb = 0, f.lighting.ambient.storedIndex.reset();
  }
  return f;
}

// The list starts at the view's own subclass. The name and the paper space and external reference
// marks are not in it, so the caller has to carry them.
kit::TagList ViewTags(const ViewFields& f, Version to, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbViewTableRecord"}};
  const auto link = [&](int code, std::uint64_t h) {
    // A null handle, or one that `held` turns down, gets no tag, so the DXF does not point at an
    // object it lacks.
    if (h != 0 && held(h)) tags.emplace_back(code, kit::Handle(h).Hex());
  };
  tags.emplace_back(40, f.height), tags.emplace_back(10, f.center.x), tags.emplace_back(20, f.center.y);
  tags.emplace_back(41, f.width);
  Point(tags, 11, f.direction), Point(tags, 12, f.target);
  tags.emplace_back(42, f.lensLength), tags.emplace_back(43, f.frontClip), tags.emplace_back(44, f.backClip);
  tags.emplace_back(50, f.twist / kDegree);
  Int(tags, 71, f.viewMode);
  // A target before 2000 gets neither the render mode nor anything below, its UCS included.
  if (AtLeast(to, Version::R2000)) Int(tags, 281, f.renderMode);
  if (AtLeast(to, Version::R2000)) {
    Int(tags, 72, f.hasUcs ? 1 : 0);
    if (AtLeast(to, Version::R2007)) Int(tags, 73, f.cameraPlottable ? 1 : 0);
    if (AtLeast(to, Version::R2007)) {
      link(332, f.background), link(334, f.liveSection), link(348, f.visualStyle), link(361, f.sun);
      Int(tags, 292, f.lighting.defaultLights ? 1 : 0), Int(tags, 282, f.lighting.type);
      tags.emplace_back(141, f.lighting.brightness), tags.emplace_back(142, f.lighting.contrast);
      Int(tags, 63, f.lighting.ambient.index);
      // The index is written in any case, 0 beside a true colour. 0xC2FF8000 gives a 421 of
      // 16744448; a word with another top byte gives none.
      if ((f.lighting.ambient.rgb >> 24) == 0xC2) Int(tags, 421, f.lighting.ambient.rgb & 0xFFFFFF);
      if (!f.lighting.ambient.colourName.empty()) tags.emplace_back(431, f.lighting.ambient.colourName);
    }
    // A reader learns from 72 whether these follow, so the two must agree.
    if (f.hasUcs) {
      Point(tags, 110, f.ucsOrigin), Point(tags, 111, f.ucsXAxis), Point(tags, 112, f.ucsYAxis);
      Int(tags, 79, f.ucsOrthographic);
      tags.emplace_back(146, f.ucsElevation);
      link(345, f.namedUcs), link(346, f.baseUcs);
    }
  }
  return tags;
}

}  // namespace mbx::kit::dwg
