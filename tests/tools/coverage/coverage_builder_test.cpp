/*
 * Checks what a coverage build reports and what it leaves on disk, for input that fails, is
 * refused, is empty or is cancelled, and for one build that succeeds. The fixture gives each test
 * its own scratch directory and one message list. Build runs a CoverageBuilder over tables held in
 * memory, with the output at "cov" under that directory, so a test can look at the status, the
 * messages and whether "cov" exists. RegisteredClassName is tested apart, against a map of names
 * already in use.
 */
#include "tools/coverage/coverage_builder.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "../raster/memory_table.h"
#include "host/geometry/wkt.h"

namespace mbx::tools::coverage {
namespace {

namespace fs = std::filesystem;
using host::Status;
using host::geodata::Field;
using host::geodata::FieldType;
using host::geometry::GeometryType;
using host::topology::CoverageClass;
using raster::testing::MemoryTable;

std::shared_ptr<MemoryTable> Table(GeometryType type, const std::vector<std::string>& wkts) {
  Field id;
  id.name = "OBJECTID";
  id.type = FieldType::ObjectId;
  Field shape;
  shape.name = "Shape";
  shape.type = FieldType::Geometry;
  auto table = std::make_shared<MemoryTable>("main.roads", std::vector<Field>{id, shape},
                                             host::geodata::GeometryDef{type, false, false, {}});
  std::int64_t n = 0;
  for (const auto& wkt : wkts) {
    // Ids are raised before use, so rows are numbered from 1 in the order of the texts.
    auto row = table->NewRow(++n);
    row.SetShape(host::geometry::FromWkt(wkt));
    table->Add(std::move(row));
  }
  return table;
}

CoverageInputDescriptor Input(std::shared_ptr<MemoryTable> table, CoverageClass code) {
  CoverageInputDescriptor input;
  input.featureClass = std::move(table);
  input.classCode = code;
  // Error messages are matched against this path, so the failure test must change along with it.
  input.catalogPath = "in.gpkg/roads";
  return input;
}

class CoverageBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("coverage_builder_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that crashed may have left the same name behind, and a stale "cov" would upset the
    // checks that no output exists.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// Builds and closes; the close must find everything given back whatever the build's outcome.
  Status Build(const FeatureInputs& inputs, host::framework::TrackCancel* cancel = nullptr) {
    CoverageBuilder builder(inputs, cancel, messages_, 0.001, true, {});
    // The status is kept before Close, so that a failure on closing is reported on its own and
    // doesn't replace the build's outcome.
    const Status status = builder.BuildCoverage((dir_ / "cov").string());
    EXPECT_EQ(builder.Close(), Status::Ok);
    return status;
  }
  // Searches error messages only, for a part of their text. The list is not emptied between
  // builds, so a second build in one test still sees the errors of the first.
  bool ErrorMentions(const std::string& text) const {
    return std::ranges::any_of(messages_.Messages(), [&](const host::framework::GPMessage& m) {
      return m.type == host::framework::MessageType::Error && m.text.find(text) != std::string::npos;
    });
  }

  fs::path dir_;
  host::framework::GPMessages messages_;
};

TEST_F(CoverageBuilderTest, ACursorFailureFailsTheBuildNamingTheInput) {
  auto table = Table(GeometryType::Polyline, {"LINESTRING(0 0,1 1)", "LINESTRING(0 1,1 0)"});
  // With two rows in the table, a limit of one lets the failure come after reading has begun.
  table->FailAfter(1);
  EXPECT_EQ(Build({Input(table, CoverageClass::Arc)}), Status::Fail);
  EXPECT_TRUE(ErrorMentions("in.gpkg/roads")) << "no error names the input";
  EXPECT_TRUE(ErrorMentions("the store failed"));
  EXPECT_FALSE(fs::exists(dir_ / "cov"));
}

TEST_F(CoverageBuilderTest, ARefusedInputFailsTheBuild) {
  // The refused input stands second, so a good input ahead of it must neither rescue the build nor
  // leave output behind.
  const FeatureInputs inputs{Input(Table(GeometryType::Polyline, {"LINESTRING(0 0,1 1)"}), CoverageClass::Arc),
                             Input(Table(GeometryType::Point, {"POINT(0 0)"}), CoverageClass::Polygon)};
  EXPECT_EQ(Build(inputs), Status::Fail);
  EXPECT_TRUE(ErrorMentions("holds no polygons"));
  EXPECT_FALSE(fs::exists(dir_ / "cov"));
  // Points are refused as nodes too. Only the status is checked, since messages_ still holds the
  // errors of the build above.
  EXPECT_EQ(Build({Input(Table(GeometryType::Point, {"POINT(0 0)"}), CoverageClass::Node)}), Status::Fail);
}

TEST_F(CoverageBuilderTest, NoFeatureIsAnEmptyOutput) {
  // A table without rows is no failure: it has a status of its own, and still nothing is written.
  EXPECT_EQ(Build({Input(Table(GeometryType::Polyline, {}), CoverageClass::Arc)}), kEmptyOutput);
  EXPECT_FALSE(fs::exists(dir_ / "cov"));
}

TEST_F(CoverageBuilderTest, ACancelEndsTheBuildWithoutOutput) {
  host::framework::TrackCancel cancel;
  // Cancelled before the build starts, so the result doesn't depend on timing.
  cancel.Cancel();
  EXPECT_EQ(Build({Input(Table(GeometryType::Polyline, {"LINESTRING(0 0,1 1)"}), CoverageClass::Arc)}, &cancel),
            Status::Abort);
  EXPECT_FALSE(fs::exists(dir_ / "cov"));
}

TEST_F(CoverageBuilderTest, EachProgressMessageIsShownOnce) {
  // Two inputs, because a message sent once per input would then be counted twice.
  const FeatureInputs inputs{
      Input(Table(GeometryType::Polyline, {"LINESTRING(0 0,10 10)"}), CoverageClass::Arc),
      Input(Table(GeometryType::Polygon, {"POLYGON((0 0,10 0,10 10,0 0))"}), CoverageClass::Polygon)};
  ASSERT_EQ(Build(inputs), Status::Ok);
  for (const char* text : {"Reading Features...", "Cracking Features...", "Assembling Features..."}) {
    EXPECT_EQ(std::ranges::count_if(messages_.Messages(), [&](const auto& m) { return m.text == text; }), 1) << text;
  }
}

TEST(RegisteredClassNames, PrefixesAndSuffixes) {
  std::map<std::string, std::size_t> taken;
  // With an empty first name the second one serves, cut after its dot.
  EXPECT_EQ(RegisteredClassName("", "owner.roads", taken), "roads");
  taken["roads"] = 0;
  EXPECT_EQ(RegisteredClassName("", "owner.roads", taken), "roads0");
  taken["roads0"] = 1;
  // The clash with "roads" is found despite the capitals, and as the suffix 0 is in use as well,
  // the next number is taken.
  EXPECT_EQ(RegisteredClassName("ROADS", "x", taken), "ROADS1");
  // A name that starts with a digit or an underscore gets an "a" in front.
  EXPECT_EQ(RegisteredClassName("5a", "x", taken), "a5a");
  EXPECT_EQ(RegisteredClassName("_x", "x", taken), "a_x");
  EXPECT_EQ(RegisteredClassName("", "plain", taken), "plain");
}

}  // namespace
}  // namespace mbx::tools::coverage
