/*
 * Copies model objects into the field structs that ModelWriter::WriteObjects passes to PutObject,
 * narrowing integers to their stored widths and unwrapping handles to raw numbers. Layouts,
 * multiline styles and image definitions convert unconditionally. A material is rebuilt from its
 * leftover tags and may be refused, which the caller reports as unwritable; IsStandardMaterial
 * runs the same conversion just to read the name.
 */
#include "kit/dwg/object_export.h"

#include <cctype>
#include <map>
#include <string>

namespace mbx::kit::dwg {
namespace {

Point2 D(const kit::Point2& p) { return {p.x, p.y}; }
Point3 D(const kit::Point3& p) { return {p.x, p.y, p.z}; }

// `upper` must already be in capitals, since only `name` is converted: "ByLayer" matches
// "BYLAYER". The cast to unsigned char is needed because toupper is undefined for negative values
// other than EOF.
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

// An empty optional means the material has a tag these fields cannot hold. A material without
// extras is accepted with default fields.
std::optional<MaterialFields> MaterialOf(const kit::DbObject& material) {
  MaterialFields f;
  if (!material.extras) return f;
  // The maps whose matrices a material may carry, by the code of their values.
  const std::pair<int, MaterialFields::Map*> maps[] = {{43, &f.diffuseMap},    {47, &f.specularMap},
                                                       {49, &f.reflectionMap}, {142, &f.opacityMap},
                                                       {144, &f.bumpMap},      {147, &f.refractionMap}};
  // Values stored so far for each code, which is also the next index into that map's matrix:
  // sixteen reals under code 43 fill diffuseMap.matrix[0] to [15].
  std::map<int, std::size_t> filled;
  for (const kit::Tag& t : material.extras->unknownTags) {
    if (t.code == 100 || t.code == 94) continue;
    if (t.code == 1 || t.code == 2) {
      if (t.kind != kit::Tag::Kind::Text) return std::nullopt;
      (t.code == 1 ? f.name : f.description).value = t.text;
      continue;
    }
    MaterialFields::Map* map = nullptr;
    for (const auto& [code, m] : maps) {
      if (code == t.code) map = m;
    }
    std::size_t& n = filled[t.code];
    if (map == nullptr || t.kind != kit::Tag::Kind::Real || n >= map->matrix.size()) return std::nullopt;
    map->matrix[n++] = t.real;
  }
  // Only codes that occurred are counted here, so an absent map passes, while a map with 15 values
  // refuses the whole material.
  for (const auto& [code, n] : filled) {
    if (n != 16) return std::nullopt;
  }
  return f;
}

// The name must match in case too. A material that MaterialOf refuses is not standard, so
// WriteObjects does not omit it quietly but reports it as unwritable.
bool IsStandardMaterial(const kit::DbObject& object) {
  if (object.dxfName != "MATERIAL") return false;
  const std::optional<MaterialFields> f = MaterialOf(object);
  return f && (f->name.value == "ByBlock" || f->name.value == "ByLayer" || f->name.value == "Global");
}

}  // namespace mbx::kit::dwg
