#include "kit/dwg/model/object_export.h"

#include <cctype>
#include <map>
#include <string>

#include "kit/dwg/tags/objects.h"

namespace mbx::kit::dwg {
namespace {

Point2 D(const kit::Point2& p) { return {p.x, p.y}; }
Point3 D(const kit::Point3& p) { return {p.x, p.y, p.z}; }

bool Named(const std::string& name, std::string_view upper) {
  if (name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != upper[i]) return false;
  }
  return true;
}

}  // namespace

LayoutFields LayoutOf(const kit::Layout& l) {
  LayoutFields f;
  f.name = l.name, f.flags = static_cast<std::uint16_t>(l.flags), f.tabOrder = static_cast<std::uint16_t>(l.tabOrder);
  f.limitsMin = D(l.limitsMin), f.limitsMax = D(l.limitsMax);
  f.extentsMin = D(l.extentsMin), f.extentsMax = D(l.extentsMax);
  f.blockRecord = l.blockRecord.value, f.lastViewport = l.lastViewport.value;
  f.pageSetup = "";
  return f;
}

MLineStyleFields MLineStyleOf(const kit::MLineStyle& m) {
  MLineStyleFields f;
  f.name = m.name, f.description = m.description, f.flags = static_cast<std::uint16_t>(m.flags);
  f.fill.index = m.fillColor, f.startAngle = m.startAngle, f.endAngle = m.endAngle;
  for (const auto& e : m.elements) {
    MLineStyleFields::Element el;
    el.offset = e.offset, el.colour.index = e.color;
    // The element's linetype by its index: by layer and by block have their own; others are not kept.
    el.linetypeIndex = static_cast<std::int16_t>(Named(e.linetype, "BYLAYER")   ? 32767
                                                 : Named(e.linetype, "BYBLOCK") ? 32766
                                                                                : 0);
    f.elements.push_back(el);
  }
  return f;
}

ImageDefFields ImageDefOf(const kit::ImageDef& d) {
  ImageDefFields f;
  f.classVersion = static_cast<std::uint32_t>(d.classVersion), f.fileName = d.fileName;
  f.size = D(d.sizePixels), f.pixelSize = D(d.pixelSize), f.loaded = d.loaded != 0;
  f.resolutionUnits = static_cast<std::uint8_t>(d.resolutionUnits);
  return f;
}

std::optional<MaterialFields> MaterialOf(const kit::DbObject& material) {
  try {
    return MaterialOfTags(material);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace mbx::kit::dwg
