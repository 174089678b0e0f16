// The tools' Validate: what it tells of the raster that Execute will write.
#include "tools/raster/raster_tool.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "host/framework/geodata_catalog.h"
#include "host/framework/output_description.h"

namespace mbx::tools::raster {
namespace {

namespace fs = std::filesystem;
namespace fw = host::framework;

/// The tool without the component frame that counts its references.
struct PointTool : GPPoint2Raster {
  // The tests call the tool directly and the fixture's optional owns it, so no interface is handed
  // out, and the fixed counts below mean that Release never destroys it.
  host::Status QueryInterface(const host::InterfaceId&, void**) override { return host::Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};

// Each test gets a fresh tool and a GeoPackage with one point layer. The parameter values stay in
// the fixture, so a test can validate several times in a row and see what a later call does to an
// earlier result.
class RasterToolValidate : public ::testing::Test {
 protected:
  void SetUp() override {
    GDALAllRegister();
    folder_ = fs::temp_directory_path() / ("mbx_raster_tool_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fw::SetDefaultCatalog(fw::MakeGeodataCatalog());  // before the tool, as the library does at load time
    tool_.emplace();
    // Points spanning 1000 x 400 map units, with a whole-numbered and a fractional field.
    GDALDataset* dataset = GetGDALDriverManager()->GetDriverByName("GPKG")->Create((folder_ / "in.gpkg").c_str(), 0, 0,
                                                                                   0, GDT_Unknown, nullptr);
    ASSERT_NE(dataset, nullptr);
    OGRLayer* layer = dataset->CreateLayer("pts", nullptr, wkbPoint, nullptr);
    OGRFieldDefn count("count", OFTInteger), level("level", OFTReal);
    layer->CreateField(&count);
    layer->CreateField(&level);
    // Two points in opposite corners are enough to fix the extent. Both fields are filled, so
    // either can serve as the value field.
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{1000.0, 400.0}}) {
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetField(0, 1);
      feature.SetField(1, 0.5);
      OGRPoint point(x, y);
      feature.SetGeometry(&point);
      ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    // Closing writes the layer to disk; the tool opens the file by its path and would otherwise
    // not be sure to find the points.
    GDALClose(dataset);
  }
  void TearDown() override {
    // The reverse of the order in SetUp: the tool goes before the catalog it was created under.
    tool_.reset();
    fw::SetDefaultCatalog(nullptr);
    fs::remove_all(folder_);
  }

  // Plays the part of a user who fills in the parameters, then returns what the tool says of its
  // output, or null if it says nothing. Use the returned pointer before the next call, because
  // that call fills values_ again.
  const fw::OutputDescription* Validate(const std::string& valueField, const std::string& rule,
                                        const std::string& output) {
    EXPECT_EQ(tool_->ParameterInfo(&values_), host::Status::Ok);
    values_[kInFeatures].SetByUser(fw::Value::Text((folder_ / "in.gpkg" / "pts").string()));
    values_[kValueField].SetByUser(fw::Value::Text(valueField));
    values_[kOutRaster].SetByUser(fw::Value::Text(output));
    // An empty rule leaves the parameter unset, so the tool's default rule applies.
    if (!rule.empty()) values_[kCellAssignment].SetByUser(fw::Value::Text(rule));
    // The status stays Ok even for refused values; such errors are found in the message of the
    // parameter concerned.
    EXPECT_EQ(tool_->Validate(values_, true, environment_), host::Status::Ok);
    return fw::GetOutputDescription(values_, kOutRaster);
  }

  fs::path folder_;
  std::optional<PointTool> tool_;
  fw::ParameterArray values_;
  fw::EnvironmentManager environment_;
};

TEST_F(RasterToolValidate, DescribesExtentCellSizeAndKindOfCells) {
  const auto* description = Validate("level", "", (folder_ / "out.tif").string());
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->kind, fw::DataTypeKind::RasterDataset);
  ASSERT_TRUE(description->extent);
  EXPECT_EQ(description->extent->xMax, 1000.0);
  EXPECT_EQ(description->extent->yMax, 400.0);
  // The extent is 1000 by 400, so the shorter side gives 400 / 250 = 1.6.
  EXPECT_DOUBLE_EQ(description->cellSize, 1.6);  // the default: the shorter side over 250
  EXPECT_FALSE(description->integerCells);

  struct Case {
    const char* field;
    const char* rule;
    bool integer;
  };
  // The kind of cells depends on field and rule together: whole numbers stay whole under the
  // default rule, their mean can be fractional, and a count is whole even over a fractional field.
  for (const Case& c : {Case{"count", "", true}, Case{"count", "MEAN", false}, Case{"level", "COUNT", true}}) {
    description = Validate(c.field, c.rule, (folder_ / "out.tif").string());
    ASSERT_NE(description, nullptr) << c.field << " " << c.rule;
    EXPECT_EQ(description->integerCells, c.integer) << c.field << " " << c.rule;
  }
}

TEST_F(RasterToolValidate, ValuesWithAnErrorDescribeNothing) {
  // This call must succeed first, so that there is a description for the next one to drop.
  ASSERT_NE(Validate("count", "", (folder_ / "out.tif").string()), nullptr);
  // A raster inside a GeoPackage is refused; the description of the earlier values goes with it.
  EXPECT_EQ(Validate("count", "", (folder_ / "in.gpkg" / "raster").string()), nullptr);
  EXPECT_EQ(values_[kOutRaster].message.severity, fw::MessageSeverity::Error);
}

}  // namespace
}  // namespace mbx::tools::raster
