// Seeded random polygons and lines across block seams, checked cell by cell against intersection areas and lengths
// computed by GEOS.

#include <geos_c.h>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace mbx::tools::raster {
namespace {

using testing::CellAt;
using testing::Feature;
using testing::Rasterize;

// Owns one GEOS context and wraps the calls the tests need. Geometries returned by its methods
// belong to the caller, who must pass them to `Destroy` while this object still lives.
class Geos {
 public:
  Geos() : context_(GEOS_init_r()) {}
  ~Geos() { GEOS_finish_r(context_); }
  // A copy would hold the same handle, and the context would then be finished twice.
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;

  // Builds a ring or an open line from the same points. The create call takes over the coordinate
  // sequence, so it is not freed here. With `closed`, the first and last point must be equal, as
  // `Star` arranges.
  GEOSGeometry* Ring(const std::vector<ShapePoint>& points, bool closed) const {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(context_, static_cast<unsigned>(points.size()), 2);
    for (unsigned i = 0; i < points.size(); ++i) GEOSCoordSeq_setXY_r(context_, seq, i, points[i].x, points[i].y);
    return closed ? GEOSGeom_createLinearRing_r(context_, seq) : GEOSGeom_createLineString_r(context_, seq);
  }
  // Needs at least one part: the first is the shell, the rest are holes. The new polygon takes
  // over the ring geometries, while the array that lists them remains the vector's.
  GEOSGeometry* Polygon(const Feature& f) const {
    std::vector<GEOSGeometry*> holes;
    for (std::size_t i = 1; i < f.parts.size(); ++i) holes.push_back(Ring(f.parts[i], true));
    return GEOSGeom_createPolygon_r(context_, Ring(f.parts[0], true), holes.data(),
                                    static_cast<unsigned>(holes.size()));
  }
  GEOSGeometry* Box(double x0, double y0, double x1, double y1) const {
    return GEOSGeom_createRectangle_r(context_, x0, y0, x1, y1);
  }
  GEOSGeometry* Point(double x, double y) const { return GEOSGeom_createPointFromXY_r(context_, x, y); }
  // Cuts `a` with the box and returns the area or length of what is left, which is 0 when they do
  // not overlap. Only the temporary cut is freed; both inputs stay with the caller.
  double Measure(const GEOSGeometry* a, const GEOSGeometry* box, bool area) const {
    GEOSGeometry* cut = GEOSIntersection_r(context_, a, box);
    double value = 0;
    if (area) {
      GEOSArea_r(context_, cut, &value);
    } else {
      GEOSLength_r(context_, cut, &value);
    }
    GEOSGeom_destroy_r(context_, cut);
    return value;
  }
  bool Covers(const GEOSGeometry* a, const GEOSGeometry* point) const {
    // Intersects is true for a point on the outline as well, matching the rule that a centre on
    // the boundary is inside. Comparing with 1 matters because GEOS reports an exception as 2,
    // which would otherwise read as true.
    return GEOSIntersects_r(context_, a, point) == 1;
  }
  void Destroy(GEOSGeometry* g) const { GEOSGeom_destroy_r(context_, g); }

 private:
  GEOSContextHandle_t context_;
};

// A star-shaped ring, clockwise when `clockwise`.
std::vector<ShapePoint> Star(std::mt19937& random, double cx, double cy, double r0, double r1, bool clockwise) {
  std::uniform_real_distribution<double> radius(r0, r1);
  // Gives 5 to 12 vertices, so neighbours are at most 72 degrees apart.
  const int n = 5 + static_cast<int>(random() % 8);
  std::vector<ShapePoint> ring;
  for (int i = 0; i < n; ++i) {
    const double angle = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
    const double r = radius(random);
    ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  ring.push_back(ring.front());
  return ring;
}

// Draws from the caller's generator, so each round gets new polygons while a whole run stays
// repeatable. Keys ascend from 1 in list order, which the centre test relies on.
std::vector<Feature> RandomPolygons(std::mt19937& random, int count, bool overlapping) {
  std::uniform_real_distribution<double> x(1, 22);
  std::uniform_real_distribution<double> y(1, 16);
  std::vector<Feature> features;
  for (int i = 0; i < count; ++i) {
    Feature f;
    f.key = i + 1;
    // Only the values 0 to 3 occur, so among 14 polygons some must share a value, and the combined
    // rule has something to add up.
    f.value = static_cast<double>(random() % 4);
    const double cx = x(random);
    const double cy = y(random);
    const double size = overlapping ? 3.5 : 1.5;
    f.parts.push_back(Star(random, cx, cy, size * 0.6, size, true));
    // Every third polygon gets a hole that stays within the shell. For size 3.5 the hole reaches
    // at most 1.575 from the centre, while a shell edge between two vertices at radius 2.1, 72
    // degrees apart, still keeps about 1.70 away.
    if (i % 3 == 0) f.parts.push_back(Star(random, cx, cy, size * 0.1, size * 0.45, false));
    features.push_back(std::move(f));
  }
  return features;
}

// Offset origin so that cell lines fall at odd coordinates; 23 x 17 cells, cut into blocks of 5.
const RasterGrid kGrid{0.3, 17.7, 1.0, 23, 17};

// Recomputes the winner of each cell from GEOS areas and compares it with the rasterized value.
// Cells where rounding could decide the winner are left out. Each round also rasterizes in blocks
// of 5 and requires an identical result.
TEST(GeosAgreement, AreaWinnersMatchIntersectionAreas) {
  Geos geos;
  std::mt19937 random(42);
  int checked = 0;
  for (int round = 0; round < 6; ++round) {
    const auto features = RandomPolygons(random, 14, true);
    std::vector<GEOSGeometry*> shapes;
    shapes.reserve(features.size());
    for (const auto& f : features) shapes.push_back(geos.Polygon(f));
    for (CellAssignment rule : {CellAssignment::MaximumArea, CellAssignment::MaximumCombinedArea}) {
      const auto whole = Rasterize(kGrid, GeometryKind::Polygon, rule, features);
      const auto blocked = Rasterize(kGrid, GeometryKind::Polygon, rule, features, 5);
      ASSERT_EQ(whole, blocked) << "blocking changed the result";
      for (int r = 0; r < kGrid.rows; ++r) {
        for (int c = 0; c < kGrid.columns; ++c) {
          const double x0 = kGrid.xMin + c;
          const double y1 = kGrid.yMax - r;
          // The cell side is 1, so an intersection area is directly the covered fraction of the
          // cell.
          GEOSGeometry* box = geos.Box(x0, y1 - 1, x0 + 1, y1);
          // Amount per group: per feature, or per value for the combined rule.
          std::vector<std::pair<double, double>> groups;  // value, area
          double covered = 0;
          for (std::size_t i = 0; i < features.size(); ++i) {
            const double area = geos.Measure(shapes[i], box, true);
            // A polygon that only touches the cell has no area in it and must not form a group.
            if (area <= 0) continue;
            covered += area;
            // For the plain area rule the predicate is always false, so each feature gets its own
            // group. With areas 0.3 (value 2), 0.25 and 0.25 (both value 1), the plain rule picks
            // 2, while the combined rule adds up 0.5 and picks 1.
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
              return rule == CellAssignment::MaximumCombinedArea && g.first == features[i].value;
            });
            if (it == groups.end()) {
              groups.emplace_back(features[i].value, area);
            } else {
              it->second += area;
            }
          }
          geos.Destroy(box);
          // Overlapping polygons are counted more than once: 0.7 and 0.6 sum to 1.3. The cap keeps
          // the empty part, `1 - covered`, from going negative.
          covered = std::min(covered, 1.0);
          std::stable_sort(groups.begin(), groups.end(),
                           [](const auto& a, const auto& b) { return a.second > b.second; });
          const double margin = 1e-6;
          if (groups.size() > 1 && groups[0].second - groups[1].second < margin) continue;  // a near tie
          // The empty part competes like a group, so a near tie with it is skipped as well.
          if (!groups.empty() && std::fabs(groups[0].second - (1 - covered)) < margin) continue;
          // This also catches a cell with no groups, whose sum is 0. It must come before the lines
          // below, which read `groups[0]` unconditionally.
          if (covered < margin) {
            EXPECT_EQ(CellAt(kGrid, whole, r, c), kFloatNoData) << r << "," << c;
            continue;
          }
          // The empty part wins only when it is larger: a single polygon of 0.3 loses to 0.7
          // empty, and one of 0.6 beats 0.4.
          const double expected = groups[0].second < 1 - covered ? kFloatNoData : groups[0].first;
          EXPECT_EQ(CellAt(kGrid, whole, r, c), expected)
              << "rule " << static_cast<int>(rule) << " cell " << r << "," << c;
          ++checked;
        }
      }
    }
    for (auto* s : shapes) geos.Destroy(s);
  }
  // Six rounds and two rules visit 391 cells each, 4692 in all; the bound makes sure the skips
  // above leave enough real comparisons.
  EXPECT_GT(checked, 500);
}

// Checks the centre rule against a point test on every cell, with no ties left out. The expected
// value is that of the first feature in key order that contains the centre.
TEST(GeosAgreement, CellCentreWinnersMatchPointInPolygon) {
  Geos geos;
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    const auto features = RandomPolygons(random, 14, true);
    std::vector<GEOSGeometry*> shapes;
    shapes.reserve(features.size());
    for (const auto& f : features) shapes.push_back(geos.Polygon(f));
    const auto whole = Rasterize(kGrid, GeometryKind::Polygon, CellAssignment::CellCenter, features);
    EXPECT_EQ(whole, Rasterize(kGrid, GeometryKind::Polygon, CellAssignment::CellCenter, features, 5));
    for (int r = 0; r < kGrid.rows; ++r) {
      for (int c = 0; c < kGrid.columns; ++c) {
        GEOSGeometry* centre = geos.Point(kGrid.xMin + c + 0.5, kGrid.yMax - r - 0.5);
        double expected = kFloatNoData;
        for (std::size_t i = 0; i < features.size(); ++i) {
          if (geos.Covers(shapes[i], centre)) {
            expected = features[i].value;  // keys ascend: the first is the lowest
            break;
          }
        }
        geos.Destroy(centre);
        EXPECT_EQ(CellAt(kGrid, whole, r, c), expected) << r << "," << c;
      }
    }
    for (auto* s : shapes) geos.Destroy(s);
  }
}

// The same scheme as the area test, with lengths of four-point paths. The empty part of a cell
// does not compete here, so the longest group wins however short it is.
TEST(GeosAgreement, LineWinnersMatchIntersectionLengths) {
  Geos geos;
  std::mt19937 random(99);
  // Points may fall up to 1.3 outside the grid, which spans 0.3 to 23.3 and 0.7 to 17.7, so some
  // paths can cross its outer edge.
  std::uniform_real_distribution<double> x(-1, 24);
  std::uniform_real_distribution<double> y(-1, 18);
  int checked = 0;
  for (int round = 0; round < 6; ++round) {
    std::vector<Feature> features;
    for (int i = 0; i < 25; ++i) {
      Feature f;
      f.key = i + 1;
      f.value = static_cast<double>(random() % 5);
      std::vector<ShapePoint> path;
      path.reserve(4);
      // Braces evaluate left to right, so x is drawn before y and the seed gives the same paths
      // everywhere the distribution does.
      for (int k = 0; k < 4; ++k) path.push_back({x(random), y(random)});
      f.parts.push_back(path);
      features.push_back(std::move(f));
    }
    std::vector<GEOSGeometry*> shapes;
    shapes.reserve(features.size());
    for (const auto& f : features) shapes.push_back(geos.Ring(f.parts[0], false));
    for (CellAssignment rule : {CellAssignment::MaximumLength, CellAssignment::MaximumCombinedLength}) {
      const auto whole = Rasterize(kGrid, GeometryKind::Polyline, rule, features);
      ASSERT_EQ(whole, Rasterize(kGrid, GeometryKind::Polyline, rule, features, 5)) << "blocking changed the result";
      for (int r = 0; r < kGrid.rows; ++r) {
        for (int c = 0; c < kGrid.columns; ++c) {
          const double x0 = kGrid.xMin + c;
          const double y1 = kGrid.yMax - r;
          GEOSGeometry* box = geos.Box(x0, y1 - 1, x0 + 1, y1);
          std::vector<std::pair<double, double>> groups;
          for (std::size_t i = 0; i < features.size(); ++i) {
            const double length = geos.Measure(shapes[i], box, false);
            // Slivers below 1e-5 of a cell side form no group, which also drops features that miss
            // the cell.
            if (length < 1e-5) continue;
            auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
              return rule == CellAssignment::MaximumCombinedLength && g.first == features[i].value;
            });
            if (it == groups.end()) {
              groups.emplace_back(features[i].value, length);
            } else {
              it->second += length;
            }
          }
          geos.Destroy(box);
          std::stable_sort(groups.begin(), groups.end(),
                           [](const auto& a, const auto& b) { return a.second > b.second; });
          if (groups.size() > 1 && groups[0].second - groups[1].second < 1e-5) continue;
          // Cells that no line crosses are compared too: they must hold no data, and they count as
          // checked.
          EXPECT_EQ(CellAt(kGrid, whole, r, c), groups.empty() ? kFloatNoData : groups[0].first)
              << "rule " << static_cast<int>(rule) << " cell " << r << "," << c;
          ++checked;
        }
      }
    }
    for (auto* s : shapes) geos.Destroy(s);
  }
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace mbx::tools::raster
