#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>

#include <gtest/gtest.h>

#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"
#include "host/geometry/wkt.h"

namespace mbx::host::geodata {
namespace {

using geometry::FromWkt;
using geometry::GeometryType;
using geometry::SpatialReference;

// Runs one of GDAL's own command-line tools and returns what it prints.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  pclose(pipe);
  return out;
}

class GeodataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs of the same test (two builds at once) out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("mbx_geodata_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  FileSystemPath At(const std::string& name) const { return FileSystemPath((dir_ / name).string()); }

  static Fields RoadFields(GeometryType type, bool hasZ = false, const WKSEnvelope& extent = {}) {
    Fields fields;
    fields.Append({.name = "OBJECTID", .type = FieldType::ObjectId, .nullable = false});
    GeometryDef def{type, hasZ, false, SpatialReference::FromEpsg(32631)};
    if (!extent.IsEmpty()) def.spatialReference.SetPrecisionForExtent(extent);
    fields.Append({.name = "Shape", .type = FieldType::Geometry, .geometryDef = def});
    fields.Append({.name = "NAME", .alias = "Road name", .type = FieldType::String, .length = 5});
    fields.Append({.name = "LANES", .type = FieldType::SmallInteger});
    fields.Append({.name = "BIG", .type = FieldType::BigInteger});
    fields.Append({.name = "OPENED", .type = FieldType::Date});
    return fields;
  }

  // Writes one row per WKT, with NAME "r<i>" and LANES i.
  static void Fill(Table& table, const std::vector<std::string>& shapes) {
    InsertCursor cursor = table.Insert();
    Row row = cursor.NewRow();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      row.SetValue("NAME", Variant("r" + std::to_string(i)));
      row.SetValue("LANES", Variant(static_cast<std::int32_t>(i)));
      row.SetValue("BIG", Variant(std::int64_t{1} << 40));
      row.SetValue("OPENED", Variant(Date::FromCivil(2020, 1, 2, 3, 4, 5)));
      row.SetShape(FromWkt(shapes[i]));
      cursor.Insert(row);
    }
    cursor.Commit();
  }

  std::filesystem::path dir_;
};

TEST_F(GeodataTest, GeoPackageKeepsArcsAliasesAndValues) {
  const FileSystemPath file = At("city.gpkg");
  {
    auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
    auto roads = workspace->CreateTable("roads", RoadFields(GeometryType::Polyline));
    Fill(*roads, {"COMPOUNDCURVE ((0 0, 10 0), CIRCULARSTRING (10 0, 15 5, 10 10))", "LINESTRING (1 1, 2 2)"});
  }
  const std::string info = RunTool("ogrinfo -ro -al " + file.Text());
  EXPECT_NE(info.find("CIRCULARSTRING (10 0,15 5,10 10)"), std::string::npos) << info;
  EXPECT_NE(info.find("BIG (Integer64) = 1099511627776"), std::string::npos) << info;
  const std::string titles =
      RunTool("ogrinfo -ro -q " + file.Text() + " -sql \"SELECT column_name, title FROM gpkg_data_columns\"");
  EXPECT_NE(titles.find("title (String) = Road name"), std::string::npos) << titles;

  auto table = OpenTableAt(FileSystemPath(file.Text() + "/ROADS"));  // names are case-blind
  EXPECT_EQ(table->Name(), "roads");
  EXPECT_EQ(table->GetFields().At(0).name, "OBJECTID");
  EXPECT_EQ(table->GetFields().At(1).type, FieldType::Geometry);
  EXPECT_EQ(table->GetFields().At(table->FindField("name")).alias, "Road name");
  EXPECT_EQ(table->GetFields().At(table->FindField("LANES")).type, FieldType::SmallInteger);
  std::vector<std::string> shapes;
  for (SearchCursor cursor = table->Search(); const Row& row : cursor) {
    shapes.push_back(geometry::ToWkt(row.Shape()));
    EXPECT_EQ(row.Value("BIG"), Variant(std::int64_t{1} << 40));
    EXPECT_EQ(row.Value("OPENED").ToDisplayText(), "2020-01-02T03:04:05");
  }
  EXPECT_EQ(shapes, (std::vector<std::string>{"COMPOUNDCURVE ((0 0, 10 0), CIRCULARSTRING (10 0, 15 5, 10 10))",
                                              "LINESTRING (1 1, 2 2)"}));
  EXPECT_NEAR(table->Extent().xMax, 15, 1e-9);
}

TEST_F(GeodataTest, FolderGeodatabaseKeepsArcsFineCoordinatesAndHonestBigIntegers) {
  const FileSystemPath folder = At("city.gdb");
  auto workspace = OpenWorkspace(folder, OpenMode::CreateIfMissing);
  Fields fields = RoadFields(GeometryType::Polyline, true, WKSEnvelope::Of(0, 0, 2, 1));
  fields.Append({.name = "SELECT", .type = FieldType::Integer});
  auto roads = workspace->CreateTable("roads", fields);
  EXPECT_EQ(roads->GetFields().At(6).name, "SELECT_");  // renamed by the store, in its place
  EXPECT_EQ(roads->GetFields().At(6).alias, "SELECT");
  Fill(*roads, {"CIRCULARSTRING Z (0.123456789 0 1, 1 1 1, 2 0 1)"});
  {
    InsertCursor cursor = roads->Insert();
    Row row = cursor.NewRow();
    row.SetValue("BIG", Variant((std::int64_t{1} << 53) + 1));  // a double cannot hold it
    EXPECT_THROW(cursor.Insert(row), GeodataError);
  }
  workspace.reset();
  roads.reset();
  const std::string info = RunTool("ogrinfo -ro -al " + folder.Text());
  EXPECT_NE(info.find("CIRCULARSTRING Z (0.123456789 0.0 1"), std::string::npos) << info;
  auto table = OpenTableAt(FileSystemPath(folder.Text() + "/roads"));
  EXPECT_EQ(table->RowCount(), 1);
  // Text compares with case, as in every other store.
  EXPECT_EQ(table->RowCount({.whereClause = "NAME = 'R0'"}), 0);
  EXPECT_EQ(table->RowCount({.whereClause = "NAME = 'r0'"}), 1);
  EXPECT_THROW(table->RowCount({.whereClause = "NOSUCH = 1"}), GeodataError);
  EXPECT_EQ(table->GetFields().At(table->FindField("NAME")).alias, "Road name");
  for (SearchCursor cursor = table->Search(); const Row& row : cursor) {
    EXPECT_TRUE(row.Shape().HasCurves());
    EXPECT_NEAR(row.Shape().Parts()[0].Start().x, 0.123456789, 1e-12);  // no 0.0001 grid
    EXPECT_EQ(row.Value("BIG").AsInt64(), std::int64_t{1} << 40);
  }
}

TEST_F(GeodataTest, ShapefileFolderWorkspace) {
  auto workspace = OpenWorkspace(At("out"), OpenMode::CreateIfMissing);
  EXPECT_EQ(workspace->Kind(), WorkspaceKind::Folder);
  EXPECT_EQ(workspace->GetNameRules().maxFieldName, 10u);
  auto roads = workspace->CreateTable("roads", RoadFields(GeometryType::Polygon));
  Fill(*roads, {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", "CURVEPOLYGON (CIRCULARSTRING (0 0, 2 2, 4 0, 2 -2, 0 0))"});
  const std::string info = RunTool("ogrinfo -ro -al " + At("out/roads.shp").Text());
  EXPECT_NE(info.find("NAME (String) = r1"), std::string::npos) << info;
  auto table = OpenTableAt(At("out/roads.shp"));
  EXPECT_EQ(table->RowCount(), 2);
  for (SearchCursor cursor = table->Search({.objectIds = std::vector<std::int64_t>{1}}); const Row& row : cursor) {
    EXPECT_NEAR(row.Shape().Area(), 4 * std::numbers::pi, 1e-3);  // densified, not dropped
    EXPECT_LT(row.Shape().Parts()[0].SignedArea(), 0);            // exterior clockwise
  }
}

TEST_F(GeodataTest, FiltersYieldAscendingIdsAndBadClausesFail) {
  auto workspace = OpenWorkspace(At("pts.gpkg"), OpenMode::CreateIfMissing);
  auto points = workspace->CreateTable("pts", RoadFields(GeometryType::Point));
  std::vector<std::string> shapes;
  for (int i = 0; i < 200; ++i) {
    // Scattered so that the spatial index returns them out of id order.
    const int x = (i * 37) % 200;
    shapes.push_back("POINT (" + std::to_string(x) + " " + std::to_string((i * 91) % 200) + ")");
  }
  Fill(*points, shapes);
  auto ids = [&](const QueryFilter& filter) {
    std::vector<std::int64_t> out;
    for (SearchCursor cursor = points->Search(filter); const Row& row : cursor) out.push_back(row.ObjectId());
    return out;
  };
  const auto inBox = ids({.extent = WKSEnvelope::Of(0, 0, 100, 100)});
  ASSERT_GT(inBox.size(), 20u);
  EXPECT_TRUE(std::is_sorted(inBox.begin(), inBox.end()));
  std::size_t expected = 0;
  for (int i = 0; i < 200; ++i) expected += ((i * 37) % 200 <= 100 && (i * 91) % 200 <= 100) ? 1 : 0;
  EXPECT_EQ(inBox.size(), expected);

  const auto both = ids({.whereClause = "LANES < 50", .extent = WKSEnvelope::Of(0, 0, 100, 100)});
  for (std::int64_t id : both) EXPECT_LE(id, 50);
  EXPECT_EQ(ids({.whereClause = "NAME = 'r7'"}), (std::vector<std::int64_t>{8}));
  EXPECT_EQ(ids({.objectIds = std::vector<std::int64_t>{9, 3, 3, 999}}), (std::vector<std::int64_t>{3, 9}));

  for (const char* bad : {"NOSUCHFIELD > 1", "LANES >", "LANES = 1) OR (1 = 1", "LANES = 1; DROP TABLE pts", "'"}) {
    EXPECT_THROW(ids({.whereClause = bad}), GeodataError) << bad;
  }
  EXPECT_EQ(points->RowCount(), 200);
}

TEST_F(GeodataTest, FailedWritesAreReportedAndRolledBack) {
  auto workspace = OpenWorkspace(At("w.gpkg"), OpenMode::CreateIfMissing);
  auto roads = workspace->CreateTable("roads", RoadFields(GeometryType::Polyline));
  {
    InsertCursor cursor = roads->Insert();
    Row row = cursor.NewRow();
    row.SetValue("NAME", Variant("fits"));
    row.SetShape(FromWkt("LINESTRING (0 0, 1 1)"));
    cursor.Insert(row);
    row.SetValue("NAME", Variant("too long"));  // wider than the field's 5 characters
    try {
      cursor.Insert(row);
      ADD_FAILURE() << "a value wider than its field was accepted";
    } catch (const GeodataError& e) {
      EXPECT_NE(std::string(e.what()).find("NAME"), std::string::npos) << e.what();
    }
    row.SetValue("NAME", Variant("ok"));
    row.SetShape(FromWkt("POINT (1 1)"));  // not a polyline
    EXPECT_THROW(cursor.Insert(row), GeodataError);
    row.SetShape(FromWkt("LINESTRING (0 0, 2 2)"));
    row.SetValue("LANES", Variant("many"));
    EXPECT_THROW(cursor.Insert(row), GeodataError);
    // Destroyed without Commit: nothing stays.
  }
  EXPECT_EQ(roads->RowCount(), 0);
  EXPECT_THROW(workspace->CreateTable("ROADS", RoadFields(GeometryType::Polyline)), GeodataError);
  EXPECT_THROW(workspace->CreateTable("../x", RoadFields(GeometryType::Polyline)), GeodataError);
  auto input = OpenWorkspace(At("w.gpkg"), OpenMode::ReadOnly);
  EXPECT_THROW(input->OpenTable("roads")->Insert(), GeodataError);
}

TEST_F(GeodataTest, UpdateCursorChangesAndDeletesRows) {
  auto workspace = OpenWorkspace(At("u.gpkg"), OpenMode::CreateIfMissing);
  auto roads = workspace->CreateTable("roads", RoadFields(GeometryType::Polyline));
  Fill(*roads, {"LINESTRING (0 0, 1 1)", "LINESTRING (0 0, 2 2)", "LINESTRING (0 0, 3 3)"});
  {
    UpdateCursor cursor = roads->Update({.whereClause = "LANES >= 1"});
    Row row;
    while (cursor.Next(row)) {
      if (row.Value("LANES").AsInt32() == 1) {
        row.SetValue("NAME", Variant("one"));
        cursor.UpdateRow(row);
      } else {
        cursor.DeleteRow();
      }
    }
    cursor.Commit();
  }
  std::vector<std::string> names;
  for (SearchCursor cursor = roads->Search(); const Row& row : cursor) names.push_back(*row.Value("NAME").AsText());
  EXPECT_EQ(names, (std::vector<std::string>{"r0", "one"}));

  // Without a filter every row is visited.
  {
    UpdateCursor cursor = roads->Update();
    Row row;
    while (cursor.Next(row)) {
      row.SetValue("NAME", Variant("all"));
      cursor.UpdateRow(row);
    }
    cursor.Commit();
  }
  names.clear();
  for (SearchCursor cursor = roads->Search(); const Row& row : cursor) names.push_back(*row.Value("NAME").AsText());
  EXPECT_EQ(names, (std::vector<std::string>{"all", "all"}));
}

TEST_F(GeodataTest, AliasesCanBeGivenLaterInAFileWithoutExtensions) {
  // Files written by other programs may lack the register of extensions until one is used.
  {
    auto workspace = OpenWorkspace(At("plain.gpkg"), OpenMode::CreateIfMissing);
    workspace->CreateTable("owners", Fields({{.name = "OBJECTID", .type = FieldType::ObjectId, .nullable = false},
                                             {.name = "NAME", .type = FieldType::String}}));
  }
  const std::string drop = "sqlite3 " + (dir_ / "plain.gpkg").string() + " 'DROP TABLE IF EXISTS gpkg_extensions'";
  ASSERT_EQ(std::system(drop.c_str()), 0);
  OpenWorkspace(At("plain.gpkg"), OpenMode::Update)->OpenTable("owners")->SetFieldAlias("NAME", "Owner");
  const auto reopened = OpenWorkspace(At("plain.gpkg"), OpenMode::ReadOnly)->OpenTable("owners");
  EXPECT_EQ(reopened->GetFields().At(static_cast<std::size_t>(reopened->FindField("NAME"))).alias, "Owner");
}

TEST_F(GeodataTest, FeatureDatasetsDomainsAndSubtypesInGeoPackage) {
  const FileSystemPath file = At("city.gpkg");
  {
    auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
    workspace->CreateFeatureDataset("transport", SpatialReference::FromEpsg(32631));
    workspace->CreateTable("roads", RoadFields(GeometryType::Polyline), {.featureDataset = "transport"});
    workspace->AddDomain({.name = "LaneCount",
                          .fieldType = FieldType::SmallInteger,
                          .kind = DomainKind::CodedValue,
                          .codedValues = {{Variant(std::int16_t{1}), "one"}, {Variant(std::int16_t{2}), "two"}}});
    workspace->OpenTable("roads")->SetSubtypes({"LANES", 1, {{1, "Single"}, {2, "Dual"}}});
  }
  auto workspace = OpenWorkspace(file, OpenMode::ReadOnly);
  EXPECT_EQ(workspace->FeatureDatasets(), (std::vector<std::string>{"transport"}));
  EXPECT_EQ(OpenTableAt(FileSystemPath(file.Text() + "/transport/roads"))->FeatureDataset(), "transport");
  EXPECT_THROW(OpenTableAt(FileSystemPath(file.Text() + "/other/roads")), GeodataError);
  const auto domains = workspace->Domains();
  ASSERT_EQ(domains.size(), 1u);
  EXPECT_EQ(domains[0].codedValues.size(), 2u);
  EXPECT_TRUE(domains[0].Accepts(Variant("2")));
  EXPECT_FALSE(domains[0].Accepts(Variant(3)));
  const Subtypes subtypes = workspace->OpenTable("roads")->GetSubtypes();
  EXPECT_EQ(subtypes.fieldName, "LANES");
  EXPECT_EQ(subtypes.subtypes.size(), 2u);
  // Only the named datasets are listed: the side information is no table of its own.
  const std::string layers = RunTool("ogrinfo -ro -q " + file.Text());
  EXPECT_EQ(layers.find("gpkg_"), std::string::npos) << layers;
}

TEST_F(GeodataTest, ReprojectsOnReadAndRefusesWrongDeletes) {
  auto workspace = OpenWorkspace(At("p.gpkg"), OpenMode::CreateIfMissing);
  auto pts = workspace->CreateTable("pts", RoadFields(GeometryType::Point));
  Fill(*pts, {"POINT (500000 0)"});
  Fields tableFields;
  tableFields.Append({.name = "OID", .type = FieldType::ObjectId, .nullable = false});
  tableFields.Append({.name = "V", .type = FieldType::Double});
  workspace->CreateTable("plain", tableFields);
  int projected = 0;
  // The extent selects in the table's coordinates, before the shapes are projected.
  for (SearchCursor c = pts->Search({.extent = WKSEnvelope::Of(499999, -1, 500001, 1),
                        .outputSpatialReference = SpatialReference::FromEpsg(4326)});
       const Row& row : c) {
    EXPECT_NEAR(row.Shape().Points()[0].x, 3, 1e-9);
    EXPECT_NEAR(row.Shape().Points()[0].y, 0, 1e-9);
    ++projected;
  }
  EXPECT_EQ(projected, 1);
  EXPECT_THROW(DeleteDatasetAt(At("p.gpkg/plain"), DatasetKind::FeatureClass), GeodataError);
  EXPECT_TRUE(DatasetExists(At("p.gpkg/plain")));
  DeleteDatasetAt(At("p.gpkg/plain"), DatasetKind::Table);
  EXPECT_FALSE(DatasetExists(At("p.gpkg/plain")));
  std::filesystem::create_directories(dir_ / "keep");
  EXPECT_THROW(DeleteDatasetAt(At("keep"), DatasetKind::Coverage), GeodataError);
  EXPECT_THROW(DeleteDatasetAt(At("p.gpkg"), DatasetKind::Raster), GeodataError);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "keep"));
}

TEST(CatalogPathTest, SplitsAndComparesCatalogPaths) {
  struct Case {
    const char* path;
    const char* workspace;
    const char* dataset;
    const char* name;
  };
  const Case cases[] = {
      {"data/city.gpkg/roads", "data/city.gpkg", "", "roads"},
      {R"(data\city.gpkg\transport\roads)", "data/city.gpkg", "transport", "roads"},
      {"city.gdb/roads", "city.gdb", "", "roads"},
      {"out/roads.shp", "out", "", "roads"},
      {"roads.dbf", ".", "", "roads"},
      {"city.gpkg", "city.gpkg", "", ""},
  };
  for (const Case& c : cases) {
    const CatalogLocation location = ParseCatalogPath(FileSystemPath(c.path));
    EXPECT_EQ(location.workspace.Text(), c.workspace) << c.path;
    EXPECT_EQ(location.featureDataset, c.dataset) << c.path;
    EXPECT_EQ(location.name, c.name) << c.path;
  }
  EXPECT_THROW(ParseCatalogPath(FileSystemPath("a.gpkg/b/c/d")), GeodataError);

  // A coverage folder names its classes directly; a folder that merely looks alike does not.
  const auto coverage = std::filesystem::path(::testing::TempDir()) / ("mbx_cover_" + std::to_string(::getpid()));
  std::filesystem::create_directories(coverage);
  std::ofstream(coverage / "prj.adf") << "";
  std::ofstream(coverage / "coverage.gpkg") << "";
  const CatalogLocation arc = ParseCatalogPath(FileSystemPath((coverage / "arc").string()));
  EXPECT_EQ(arc.workspace.Text(), (coverage / "coverage.gpkg").string());
  EXPECT_EQ(arc.name, "arc");
  std::ofstream(coverage / "notes.txt") << "";
  EXPECT_EQ(ParseCatalogPath(FileSystemPath((coverage / "arc").string())).name, "");
  std::filesystem::remove_all(coverage);
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath("x/../city.gpkg/ROADS"), FileSystemPath("city.gpkg/roads")));
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath("city.gpkg"), FileSystemPath("city.gpkg/roads")));
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath("city.gpkg/rivers"), FileSystemPath("city.gpkg/roads")));
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath("out/a.shp"), FileSystemPath("out/b.shp")));
  // A database inside a folder: only the folder as a whole contains it.
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath("data/roads.shp"), FileSystemPath("data/city.gpkg/roads")));
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath("data/city.gpkg/roads"), FileSystemPath("data/roads.shp")));
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath("data"), FileSystemPath("data/city.gpkg/roads")));
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath("data/city.gpkg/roads"), FileSystemPath("data")));

  // The same file under a second name, made by a hard link: a database, and a folder's dataset.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("mbx_links_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "out");
  for (const char* name : {"city.gpkg", "roads.shp", "roads.dbf"}) std::ofstream(dir / "in" / name) << name;
  std::filesystem::create_hard_link(dir / "in" / "city.gpkg", dir / "out" / "copy.gpkg");
  std::filesystem::create_hard_link(dir / "in" / "roads.shp", dir / "out" / "lanes.shp");
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath(out + "/copy.gpkg/ROADS"), FileSystemPath(in + "/city.gpkg/roads")));
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath(out + "/copy.gpkg/rivers"), FileSystemPath(in + "/city.gpkg/roads")));
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath(out + "/lanes.shp"), FileSystemPath(in + "/roads.shp")));
  std::filesystem::create_hard_link(dir / "in" / "roads.dbf", dir / "in" / "paths.dbf");
  EXPECT_TRUE(CatalogPathsOverlap(FileSystemPath(in + "/paths.dbf"), FileSystemPath(in + "/roads.shp")));
  EXPECT_FALSE(CatalogPathsOverlap(FileSystemPath(out + "/rivers.shp"), FileSystemPath(in + "/roads.shp")));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mbx::host::geodata

namespace mbx::host::geodata {
namespace {

TEST_F(GeodataTest, BulkLoadedSpatialIndexAgreesWithTheStore) {
  const FileSystemPath file = At("bulk.gpkg");
  {
    auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
    auto points = workspace->CreateTable("pts", RoadFields(GeometryType::Point));
    std::vector<std::string> shapes;
    shapes.reserve(5000);
    for (int i = 0; i < 5000; ++i)
      shapes.push_back("POINT (" + std::to_string((i * 7919) % 1000) + " " + std::to_string((i * 104729) % 1000) + ")");
    Fill(*points, shapes);                 // an empty table: packed index
    Fill(*points, {"POINT (2000 2000)"});  // rows present: row by row
    EXPECT_EQ(points->RowCount(), 5001);
    EXPECT_EQ(points->Extent().xMax, 2000);
  }
  const std::string check =
      RunTool("/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + file.Text() +
              "'); print(c.execute(\\\"SELECT rtreecheck('rtree_pts_Shape')\\\").fetchone()[0])\"");
  EXPECT_EQ(check, "ok\n");
  const std::string inBox =
      RunTool("ogrinfo -ro -q " + file.Text() + " pts -spat 100 100 300 300 | grep -c OGRFeature");
  std::size_t expected = 0;
  for (int i = 0; i < 5000; ++i) {
    const int x = (i * 7919) % 1000, y = (i * 104729) % 1000;
    expected += x >= 100 && x <= 300 && y >= 100 && y <= 300 ? 1 : 0;
  }
  EXPECT_EQ(inBox, std::to_string(expected) + "\n");
  EXPECT_NE(RunTool("ogrinfo -ro -so " + file.Text() + " pts").find("Feature Count: 5001"), std::string::npos);
}

TEST_F(GeodataTest, BulkWritersOfSeveralTablesShareOneTransaction) {
  const FileSystemPath file = At("shared.gpkg");
  const auto countOf = [&](const std::string& table) {
    return RunTool("/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + file.Text() +
                   "'); print(c.execute('SELECT COUNT(*) FROM " + table + "').fetchone()[0])\"");
  };
  auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
  std::map<std::string, std::shared_ptr<Table>> tables;
  for (const char* name : {"a", "b", "c", "d"})
    tables[name] = workspace->CreateTable(name, RoadFields(GeometryType::Point));
  const auto insert = [](InsertCursor& cursor, int x) {
    Row row = cursor.NewRow();
    row.SetValue("LANES", Variant(static_cast<std::int32_t>(x)));
    row.SetShape(FromWkt("POINT (" + std::to_string(x) + " 0)"));
    return cursor.Insert(row);
  };
  {
    InsertCursor a = tables["a"]->Insert(), b = tables["b"]->Insert();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(insert(a, i), i + 1);
      EXPECT_EQ(insert(b, 10 + i), i + 1);
    }
    a.Commit();
    EXPECT_EQ(countOf("a"), "0\n");  // nothing stands until the last writer commits
    b.Commit();
  }
  EXPECT_EQ(countOf("a"), "3\n");
  EXPECT_EQ(countOf("b"), "3\n");
  for (const char* rtree : {"rtree_a_Shape", "rtree_b_Shape"}) {
    EXPECT_EQ(RunTool("/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" + file.Text() +
                      "'); print(c.execute(\\\"SELECT rtreecheck('" + rtree + "')\\\").fetchone()[0])\""),
              "ok\n");
  }
  EXPECT_EQ(RunTool("ogrinfo -ro -q " + file.Text() + " b -spat 10.5 -1 20 1 | grep -c OGRFeature"), "2\n");
  {
    // One writer given up undoes the rows of the others too: they cannot go on, and nothing of them is stored.
    InsertCursor c = tables["c"]->Insert();
    insert(c, 1);
    {
      InsertCursor d = tables["d"]->Insert();
      insert(d, 2);
    }
    EXPECT_THROW(insert(c, 3), GeodataError);
    EXPECT_THROW(c.Commit(), GeodataError);
  }
  EXPECT_EQ(countOf("c"), "0\n");
  EXPECT_EQ(countOf("d"), "0\n");
}

}  // namespace
}  // namespace mbx::host::geodata

namespace mbx::host::geodata {
namespace {

TEST_F(GeodataTest, OtherSourcesOpenReadOnlyByFileName) {
  const FileSystemPath file = At("roads.geojson");
  {
    std::FILE* out = std::fopen(file.Text().c_str(), "w");
    std::fputs(R"({"type": "FeatureCollection", "features": [
      {"type": "Feature", "properties": {"name": "Älv"}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [3, 4]]}}]})",
               out);
    std::fclose(out);
  }
  auto table = OpenTableAt(file);
  EXPECT_EQ(table->GetWorkspace().Kind(), WorkspaceKind::ReadOnlySource);
  EXPECT_TRUE(table->GetWorkspace().IsReadOnly());
  ASSERT_TRUE(table->IsFeatureClass());
  EXPECT_EQ(table->GetGeometryDef()->type, GeometryType::Polyline);
  for (SearchCursor cursor = table->Search(); const Row& row : cursor) {
    EXPECT_EQ(row.Value("NAME"), Variant("Älv"));
    EXPECT_DOUBLE_EQ(row.Shape().Length(), 5);
  }
  EXPECT_THROW(table->Insert(), GeodataError);
  EXPECT_THROW(OpenTableAt(At("missing.geojson")), GeodataError);
}

}  // namespace
}  // namespace mbx::host::geodata

namespace mbx::host::geodata {
namespace {

TEST_F(GeodataTest, FeatureDatasetsInFolderGeodatabase) {
  const FileSystemPath folder = At("net.gdb");
  {
    auto workspace = OpenWorkspace(folder, OpenMode::CreateIfMissing);
    workspace->CreateFeatureDataset("transport", SpatialReference::FromEpsg(32631));
    workspace->CreateTable("roads", RoadFields(GeometryType::Polyline), {.featureDataset = "transport"});
    workspace->CreateTable("loose", RoadFields(GeometryType::Point));
    EXPECT_THROW(workspace->CreateTable("x", RoadFields(GeometryType::Point), {.featureDataset = "none"}),
                 GeodataError);
  }
  auto workspace = OpenWorkspace(folder, OpenMode::ReadOnly);
  EXPECT_EQ(workspace->FeatureDatasets(), (std::vector<std::string>{"transport"}));
  EXPECT_EQ(OpenTableAt(FileSystemPath(folder.Text() + "/transport/roads"))->FeatureDataset(), "transport");
  EXPECT_EQ(workspace->OpenTable("loose")->FeatureDataset(), "");
  EXPECT_EQ(workspace->FeatureDatasetReference("transport").EpsgCode(), 32631);
}

}  // namespace
}  // namespace mbx::host::geodata

namespace mbx::host::geodata {
namespace {

TEST_F(GeodataTest, AttributeIndexes) {
  auto workspace = OpenWorkspace(At("i.gpkg"), OpenMode::CreateIfMissing);
  auto roads = workspace->CreateTable("roads", RoadFields(GeometryType::Polyline));
  roads->AddIndex({"roads_name", {"name", "LANES"}, true});
  const auto indexes = roads->Indexes();
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_EQ(indexes[0].name, "roads_name");
  EXPECT_EQ(indexes[0].fieldNames, (std::vector<std::string>{"NAME", "LANES"}));
  EXPECT_TRUE(indexes[0].unique);
  EXPECT_THROW(roads->AddIndex({"bad", {"NOSUCH"}, false}), GeodataError);
  EXPECT_TRUE(roads->HasSpatialIndex());

  auto folder = OpenWorkspace(At("f.gdb"), OpenMode::CreateIfMissing);
  auto gdbRoads = folder->CreateTable("roads", RoadFields(GeometryType::Polyline));
  gdbRoads->AddIndex({"roads_name", {"NAME"}, false});
  bool indexFile = false;  // the store keeps each attribute index in a file of its own
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "f.gdb"))
    indexFile = indexFile || entry.path().string().find("roads_name.atx") != std::string::npos;
  EXPECT_TRUE(indexFile);
  EXPECT_THROW(gdbRoads->AddIndex({"x; DROP", {"NAME"}, false}), GeodataError);
}

}  // namespace
}  // namespace mbx::host::geodata

namespace mbx::host::geodata {
namespace {

TEST_F(GeodataTest, AFailedReadIsNeverTheEndOfTheRows) {
  const FileSystemPath file = At("bad.gpkg");
  {
    auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
    Fill(*workspace->CreateTable("roads", RoadFields(GeometryType::Polyline)),
         {"LINESTRING (0 0, 1 1)", "LINESTRING (0 0, 2 2)", "LINESTRING (0 0, 3 3)"});
  }
  // A damaged shape in the middle row: its header claims more lines than the blob holds.
  const std::string script = (dir_ / "damage.py").string();
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    std::fputs(
        "import sqlite3, struct, sys\n"
        "blob = b'GP' + bytes([0, 3]) + struct.pack('<i4d', 0, 0, 1, 0, 1) + struct.pack('<BII', 1, 5, 99999)\n"
        "c = sqlite3.connect(sys.argv[1])\n"
        "for name in ('ST_IsEmpty', 'ST_MinX', 'ST_MaxX', 'ST_MinY', 'ST_MaxY'):\n"
        "    c.create_function(name, 1, lambda blob: 0)\n"
        "c.execute('UPDATE roads SET Shape = ? WHERE OBJECTID = 2', (blob,))\n"
        "c.commit()\n",
        out);
    std::fclose(out);
  }
  EXPECT_EQ(RunTool("/usr/bin/python3 " + script + " " + file.Text()), "");
  auto table = OpenTableAt(FileSystemPath(file.Text() + "/roads"));
  std::vector<std::int64_t> seen;
  try {
    for (SearchCursor cursor = table->Search(); const Row& row : cursor) seen.push_back(row.ObjectId());
    ADD_FAILURE() << "the damaged row ended the cursor quietly";
  } catch (const GeodataError& e) {
    EXPECT_NE(std::string(e.what()).find("Row 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1}));
}

}  // namespace
}  // namespace mbx::host::geodata
