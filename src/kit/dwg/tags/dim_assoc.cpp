#include "kit/dwg/tags/dim_assoc.h"

#include <bit>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}

}  // namespace

kit::TagList DimAssocTags(const DimAssocFields& f, const HeldObject& held) {
  kit::TagList tags{{100, "AcDbDimAssoc"}};
  tags.emplace_back(330, kit::Handle(held(f.dimension) ? f.dimension : 0).Hex());
  tags.emplace_back(90, std::int64_t{f.associativity});
  tags.emplace_back(70, f.transSpace ? 1 : 0), tags.emplace_back(71, std::int64_t{f.rotatedType});
  // Each point: its class, the snap, the objects snapped to (the object, then the inserts it lies in), where on them,
  // the point, the second objects of an intersection, and the point it was last at.
  for (const OsnapPointRef& p : f.points) {
    tags.emplace_back(1, p.className.value);
    tags.emplace_back(72, std::int64_t{p.snap});
    for (const std::uint64_t h : p.objects) tags.emplace_back(331, kit::Handle(held(h) ? h : 0).Hex());
    tags.emplace_back(73, std::int64_t{p.subentityType}), tags.emplace_back(91, std::int64_t{p.subentityMarker});
    tags.emplace_back(40, p.nearParameter);
    Point(tags, 10, p.point);
    for (const std::uint64_t h : p.intersections) tags.emplace_back(332, kit::Handle(held(h) ? h : 0).Hex());
    tags.emplace_back(75, p.hasLastPoint ? 1 : 0);
    if (p.hasLastPoint) Point(tags, 10, p.lastPoint);
  }
  return tags;
}

DimAssocFields DimAssocOfTags(const kit::DbObject& link) {
  const kit::TagList& tags = TagsOf(link);
  std::size_t at = 0;
  const auto code = [&] { return at < tags.size() ? tags[at].code : -1; };
  const auto take = [&](int expected) -> const kit::Tag& {
    while (code() == 100) ++at;  // the subclass marker
    if (code() != expected) {
      throw std::runtime_error(at == tags.size()
                                   ? fmt::format("the {} {:X} ends where its DWG fields have the group code {}",
                                                 link.dxfName, link.handle.value, expected)
                                   : fmt::format("the {} {:X} holds the group code {} where its DWG fields have {}",
                                                 link.dxfName, link.handle.value, code(), expected));
    }
    return tags[at++];
  };
  const auto point = [&] {
    Point3 p;
    p.x = take(10).Real(), p.y = take(20).Real(), p.z = take(30).Real();
    return p;
  };
  DimAssocFields f;
  f.dimension = HandleOf(take(330));
  f.associativity = static_cast<std::uint32_t>(take(90).Integer());
  f.transSpace = take(70).Integer() != 0;
  f.rotatedType = static_cast<std::uint8_t>(take(71).Integer());
  const int points = std::popcount(f.associativity & ((1u << DimAssocFields::kPoints) - 1));
  for (int i = 0; i < points; ++i) {
    OsnapPointRef& p = f.points.emplace_back();
    p.className = {take(1).text, false};
    p.snap = static_cast<std::uint8_t>(take(72).Integer());
    while (code() == 331) p.objects.push_back(HandleOf(take(331)));
    p.subentityType = static_cast<std::uint16_t>(take(73).Integer());
    p.subentityMarker = static_cast<std::uint32_t>(take(91).Integer());
    p.nearParameter = take(40).Real();
    p.point = point();
    while (code() == 332) p.intersections.push_back(HandleOf(take(332)));
    p.hasLastPoint = take(75).Integer() != 0;
    if (p.hasLastPoint) p.lastPoint = point();
  }
  while (code() == 100) ++at;
  if (at != tags.size()) {
    throw std::runtime_error(fmt::format("the {} {:X} holds the group code {} after its DWG fields", link.dxfName,
                                         link.handle.value, code()));
  }
  return f;
}

}  // namespace mbx::kit::dwg
