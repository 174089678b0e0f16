#include "host/framework/geodata_catalog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/framework/gp_decode.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"

namespace mbx::host::framework {
namespace {

class GeodataCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) / ("mbx_catalog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    database_ = (folder_ / "city.gpkg").string();
    auto workspace = geodata::OpenWorkspace(FileSystemPath(database_), geodata::OpenMode::CreateIfMissing);
    geodata::Field id{.name = "OBJECTID", .type = geodata::FieldType::ObjectId};
    geodata::Field shape{.name = "Shape", .type = geodata::FieldType::Geometry};
    shape.geometryDef = geodata::GeometryDef{.type = geometry::GeometryType::Polyline};
    geodata::Field name{.name = "NAME", .alias = "Street name", .type = geodata::FieldType::String};
    workspace->CreateTable("roads", geodata::Fields({id, shape, name}));
    workspace->CreateTable("owners", geodata::Fields({id, name}));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string database_;
  std::shared_ptr<const DatasetCatalog> catalog_ = MakeGeodataCatalog();
};

TEST_F(GeodataCatalogTest, DescribesWorkspacesClassesAndTables) {
  EXPECT_EQ(catalog_->Describe(database_)->kind, DataTypeKind::Workspace);
  const auto roads = catalog_->Describe(database_ + "/ROADS");
  ASSERT_TRUE(roads);
  EXPECT_EQ(roads->kind, DataTypeKind::FeatureClass);
  EXPECT_EQ(roads->geometryType, 3);
  ASSERT_EQ(roads->fields.size(), 3u);
  EXPECT_EQ(roads->fields[2].name, "NAME");
  EXPECT_EQ(roads->fields[2].fieldType, 4);
  EXPECT_EQ(catalog_->Describe(database_ + "/owners")->kind, DataTypeKind::Table);
  EXPECT_FALSE(catalog_->Describe(database_ + "/rivers"));
  EXPECT_FALSE(catalog_->Describe((folder_ / "missing.gpkg/roads").string()));
}

// Descriptions of a GeoPackage are kept while the file stays as it was: a change made at once after one, within the
// same tick of the file's clock and without growing the file, is seen by the next.
TEST_F(GeodataCatalogTest, AChangedDatabaseIsDescribedAnew) {
  ASSERT_EQ(catalog_->Describe(database_ + "/roads")->fields.size(), 3u);
  ASSERT_EQ(catalog_->Describe(database_ + "/roads")->fields.size(), 3u);
  const auto size = std::filesystem::file_size(database_);
  {
    auto workspace = geodata::OpenWorkspace(FileSystemPath(database_), geodata::OpenMode::Update);
    workspace->OpenTable("roads")->AddField({.name = "WIDTH", .type = geodata::FieldType::Double});
  }
  EXPECT_EQ(std::filesystem::file_size(database_), size);
  const auto roads = catalog_->Describe(database_ + "/roads");
  ASSERT_TRUE(roads);
  ASSERT_EQ(roads->fields.size(), 4u);
  EXPECT_EQ(roads->fields[3].name, "WIDTH");
}

TEST_F(GeodataCatalogTest, ASingleFileSourceIsItsOwnTable) {
  const std::string geojson = (folder_ / "places.geojson").string();
  std::ofstream(geojson) << R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": )"
                         << R"({"NAME": "Alpha", "POP": 5}, "geometry": {"type": "Point", "coordinates": [1, 2]}}]})";
  const auto places = catalog_->Describe(geojson);
  ASSERT_TRUE(places);
  EXPECT_EQ(places->kind, DataTypeKind::FeatureClass);
  EXPECT_EQ(places->geometryType, 1);
  const bool hasPop =
      std::any_of(places->fields.begin(), places->fields.end(), [](const auto& field) { return field.name == "POP"; });
  EXPECT_TRUE(hasPop);
}

TEST_F(GeodataCatalogTest, ChecksWhereClausesOnTheStore) {
  EXPECT_EQ(catalog_->CheckWhereClause(database_ + "/roads", "NAME = 'Main'"), std::nullopt);
  EXPECT_TRUE(catalog_->CheckWhereClause(database_ + "/roads", "NAEM = 'Main'"));
  EXPECT_TRUE(catalog_->CheckWhereClause(database_ + "/roads", "NAME = 'a') OR (1 = 1"));
}

TEST_F(GeodataCatalogTest, DeletesOnlyADatasetOfTheExpectedKind) {
  EXPECT_EQ(catalog_->Delete(database_ + "/owners", {DataTypeKind::FeatureClass}), Status::Fail);
  EXPECT_TRUE(catalog_->Describe(database_ + "/owners"));
  EXPECT_EQ(catalog_->Delete(database_, {DataTypeKind::FeatureClass}), Status::Fail);  // a database is no class
  EXPECT_TRUE(std::filesystem::exists(database_));
  EXPECT_EQ(catalog_->Delete(database_ + "/roads", {DataTypeKind::FeatureClass}), Status::Ok);
  EXPECT_FALSE(catalog_->Describe(database_ + "/roads"));
  EXPECT_TRUE(catalog_->Describe(database_ + "/owners"));

  // A whole workspace goes only where one is asked for, and only a store that is written here.
  for (const char* name : {"plain.gdb", "notes.gpkg"}) {
    const auto path = folder_ / name;
    if (path.extension() == ".gdb") {
      std::filesystem::create_directory(path);
      std::ofstream(path / "report.txt") << "keep";
    } else {
      std::ofstream(path) << "keep";
    }
    EXPECT_EQ(catalog_->Delete(path.string(), {DataTypeKind::Workspace}), Status::InvalidArgument) << name;
    EXPECT_TRUE(std::filesystem::exists(path)) << name;
  }
  EXPECT_EQ(catalog_->Delete(database_, {DataTypeKind::Workspace}), Status::Ok);
  EXPECT_FALSE(std::filesystem::exists(database_));
}

TEST_F(GeodataCatalogTest, DecodesLayersAndViewsWithTheirClauses) {
  const auto roads = DecodeFeatureLayer(Value::Dataset({database_ + "/roads", "NAME = 'Main'", ""}));
  EXPECT_EQ(roads.table->Name(), "roads");
  EXPECT_EQ(roads.filter.whereClause, "NAME = 'Main'");
  EXPECT_EQ(DecodeTableView(Value::Text(database_ + "/owners")).table->Name(), "owners");
  EXPECT_THROW(DecodeFeatureLayer(Value::Text(database_ + "/owners")), geodata::GeodataError);
  EXPECT_THROW(DecodeTableView(Value::Text(database_ + "/rivers")), geodata::GeodataError);
  EXPECT_THROW(DecodeTableView(Value()), geodata::GeodataError);

  geodata::QueryFilter filter;
  EnvironmentManager environment;
  UpdateQueryFilterByAOI(filter, environment);
  EXPECT_FALSE(filter.extent);
  environment.Set(env::kExtent, "0,0,10,5");
  UpdateQueryFilterByAOI(filter, environment);
  ASSERT_TRUE(filter.extent);
  EXPECT_EQ(filter.extent->yMax, 5.0);
}

}  // namespace
}  // namespace mbx::host::framework
