#include "base/segment_clip.h"

#include <gtest/gtest.h>

namespace mbx {
namespace {

// Segments against the box [0, 10] × [0, 10]: the part inside as its parameters, or none.
TEST(SegmentClip, PartsInsideTheBox) {
  struct Case {
    double ax, ay, bx, by;
    std::optional<SegmentPart> expected;
  };
  const Case cases[] = {
      {2, 2, 8, 8, SegmentPart{0, 1}},                 // wholly inside
      {-10, 5, 20, 5, SegmentPart{1.0 / 3, 2.0 / 3}},  // through both sides
      {5, 5, 5, 20, SegmentPart{0, 1.0 / 3}},          // leaves at the top
      {0, -5, 0, 15, SegmentPart{0.25, 0.75}},         // along the left edge: inside
      {-1, -5, -1, 15, std::nullopt},                  // beside the box
      {11, 0, 20, 10, std::nullopt},                   // beyond a side
      {-5, 4, 4, -5, std::nullopt},                    // past the corner
  };
  for (const Case& c : cases) {
    const auto part = ClipSegmentToBox(c.ax, c.ay, c.bx, c.by, 0, 0, 10, 10);
    ASSERT_EQ(part.has_value(), c.expected.has_value()) << c.ax << "," << c.ay << " " << c.bx << "," << c.by;
    if (!part) continue;
    EXPECT_DOUBLE_EQ(part->enter, c.expected->enter);
    EXPECT_DOUBLE_EQ(part->leave, c.expected->leave);
  }
}

}  // namespace
}  // namespace mbx
