#include "tools/cad/staging_extent.h"

#include <gtest/gtest.h>

namespace mbx::tools::cad {
namespace {

using host::geometry::SpatialReference;

TEST(StagingExtent, DomainsCoverTheDrawingsWithAMarginOnEverySide) {
  const struct {
    host::WKSEnvelope xy;
    double zMin, zMax;
    double xOrigin, yOrigin, zOrigin;
  } cases[] = {
      // Two drawings of x 0..100, y 0..50 and x 200..300, y -50..0: x -45..345, y -65..65.
      {{0, -50, 300, 50}, 0, 0, -45.0, -65.0, -1.0},  // flat in z: from one unit below
      {{0, 0, 100, 100}, 10, 20, -15.0, -15.0, 8.5},
      {{500000, 5750000, 500000, 5750100}, 0, 0, 499985.0, 5749985.0, -1.0},  // flat in x: padded by y's margin
      {{7, 7, 7, 7}, 3, 3, 6.0, 6.0, 2.0},                                    // a single point: one unit round it
  };
  for (const auto& c : cases) {
    SpatialReference reference;
    FitDomainsToExtent(reference, {c.xy, c.zMin, c.zMax, 0});
    EXPECT_TRUE(reference.xy.isSet);
    EXPECT_DOUBLE_EQ(reference.xy.origin, c.xOrigin) << c.xy.xMin;
    EXPECT_DOUBLE_EQ(reference.xy.OriginY(), c.yOrigin) << c.xy.yMin;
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

TEST(StagingExtent, UtmCoordinatesKeepTheFinestGridWithOriginsApart) {
  // Northings of five million beside eastings of half a million: one origin would need a reach of 5.3e6 units.
  SpatialReference reference;
  FitDomainsToExtent(reference, {{512000, 5712000, 532000, 5732000}, 0, 0, 0});
  EXPECT_DOUBLE_EQ(reference.xy.resolution, 1e-9);
  EXPECT_DOUBLE_EQ(reference.xy.origin, 509000);
  EXPECT_DOUBLE_EQ(reference.xy.OriginY(), 5709000);
}

mbx::cad::DrawingExtent Box(double x0, double y0, double x1, double y1) {
  mbx::cad::DrawingExtent box;
  box.Add(x0, y0, 0);
  box.Add(x1, y1, 0);
  return box;
}

TEST(StagingExtent, AFarOffEntityLeavesTheGridToTheRest) {
  const struct {
    const char* what;
    std::vector<mbx::cad::DrawingExtent> entities;
    host::WKSEnvelope core;
  } cases[] = {
      {"a point at 1e15 beside a line",
       {Box(1000.123456, 2000.654321, 1001.5, 2002.25), Box(1e15, 0, 1e15, 0)},
       {1000.123456, 0, 1001.5, 2002.25}},
      // As fine a grid for either, the line is the rest: it holds as many entities and spans more.
      {"a point at -1e20 beside a line",
       {Box(1000.123456, 2000.654321, 1001.5, 2002.25), Box(-1e20, 0, -1e20, 0)},
       {1000.123456, 0, 1001.5, 2002.25}},
      {"a point at -1e20 beside two lines",
       {Box(0, 0, 10, 10), Box(-1e20, 5, -1e20, 5), Box(20, 20, 30, 30)},
       {0, 0, 30, 30}},
      // Evenly spread over forty million units: no jump, so all of it is held on a coarser grid.
      {"a world in metres",
       {Box(-2e7, -1e7, -1.9e7, -0.9e7), Box(-1e7, 0, -0.9e7, 1e5), Box(0, 0, 1, 1), Box(1e7, 1e6, 1.1e7, 1.1e6),
        Box(1.9e7, 0.9e7, 2e7, 1e7)},
       {-2e7, -1e7, 2e7, 1e7}},
      // Far from each other, but both held at the finest grid: nothing is left out.
      {"two sites 100 km apart", {Box(0, 0, 10, 10), Box(1e5, 1e5, 1e5 + 10, 1e5 + 10)}, {0, 0, 1e5 + 10, 1e5 + 10}},
      // A core flat in x is judged by the margin its domain gets, that of y: a grid of 1e-9 for it, not 1e-8.
      {"a column of points and one 2e7 off",
       {Box(5, 0, 5, 0), Box(5, 1, 5, 1), Box(5, 2, 5, 2), Box(2e7, 1, 2e7, 1)},
       {5, 0, 5, 2}},
  };
  for (const auto& c : cases) {
    InputExtent all;
    mbx::cad::DrawingExtent whole;
    for (const auto& e : c.entities) whole.AddEntity(e);
    all.xy = {whole.min[0], whole.min[1], whole.max[0], whole.max[1]};
    const InputExtent core = CoreExtent(c.entities, all);
    EXPECT_EQ(core.xy.xMin, c.core.xMin) << c.what;
    EXPECT_EQ(core.xy.yMin, c.core.yMin) << c.what;
    EXPECT_EQ(core.xy.xMax, c.core.xMax) << c.what;
    EXPECT_EQ(core.xy.yMax, c.core.yMax) << c.what;
  }
}

TEST(StagingExtent, TheReachOfTheGridNamesWhatLiesBeyondIt) {
  SpatialReference reference;
  FitDomainsToExtent(reference, {{1000, 2000, 1001.5, 2002.25}, 0, 0, 0});
  const GridReach reach = GridReach::Of(reference);
  EXPECT_DOUBLE_EQ(reach.lo[0], 1000 - 0.225);
  EXPECT_DOUBLE_EQ(reach.lo[1], 2000 - 0.3375);
  using host::geometry::Geometry;
  using host::geometry::Path;
  const Geometry near = Geometry::MakePoint({1000.5, 2001, 0});
  Geometry far = Geometry::MakePolyline({Path({{1000.5, 2001, 0}, {1e15, 0, 0}})});
  EXPECT_FALSE(reach.Outside(near));
  const auto where = reach.Outside(far);
  ASSERT_TRUE(where);
  EXPECT_EQ(where->axis, 0);
  EXPECT_EQ(where->value, 1e15);
  EXPECT_NEAR(where->distance, 1e15 - reach.hi[0], 1.0);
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
