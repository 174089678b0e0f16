/*
 * Writes small rasters through RasterDatasetWriter and reads them back with GDAL directly, so the
 * writer is checked by an independent reader. A test fills in a definition, hands over blocks of
 * cells and then commits; the target path appears with the commit, and a writer that goes out of
 * scope without one leaves an earlier raster as it was. The fixture gives each test a folder of
 * its own, which also lets the last test compare everything left on disk with an exact list of
 * names.
 */
#include "host/geodata/raster_dataset.h"

#include <gdal_priv.h>
#include <gdal_rat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {
namespace {

namespace fs = std::filesystem;

class RasterDatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run at the same time out of each
    // other's folder.
    folder_ = fs::temp_directory_path() / ("mbx_raster_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The grid has its upper left corner at (100, 200) and 5 by 3 cells of size 2, so it covers x
  // from 100 to 110 and y from 194 to 200.
  RasterDefinition Definition(const fs::path& name, RasterCellType type = RasterCellType::Int16) const {
    RasterDefinition d;
    d.path = folder_ / name;
    d.columns = 5;
    d.rows = 3;
    d.xMin = 100;
    d.yMax = 200;
    d.cellSize = 2;
    d.cellType = type;
    // The no-data value has to fit the cell type: the lowest 32-bit float for Float64, the lowest
    // 16-bit integer otherwise.
    d.noData = type == RasterCellType::Float64 ? -3.4028234663852886e38 : -32768;
    d.spatialReferenceWkt =
        R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]])";
    return d;
  }

  fs::path folder_;
};

TEST_F(RasterDatasetTest, WritesTiledCompressedGeoTiffWithValueTable) {
  RasterDatasetWriter writer(Definition("out.tif"));
  // A 3 x 3 block; the columns 3 and 4 are never written. Rows lie 4 cells apart in the buffer.
  const std::int16_t cells[12] = {0, 1, 1, -32768, 2, 2, 0, -32768, 1, 1, 1, -32768};
  // The arguments are first column, first row, width, height, data and row stride in cells. With a
  // width of 3 and a stride of 4, the last number of each buffer row is stepped over.
  writer.WriteBlock(0, 0, 3, 3, reinterpret_cast<const std::byte*>(cells), 4);
  EXPECT_FALSE(fs::exists(folder_ / "out.tif"));  // written beside the target until Commit
  // A cell value is the index of its text: 0 is forest, 1 is water, 2 is road.
  const RasterDatasetWriter::ValueTexts texts{"value", {"forest", "water", "road"}};
  writer.Commit(&texts);

  GDALAllRegister();
  auto* dataset = static_cast<GDALDataset*>(GDALOpen((folder_ / "out.tif").c_str(), GA_ReadOnly));
  ASSERT_NE(dataset, nullptr);
  EXPECT_STREQ(dataset->GetDriver()->GetDescription(), "GTiff");
  EXPECT_STREQ(dataset->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
  GDALRasterBand* band = dataset->GetRasterBand(1);
  int bx = 0;
  int by = 0;
  band->GetBlockSize(&bx, &by);
  // Tiles keep their full size although the raster has only 5 by 3 cells; a strip layout would
  // report a block width of 5.
  EXPECT_EQ(bx, 256);
  EXPECT_EQ(by, 256);
  double transform[6];
  dataset->GetGeoTransform(transform);
  EXPECT_EQ(transform[0], 100);
  EXPECT_EQ(transform[3], 200);
  // Negative because rows run downwards from yMax.
  EXPECT_EQ(transform[5], -2);
  ASSERT_NE(dataset->GetSpatialRef(), nullptr);
  EXPECT_STREQ(dataset->GetSpatialRef()->GetAuthorityCode(nullptr), "4326");
  int hasNoData = 0;
  EXPECT_EQ(band->GetNoDataValue(&hasNoData), -32768);
  std::int16_t back[15];
  ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 5, 3, back, 5, 3, GDT_Int16, 0, 0, nullptr), CE_None);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[2], 1);
  EXPECT_EQ(back[3], -32768);  // never written
  // Row 2, column 4 (2 * 5 + 4 = 14), also outside the written block.
  EXPECT_EQ(back[14], -32768);
  double minimum = 0;
  double maximum = 0;
  double mean = 0;
  double deviation = 0;
  // With force set to false GDAL does not scan the cells and gives a warning if no statistics are
  // stored, so CE_None shows that they were saved with the raster. The minimum of 0 then shows
  // that no-data cells were left out of them.
  ASSERT_EQ(band->GetStatistics(false, false, &minimum, &maximum, &mean, &deviation), CE_None);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 2);
  const GDALRasterAttributeTable* table = band->GetDefaultRAT();
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->GetColumnCount(), 3);
  EXPECT_STREQ(table->GetNameOfCol(0), "Value");
  EXPECT_STREQ(table->GetNameOfCol(1), "Count");
  EXPECT_STREQ(table->GetNameOfCol(2), "value_1");  // not a second "Value"
  ASSERT_EQ(table->GetRowCount(), 3);
  EXPECT_EQ(table->GetValueAsInt(1, 0), 1);
  // The value 1 occurs twice in the first row of the block, not in the second and three times in
  // the third.
  EXPECT_EQ(table->GetValueAsInt(1, 1), 5);
  EXPECT_STREQ(table->GetValueAsString(2, 2), "road");
  GDALClose(dataset);
}

TEST_F(RasterDatasetTest, PathWithoutExtensionIsAGeoTiffThereAndImgByExtension) {
  for (const char* name : {"landuse", "land.img"}) {
    RasterDatasetWriter writer(Definition(name, RasterCellType::Float64));
    const double cells[5] = {1.5, 2.5, 3.5, 4.5, 5.5};
    // Just row 1 is written; the read below takes its last cell, column 4, which must come back as
    // 5.5 in both formats.
    writer.WriteBlock(0, 1, 5, 1, reinterpret_cast<const std::byte*>(cells), 5);
    writer.Commit();
    auto* dataset = static_cast<GDALDataset*>(GDALOpen((folder_ / name).c_str(), GA_ReadOnly));
    ASSERT_NE(dataset, nullptr) << name;
    // HFA is GDAL's name for the driver of .img files.
    EXPECT_STREQ(dataset->GetDriver()->GetDescription(), std::string(name) == "landuse" ? "GTiff" : "HFA");
    double v = 0;
    ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 4, 1, 1, 1, &v, 1, 1, GDT_Float64, 0, 0, nullptr), CE_None);
    EXPECT_EQ(v, 5.5);
    GDALClose(dataset);
  }
}

TEST_F(RasterDatasetTest, RefusedPathsAndAbandonedRunsLeaveTheOldOutput) {
  { std::ofstream(folder_ / "city.gpkg") << "x"; }
  // city.gpkg exists as a plain file, so this path asks for a raster inside a GeoPackage.
  EXPECT_THROW(RasterDatasetWriter(Definition("city.gpkg/land")), GeodataError);
  EXPECT_THROW(RasterDatasetWriter(Definition("land.png")), GeodataError);
  { std::ofstream(folder_ / "notes.tif") << "old"; }
  EXPECT_THROW(RasterDatasetWriter(Definition("notes.tif")), GeodataError);  // not a raster: never replaced
  EXPECT_THROW(DeleteRaster(folder_ / "notes.tif"), GeodataError);
  EXPECT_TRUE(fs::exists(folder_ / "notes.tif"));
  const std::int16_t old[15] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  {
    RasterDatasetWriter writer(Definition("old.tif"));
    writer.WriteBlock(0, 0, 5, 3, reinterpret_cast<const std::byte*>(old), 5);
    writer.Commit();
  }
  {
    RasterDatasetWriter writer(Definition("old.tif"));
    // The block would cover columns 4 and 5, but the last column of the grid is 4.
    EXPECT_THROW(writer.WriteBlock(4, 2, 2, 1, reinterpret_cast<const std::byte*>(old), 2), GeodataError);
  }  // abandoned
  auto* dataset = static_cast<GDALDataset*>(GDALOpen((folder_ / "old.tif").c_str(), GA_ReadOnly));
  ASSERT_NE(dataset, nullptr);
  std::int16_t cell = 0;
  // This is the cell at which the refused block began; it still holds the 3 of the committed run.
  ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 4, 2, 1, 1, &cell, 1, 1, GDT_Int16, 0, 0, nullptr), CE_None);
  EXPECT_EQ(cell, 3);
  GDALClose(dataset);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
  // A directory iterator gives names in no fixed order, so they are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"city.gpkg", "notes.tif", "old.tif", "old.tif.aux.xml"}));  // no leftovers
}

}  // namespace
}  // namespace mbx::host::geodata
