// Cell-centre rasterizing agrees with gdal_rasterize, away from centres that lie on a boundary.

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "engine_harness.h"

namespace mbx::tools::raster {
namespace {

namespace fs = std::filesystem;
using testing::Feature;

// The vertices sit at equal angle steps with their own random radius, so the ring winds once
// around the centre and never crosses itself. `random() % 9` gives 5 to 13 vertices.
std::vector<ShapePoint> Star(std::mt19937& random, double cx, double cy, double r0, double r1, bool clockwise) {
  std::uniform_real_distribution<double> radius(r0, r1);
  const int n = 5 + static_cast<int>(random() % 9);
  std::vector<ShapePoint> ring;
  for (int i = 0; i < n; ++i) {
    // With y pointing up, a negative step walks clockwise: with n = 5 the second vertex lies at
    // -72 degrees.
    const double angle = (clockwise ? -1 : 1) * 2 * M_PI * i / n;
    const double r = radius(random);
    ring.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  // Repeating the first point as an exact copy closes the ring without a rounding gap.
  ring.push_back(ring.front());
  return ring;
}

// The first part becomes the outer ring and later parts become holes. `addRing` stores a copy, so
// the local ring may end with each pass.
OGRPolygon ToOgr(const Feature& f) {
  OGRPolygon polygon;
  for (const auto& part : f.parts) {
    OGRLinearRing ring;
    for (const auto& p : part) ring.addPoint(p.x, p.y);
    polygon.addRing(&ring);
  }
  return polygon;
}

TEST(GdalRasterizeAgreement, CellCentreMatchesAwayFromTies) {
  if (std::system("gdal_rasterize --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "gdal_rasterize is not installed";
  GDALAllRegister();
  // The process id keeps test processes running at the same time out of each other's folder; a
  // leftover with the same name is removed first.
  const fs::path folder = fs::temp_directory_path() / ("mbx_gdal_agreement_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);

  // The fixed seed repeats the same polygons on each run, as long as the draws below stay in the
  // same order.
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> x(0, 60);
  std::uniform_real_distribution<double> y(0, 40);
  std::vector<Feature> features;
  for (int i = 0; i < 40; ++i) {
    Feature f;
    f.key = i + 1;
    // Values run from 1 to 40 and never reach 0, which leaves 0 free to mark cells that no polygon
    // burned.
    f.value = i + 1;
    const double cx = x(random);
    const double cy = y(random);
    f.parts.push_back(Star(random, cx, cy, 2, 6, true));
    if (i % 4 == 0) f.parts.push_back(Star(random, cx, cy, 0.5, 1.8, false));
    features.push_back(std::move(f));
  }
  // gdal_rasterize burns in order and the last one stays: write the lowest key last.
  const fs::path input = folder / "polygons.gpkg";
  {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GPKG");
    GDALDataset* dataset = driver->Create(input.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayer* layer = dataset->CreateLayer("polygons", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn field("value", OFTInteger);
    layer->CreateField(&field);
    // The test runs before the decrement, so the unsigned index visits 39 down to 0 without
    // wrapping inside the body.
    for (std::size_t i = features.size(); i-- > 0;) {
      const Feature& f = features[i];
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetField(0, static_cast<int>(f.value));
      OGRPolygon polygon = ToOgr(f);
      feature.SetGeometry(&polygon);
      ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // Closing writes the file out; the separate process below must find it complete.
    GDALClose(dataset);
  }
  // The grid spans x from -3.3 to 66.7 and y from -4.3 to 46.1. Polygons can reach -6 on the left
  // and bottom, so clipping at those edges is exercised too.
  const RasterGrid grid{-3.3, 46.1, 0.7, 100, 72};
  const fs::path peer = folder / "peer.tif";
  // Both sides need the same extent and cell count, or cells would not pair up. 0.7 repeats the
  // cell side given in the grid.
  const std::string command = "gdal_rasterize -q -a value -a_nodata 0 -ot Int32 -te " + std::to_string(grid.xMin) +
                              " " + std::to_string(grid.yMax - grid.rows * 0.7) + " " +
                              std::to_string(grid.xMin + grid.columns * 0.7) + " " + std::to_string(grid.yMax) +
                              " -ts " + std::to_string(grid.columns) + " " + std::to_string(grid.rows) + " " +
                              input.string() + " " + peer.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::int32_t> theirs(static_cast<std::size_t>(grid.columns) * grid.rows);
  {
    auto* dataset = static_cast<GDALDataset*>(GDALOpen(peer.c_str(), GA_ReadOnly));
    ASSERT_NE(dataset, nullptr);
    ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.columns, grid.rows, theirs.data(), grid.columns,
                                                  grid.rows, GDT_Int32, 0, 0, nullptr),
              CE_None);
    GDALClose(dataset);
  }
  // Blocks of 16 do not divide 100 x 72 evenly, so short blocks at the ends are covered.
  const auto ours = testing::Rasterize(grid, GeometryKind::Polygon, CellAssignment::CellCenter, features, 16);

  std::vector<OGRPolygon> shapes;
  shapes.reserve(features.size());
  for (const auto& f : features) shapes.push_back(ToOgr(f));
  int compared = 0;
  int ties = 0;
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      const OGRPoint centre(grid.xMin + (c + 0.5) * 0.7, grid.yMax - (r + 0.5) * 0.7);
      bool tie = false;
      for (const auto& shape : shapes) {
        // The distance is taken to the outline, because the distance to the polygon itself is 0
        // for each point inside. `Boundary` returns a new geometry that must be deleted here.
        OGRGeometry* boundary = shape.Boundary();
        tie = tie || boundary->Distance(&centre) < 1e-6;
        delete boundary;
      }
      if (tie) {
        ++ties;
        continue;
      }
      const std::size_t i = static_cast<std::size_t>(r) * grid.columns + static_cast<std::size_t>(c);
      const double expected = theirs[i] == 0 ? kFloatNoData : theirs[i];
      EXPECT_EQ(ours[i], expected) << "cell " << r << "," << c;
      ++compared;
    }
  }
  // Each of the 7200 cells is counted either as compared or as a tie, so these bounds stop the
  // test from passing by skipping most cells.
  EXPECT_GT(compared, 7000);
  EXPECT_LT(ties, 10);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mbx::tools::raster
