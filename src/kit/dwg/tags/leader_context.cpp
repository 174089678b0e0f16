/*
 * Writes a leader's context as a flat run of tags and reads it back in the same order. Codes 70
 * and 290 each occur twice with different meanings, so only their place in the run tells them
 * apart, and a change of order on one side needs the same on the other.
 */
#include "kit/dwg/tags/leader_context.h"

#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/tag_cursor.h"

namespace mbx::kit::dwg {
namespace {

// Code 11, for example, gives x under 11, y under 21 and z under 31.
void Point(kit::TagList& tags, int code, const Point3& p) {
  tags.emplace_back(code, p.x), tags.emplace_back(code + 10, p.y), tags.emplace_back(code + 20, p.z);
}

}  // namespace

kit::TagList LeaderContextTags(const LeaderContextFields& f) {
  kit::TagList tags{{100, "AcDbObjectContextData"}};
  tags.emplace_back(70, std::int64_t{f.classVersion});
  tags.emplace_back(290, f.isDefault ? 1 : 0);
  tags.emplace_back(100, "AcDbAnnotScaleObjectContextData");
  tags.emplace_back(340, kit::Handle(f.scale).Hex());
  // Two points give a 70 of 2, then six tags.
  tags.emplace_back(70, static_cast<std::int64_t>(f.points.size()));
  for (const Point3& p : f.points) Point(tags, 10, p);
  Point(tags, 11, f.xDirection);
  tags.emplace_back(290, f.hookOnXDirection ? 1 : 0);
  Point(tags, 12, f.blockOffset), Point(tags, 13, f.annotationOffset);
  return tags;
}

LeaderContextFields LeaderContextOfTags(const kit::DbObject& context) {
  LeaderContextFields f;
  TagCursor c(context, context.dxfName);
  f.classVersion = static_cast<std::uint16_t>(c.Integer(70));
  f.isDefault = c.Flag(290);
  f.scale = c.Ref(340);
  // Each point takes its three tags.
  f.points.resize(CountWithin(c.Kind(), c.Handle(), c.Integer(70), c.Left(), "points", 3));
  for (Point3& p : f.points) p = c.Point(10);
  f.xDirection = c.Point(11);
  f.hookOnXDirection = c.Flag(290);
  f.blockOffset = c.Point(12), f.annotationOffset = c.Point(13);
  c.End();
  return f;
}

}  // namespace mbx::kit::dwg
