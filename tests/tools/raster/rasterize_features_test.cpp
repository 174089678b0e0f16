/*
 * Runs RasterizeFeatures over tables held in memory and compares the raster it writes with cells
 * worked out by hand. A test fills a MemoryTable, describes the job in a RasterRequest and reads
 * the result back through GDAL. Several tests change one request step by step, so the order of
 * their assignments matters: what an earlier case set still holds in the next. The failure cases
 * also check the output folder, since a run that is refused, cancelled or broken off must leave
 * nothing there.
 */
#include "tools/raster/rasterize_features.h"

#include <gdal_priv.h>
#include <gdal_rat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"
#include "memory_table.h"
#include "tools/raster/rasterizer.h"

namespace mbx::tools::raster {
namespace {

namespace fs = std::filesystem;
namespace geodata = host::geodata;
namespace geometry = host::geometry;
using testing::MemoryTable;

// The ring is not closed here; the caller repeats the first point at the end, as Square does.
geometry::Path Ring(const std::vector<std::pair<double, double>>& xy) {
  std::vector<geometry::Point> points;
  points.reserve(xy.size());
  for (auto [x, y] : xy) points.push_back({x, y});
  return geometry::Path(std::move(points));
}

// Corners run clockwise from (x0, y0), which is given again as the fifth point to close the ring.
geometry::Geometry Square(double x0, double y0, double x1, double y1) {
  return geometry::Geometry::MakePolygon({Ring({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}})});
}

// The tests address these fields by position: 2 is the text field, 3 the priority and 4 the
// integer code. A new field belongs at the end, or the SetValue calls would fill the wrong one.
std::vector<geodata::Field> FieldsOf(geometry::GeometryType type) {
  geodata::Field id{"OBJECTID", "", geodata::FieldType::ObjectId};
  geodata::Field shape{"Shape", "", geodata::FieldType::Geometry};
  shape.geometryDef = geodata::GeometryDef{type};
  return {id,
          shape,
          {"use", "", geodata::FieldType::String},
          {"rank", "", geodata::FieldType::Double},
          {"code", "", geodata::FieldType::Integer}};
}

// The cells of band 1, row by row.
std::vector<double> Cells(const fs::path& path, int& columns, int& rows) {
  // Reads as doubles whatever type the file stores, so that one helper serves all cell types. On
  // failure the sizes are left untouched, which is why callers start them at 0.
  auto* dataset = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
  EXPECT_NE(dataset, nullptr);
  // The fatal gtest assertions cannot be used in a function that returns a value, so the failure
  // is recorded above and the function leaves by itself.
  if (dataset == nullptr) return {};
  columns = dataset->GetRasterXSize();
  rows = dataset->GetRasterYSize();
  std::vector<double> cells(static_cast<std::size_t>(columns) * rows);
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, columns, rows, cells.data(), columns, rows, GDT_Float64,
                                                0, 0, nullptr),
            CE_None);
  GDALClose(dataset);
  return cells;
}

class RasterizeFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mbx_rasterize_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    GDALAllRegister();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(RasterizeFeaturesTest, PolygonsWithTextValuesAcrossBlocks) {
  MemoryTable table("parcels", FieldsOf(geometry::GeometryType::Polygon),
                    geodata::GeometryDef{geometry::GeometryType::Polygon});
  // The third square lies inside the first and has the same text, so it must change neither the
  // cells nor the number of codes.
  const std::vector<std::tuple<geometry::Geometry, const char*>> parcels{
      {Square(0, 0, 6, 4), "farm"}, {Square(6, 0, 10, 4), "Value"}, {Square(2, 1, 4, 3), "farm"}};
  std::int64_t id = 1;
  for (const auto& [shape, use] : parcels) {
    auto row = table.NewRow(id++);
    row.SetShape(shape);
    row.SetValue(2, host::Variant(use));
    table.Add(std::move(row));
  }
  auto hole = table.NewRow(9);  // a null value takes no part
  hole.SetShape(Square(0, 0, 10, 4));
  table.Add(std::move(hole));

  RasterRequest request;
  request.tool = RasterTool::Polygon;
  request.cellAssignment = "CELL_CENTER";
  request.valueField = "use";
  request.cellSize = 1;
  request.output = folder_ / "landuse";
  // Blocks of 3 cut the 10 by 4 cells into 4 by 2 blocks, with narrower ones at the right and
  // bottom edges, so the shapes cross block borders.
  request.blockSize = 3;
  ASSERT_EQ(RasterizeFeatures(table, request), RunOutcome::Completed);
  EXPECT_EQ(table.Searches(), 1);  // read once, not once per block

  int columns = 0;
  int rows = 0;
  const auto cells = Cells(folder_ / "landuse", columns, rows);
  // No extent is requested, so it comes from the shapes: 10 by 4 units at a cell size of 1.
  ASSERT_EQ(columns, 10);
  ASSERT_EQ(rows, 4);
  for (int r = 0; r < rows; ++r) {
    // Texts become codes: farm is 0 and covers the columns 0 to 5, Value is 1 and covers the rest.
    for (int c = 0; c < columns; ++c) EXPECT_EQ(cells[static_cast<std::size_t>(r * columns + c)], c < 6 ? 0 : 1);
  }
  auto* dataset = static_cast<GDALDataset*>(GDALOpen((folder_ / "landuse").c_str(), GA_ReadOnly));
  ASSERT_NE(dataset, nullptr);
  // Two codes fit into a byte, so the smallest cell type is expected.
  EXPECT_EQ(dataset->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
  const GDALRasterAttributeTable* rat = dataset->GetRasterBand(1)->GetDefaultRAT();
  ASSERT_NE(rat, nullptr);
  ASSERT_EQ(rat->GetRowCount(), 2);
  EXPECT_STREQ(rat->GetNameOfCol(2), "use");
  EXPECT_STREQ(rat->GetValueAsString(0, 2), "farm");
  EXPECT_STREQ(rat->GetValueAsString(1, 2), "Value");
  // Column 1 holds the count: farm covers 6 columns by 4 rows, which makes 24 cells.
  EXPECT_EQ(rat->GetValueAsInt(0, 1), 24);
  GDALClose(dataset);
}

TEST_F(RasterizeFeaturesTest, PointsCountedAndPrioritiesSkipNulls) {
  MemoryTable table("wells", FieldsOf(geometry::GeometryType::Point),
                    geodata::GeometryDef{geometry::GeometryType::Point});
  const std::vector<std::pair<double, double>> at{{0.5, 0.5}, {0.6, 0.4}, {1.5, 0.5}, {1.0, 0.5}};
  std::int64_t id = 1;
  for (auto [x, y] : at) {
    auto row = table.NewRow(id);
    row.SetShape(geometry::Geometry::MakePoint({x, y}));
    // The codes are 10, 20, 30 and 40, so a cell value tells which point it came from.
    row.SetValue(4, host::Variant(static_cast<std::int32_t>(id * 10)));
    row.SetValue(3, id == 2 ? host::Variant(host::Variant::NullValue{}) : host::Variant(1.0));
    table.Add(std::move(row));
    ++id;
  }
  RasterRequest request;
  request.tool = RasterTool::Point;
  // Written in lower case on purpose: rule names are accepted in either case. Counting needs no
  // value field, so none is set yet.
  request.cellAssignment = "count";
  request.cellSize = 1;
  request.extent = host::WKSEnvelope{0, 0, 2, 1};
  request.output = folder_ / "count.tif";
  ASSERT_EQ(RasterizeFeatures(table, request), RunOutcome::Completed);
  int columns = 0;
  int rows = 0;
  auto cells = Cells(folder_ / "count.tif", columns, rows);
  // Points 1, 2 and 4 fall into the left cell and point 3 into the right one.
  ASSERT_EQ(cells, (std::vector<double>{3, 1}));  // the point on x = 1 goes left

  request.cellAssignment = "MOST_FREQUENT";
  request.valueField = "code";
  request.priorityField = "rank";
  request.output = folder_ / "frequent.tif";
  ASSERT_EQ(RasterizeFeatures(table, request), RunOutcome::Completed);
  cells = Cells(folder_ / "frequent.tif", columns, rows);
  // In the left cell the codes 10 and 40 are left with one occurrence each, and 10 is expected to
  // win the tie.
  ASSERT_EQ(cells, (std::vector<double>{10, 30}));  // point 2 has no priority and takes no part
}

TEST_F(RasterizeFeaturesTest, RefusalsFailuresAndCancelsLeaveNoOutput) {
  MemoryTable table("parcels", FieldsOf(geometry::GeometryType::Polygon),
                    geodata::GeometryDef{geometry::GeometryType::Polygon});
  for (std::int64_t id = 1; id <= 3; ++id) {
    auto row = table.NewRow(id);
    row.SetShape(Square(0, 0, 4, 4));
    row.SetValue(4, host::Variant(static_cast<std::int32_t>(id)));
    table.Add(std::move(row));
  }
  RasterRequest request;
  request.tool = RasterTool::Polygon;
  request.valueField = "code";
  request.cellSize = 1;
  request.blockSize = 2;
  request.output = folder_ / "out.tif";
  // The callback is asked whether to go on; false from the first call ends the run with a normal
  // result, not an exception.
  EXPECT_EQ(RasterizeFeatures(table, request, [] { return false; }), RunOutcome::Cancelled);
  EXPECT_FALSE(fs::exists(request.output));
  // The table has three rows, so reading breaks off before its end and the table's own error must
  // reach the caller.
  table.FailAfter(2);
  EXPECT_THROW(RasterizeFeatures(table, request), geodata::GeodataError);
  EXPECT_FALSE(fs::exists(request.output));
  // A limit beyond the three rows turns the failure off again; otherwise the cases below could
  // throw for the wrong reason.
  table.FailAfter(100);
  // NaN needs its own case because it compares false with every number, so a test such as "size <=
  // 0" does not catch it.
  for (double bad : {-1.0, std::nan("")}) {
    request.cellSize = bad;
    EXPECT_THROW(RasterizeFeatures(table, request), RasterizeError) << bad;
  }
  request.cellSize = 1;
  request.valueField = "missing";
  EXPECT_THROW(RasterizeFeatures(table, request), RasterizeError);
  // The field is valid again below, so what is refused here is the polyline tool on a table of
  // polygons.
  request.tool = RasterTool::Polyline;
  request.valueField = "code";
  EXPECT_THROW(RasterizeFeatures(table, request), RasterizeError);
  // The folder must be wholly empty, which also covers files written beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 0);
}

// The table has no rows, so the refusal has to come from the field definitions and not from a
// value met while reading.
TEST_F(RasterizeFeaturesTest, TextCodesCannotBeSummed) {
  MemoryTable table("wells", FieldsOf(geometry::GeometryType::Point),
                    geodata::GeometryDef{geometry::GeometryType::Point});
  RasterRequest request;
  request.tool = RasterTool::Point;
  request.valueField = "use";
  request.output = folder_ / "out.tif";
  for (const char* rule : {"SUM", "MEAN", "RANGE", "STANDARD_DEVIATION"}) {
    request.cellAssignment = rule;
    EXPECT_THROW(RasterizeFeatures(table, request), RasterizeError) << rule;
  }
  // MEAN suits numbers, so this case turns on the field alone: the shape could give a value only
  // through Z or M.
  request.cellAssignment = "MEAN";
  request.valueField = "Shape";  // a class without Z or M values
  EXPECT_THROW(RasterizeFeatures(table, request), RasterizeError);
}

}  // namespace
}  // namespace mbx::tools::raster
