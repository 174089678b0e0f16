/*
 * Turns the kept tags of one viewport into a typed field list and works out the oldest DWG version
 * that can hold what was found. A single pass over the tags fills the fields, while three flags
 * remember which generations of codes turned up; the newest of them decides the form at the end.
 * The ambient light is settled only after the pass, since two codes feed it. A code is stored,
 * knowingly passed over or refused with an exception, so none is dropped unnoticed.
 */
#include "kit/dwg/tags/viewport.h"

#include <numbers>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {}  // namespace

TaggedViewport ViewportOfTags(const kit::UnknownEntity& viewport) {
  TaggedViewport out;
  ViewportFields& f = out.fields;
  bool view = false, shadedPlot = false, later = false;  // the codes of 2000, of 2004 and of 2007
  std::optional<std::uint32_t> ambientRgb;
  std::optional<std::int16_t> ambientIndex;
  // Builds the error without throwing it, so that the throw itself stands at the default case. The
  // handle is printed in hexadecimal and the group code in decimal, as a DXF shows them.
  const auto refuse = [&](const kit::Tag& t) {
    return std::runtime_error(
        fmt::format("the VIEWPORT {:X} holds the group code {}, which its DWG fields have no "
                    "place for",
                    viewport.handle.value, t.code));
  };
  const kit::TagList& tags = TagsOf(viewport);
  for (const kit::Tag& t : tags) {
    const double r = t.Real();
    // The codes of the view and what follows it, which an R14 viewport keeps in its extended data.
    const bool ofView = (t.code >= 12 && t.code <= 17) || (t.code >= 22 && t.code <= 27) ||
                        (t.code >= 36 && t.code <= 37) || (t.code >= 42 && t.code <= 51);
    // A code in these ranges raises the flag here, whatever its case below does; the cases for
    // codes outside them, such as 72 or 331, raise it themselves. The window codes 10, 20, 30, 40
    // and 41 do neither, which is what lets a bare window come out as R14.
    view = view || ofView;
    switch (t.code) {
      case 100:  // the subclass markers
      case 68:   // whether it is on, and its place in the stack, which the status flags and the order say
      case 69:   // its number, which readers give it from its place
        break;
      case 10:
        f.center.x = r;
        break;
      case 20:
        f.center.y = r;
        break;
      case 30:
        f.center.z = r;
        break;
      case 40:
        f.width = r;
        break;
      case 41:
        f.height = r;
        break;
      case 12:
        f.viewCenter.x = r;
        break;
      case 22:
        f.viewCenter.y = r;
        break;
      case 13:
        f.snapBase.x = r;
        break;
      case 23:
        f.snapBase.y = r;
        break;
      case 14:
        f.snapSpacing.x = r;
        break;
      case 24:
        f.snapSpacing.y = r;
        break;
      case 15:
        f.gridSpacing.x = r;
        break;
      case 25:
        f.gridSpacing.y = r;
        break;
      case 16:
        f.viewDirection.x = r;
        break;
      case 26:
        f.viewDirection.y = r;
        break;
      case 36:
        f.viewDirection.z = r;
        break;
      case 17:
        f.viewTarget.x = r;
        break;
      case 27:
        f.viewTarget.y = r;
        break;
      case 37:
        f.viewTarget.z = r;
        break;
      case 42:
        f.lensLength = r;
        break;
      case 43:
        f.frontClip = r;
        break;
      case 44:
        f.backClip = r;
        break;
      case 45:
        f.viewHeight = r;
        break;
      case 50:
        // The fields hold radians: a tag of 90 is stored as 90 * pi / 180, about 1.5708.
        f.snapAngle = r * std::numbers::pi / 180;
        break;  // degrees in the exchange format
      case 51:
        f.twist = r * std::numbers::pi / 180;
        break;
      case 72:
        f.circleZoom = static_cast<std::uint16_t>(t.Integer()), view = true;
        break;
      case 331:
        // This code may repeat, and each one adds a layer in the order of the tags; a repeated
        // scalar code would overwrite the earlier value instead.
        f.frozenLayers.push_back(HandleOf(t)), view = true;
        break;
      case 90:
        f.statusFlags = static_cast<std::uint32_t>(t.Integer()), view = true;
        break;
      case 340:
        f.clipBoundary = HandleOf(t), view = true;
        break;
      case 1:
        f.styleSheet.value = t.text, view = true;
        break;
      case 281:
        f.renderMode = static_cast<std::uint8_t>(t.Integer()), view = true;
        break;
      case 71:
        f.ucsPerViewport = t.Integer() != 0, view = true;
        break;
      case 74:
        f.ucsAtOrigin = t.Integer() != 0, view = true;
        break;
      case 110:
        // Of the three codes of a UCS point or axis, the x code raises the flag; the y and z codes
        // only fill in their parts.
        f.ucsOrigin.x = r, view = true;
        break;
      case 120:
        f.ucsOrigin.y = r;
        break;
      case 130:
        f.ucsOrigin.z = r;
        break;
      case 111:
        f.ucsXAxis.x = r, view = true;
        break;
      case 121:
        f.ucsXAxis.y = r;
        break;
      case 131:
        f.ucsXAxis.z = r;
        break;
      case 112:
        f.ucsYAxis.x = r, view = true;
        break;
      case 122:
        f.ucsYAxis.y = r;
        break;
      case 132:
        f.ucsYAxis.z = r;
        break;
      case 345:
        f.namedUcs = HandleOf(t), view = true;
        break;
      case 346:
        f.baseUcs = HandleOf(t), view = true;
        break;
      case 79:
        f.ucsOrthographic = static_cast<std::uint16_t>(t.Integer()), view = true;
        break;
      case 146:
        f.ucsElevation = r, view = true;
        break;
      case 170:
        f.shadePlotMode = static_cast<std::uint16_t>(t.Integer()), shadedPlot = true;
        break;
      case 61:
        f.gridMajor = static_cast<std::uint16_t>(t.Integer()), later = true;
        break;
      case 332:
        f.background = HandleOf(t), later = true;
        break;
      case 333:
        f.shadePlot = HandleOf(t), later = true;
        break;
      case 348:
        f.visualStyle = HandleOf(t), later = true;
        break;
      case 361:
        f.sun = HandleOf(t), later = true;
        break;
      case 292:
        f.lighting.defaultLights = t.Integer() != 0, later = true;
        break;
      case 282:
        f.lighting.type = static_cast<std::uint8_t>(t.Integer()), later = true;
        break;
      case 141:
        f.lighting.brightness = r, later = true;
        break;
      case 142:
        f.lighting.contrast = r, later = true;
        break;
      case 63:
        // Held back until the loop ends, because the true colour under 421 takes precedence
        // whichever of the two comes first.
        ambientIndex = static_cast<std::int16_t>(t.Integer()), later = true;
        break;
      case 421:
        // The mask leaves the 24 colour bits, so that the top byte can be set afterwards without
        // mixing with what the tag held there.
        ambientRgb = static_cast<std::uint32_t>(t.Integer()) & 0xFFFFFF, later = true;
        break;
      case 431:
        f.lighting.ambient.colourName = t.text, later = true;
        break;
      default:
        throw refuse(t);
    }
  }
  // The exchange format gives the ambient light's nearest index beside its true colour; a 2007 file keeps the true
  // colour alone, with the index 0.
  if (ambientRgb) {
    // With 63 = 250 and 421 = 3355443 (0x333333), the stored colour is 0xC2333333 and the 250 is
    // discarded.
    f.lighting.ambient.rgb = 0xC2000000u | *ambientRgb, f.lighting.ambient.index = 0;
  } else if (ambientIndex) {
    // With an index alone, the other two forms of the colour are cleared so that they cannot
    // contradict it. With neither code, the ambient fields keep their defaults.
    f.lighting.ambient.index = *ambientIndex, f.lighting.ambient.rgb = 0, f.lighting.ambient.storedIndex.reset();
  }
  // The newest group seen wins, as its form has to hold the earlier fields too: codes 12 and 170
  // together give R2004, and a 348 beside them gives R2007.
  out.form = later ? Version::R2007 : (shadedPlot ? Version::R2004 : (view ? Version::R2000 : Version::R14));
  if (out.form == Version::R14) f.ucsAtOrigin = false;  // as a 2000 file holds a viewport of R14
  return out;
}

}  // namespace mbx::kit::dwg
