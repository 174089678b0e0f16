#include "tools/cad/staging_extent.h"

#include <gtest/gtest.h>

namespace mbx::tools::cad {
namespace {

using host::geometry::SpatialReference;

TEST(StagingExtent, DomainsCoverTheDrawingsWithAMarginOnEverySide) {
  const struct {
    host::WKSEnvelope xy;
    double zMin, zMax;
    double xyOrigin, zOrigin;
  } cases[] = {
      // Two drawings of x 0..100, y 0..50 and x 200..300, y -50..0: x -45..345, y -65..65 on one origin.
      {{0, -50, 300, 50}, 0, 0, -65.0, -1.0},  // flat in z: from one unit below
      {{0, 0, 100, 100}, 10, 20, -15.0, 8.5},
      {{500000, 5750000, 500000, 5750100}, 0, 0, 499985.0, -1.0},  // flat in x: padded by y's margin
      {{7, 7, 7, 7}, 3, 3, 6.0, 2.0},                              // a single point: one unit round it
  };
  for (const auto& c : cases) {
    SpatialReference reference;
    FitDomainsToExtent(reference, {c.xy, c.zMin, c.zMax, 0});
    EXPECT_TRUE(reference.xy.isSet);
    EXPECT_DOUBLE_EQ(reference.xy.origin, c.xyOrigin) << c.xy.xMin;
    EXPECT_DOUBLE_EQ(reference.z.origin, c.zOrigin) << c.zMin;
    EXPECT_TRUE(reference.m.isSet);
  }
}

TEST(StagingExtent, TheGridIsAsFineAsTheDomainAllows) {
  SpatialReference small, large;
  FitDomainsToExtent(small, {{0, 0, 100, 100}, 0, 0, 0});
  FitDomainsToExtent(large, {{0, 0, 4e7, 4e7}, 0, 0, 0});
  EXPECT_DOUBLE_EQ(small.xy.resolution, 1e-9);
  EXPECT_GT(large.xy.resolution, 1e-9);
  // The grid still counts the whole domain.
  EXPECT_LE(1.3 * 4e7 / large.xy.resolution, 4503599627370496.0);
}

TEST(StagingExtent, NoDrawingLeavesTheDefaults) {
  SpatialReference reference;
  const std::string files[] = {"", "/nonexistent/plan.dxf"};
  const ExtentPass pass = ApplyInputExtentToSpatialReference(reference, files);
  SpatialReference defaults;
  defaults.SetDefaultPrecisions();
  EXPECT_EQ(reference.xy, defaults.xy);
  EXPECT_EQ(reference.z, defaults.z);
  EXPECT_EQ(pass.entityCount, 0);
  EXPECT_FALSE(pass.meanSpacing);
  EXPECT_FALSE(pass.firstDrawing);
}

}  // namespace
}  // namespace mbx::tools::cad
