/*
 * The staging store is created once as a GeoPackage and once as a folder geodatabase, then
 * inspected from outside through GDAL's C API or through the workspace interface. The fixture's
 * parameter is the file extension, and that extension decides which store is made. The tests check
 * classes and field order, what happens to a store that already has some of the classes, and the
 * spatial and key indexes. A last test without the fixture covers the choice of store and a
 * refused extension.
 */
#include "tools/cad/staging_schema.h"

#include <gdal.h>
#include <ogr_api.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"

namespace mbx::tools::cad {
namespace {

// The default geometry describes a plain table, since wkbNone is GDAL's type for a layer without
// shapes.
struct LayerSchema {
  OGRwkbGeometryType geometry = wkbNone;
  std::vector<std::pair<std::string, int>> fields;  // name and width, the object id and shape left out
};

// What GDAL itself reads from the store, independent of the layer that wrote it.
std::map<std::string, LayerSchema> ReadWithGdal(const std::filesystem::path& path) {
  // Drivers have to be registered before a dataset can be opened; calling this again for a later
  // test does no harm.
  GDALAllRegister();
  std::map<std::string, LayerSchema> layers;
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
  // A store that cannot be opened gives an empty map, which fails the callers' check for 11
  // classes.
  if (dataset == nullptr) return layers;
  for (int i = 0; i < GDALDatasetGetLayerCount(dataset); ++i) {
    OGRLayerH layer = GDALDatasetGetLayer(dataset, i);
    OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
    LayerSchema schema;
    schema.geometry = OGR_L_GetGeomType(layer);
    for (int f = 0; f < OGR_FD_GetFieldCount(definition); ++f) {
      OGRFieldDefnH field = OGR_FD_GetFieldDefn(definition, f);
      // GDAL reports width 0 for a text field without a length limit, and the XData check below
      // relies on that.
      schema.fields.emplace_back(OGR_Fld_GetNameRef(field), OGR_Fld_GetWidth(field));
    }
    layers[OGR_L_GetName(layer)] = schema;
  }
  GDALClose(dataset);
  return layers;
}

// Keeps the order of the fields, so an index into the names is also valid for schema.fields.
std::vector<std::string> Names(const LayerSchema& schema) {
  std::vector<std::string> names;
  for (const auto& [name, width] : schema.fields) names.push_back(name);
  return names;
}

// Gives each pairing of test and store its own path and clears it on both sides of the test.
class StagingSchemaTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Worked out anew on each call, yet constant within a test, because process id, test name and
  // parameter do not change. The name of a parameterised test ends in "/0" or "/1"; left in, the
  // slash would split the file name into a folder and a file.
  static std::filesystem::path Path() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->name());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return std::filesystem::temp_directory_path() /
           ("mbx_staging_" + std::to_string(::getpid()) + "_" + name + "." + GetParam());
  }
  // A store left at this path would be taken for an existing one and only topped up, hiding
  // classes that creation fails to make. remove_all is needed because the gdb store is a folder
  // while the gpkg store is a file.
  void SetUp() override { std::filesystem::remove_all(Path()); }
  void TearDown() override { std::filesystem::remove_all(Path()); }
};

TEST_P(StagingSchemaTest, CreatesEveryClassWithItsFieldsInOrder) {
  // The returned workspace is not kept, so it is gone before GDAL opens the same path on the next
  // line.
  CreateStagingGeodatabase(host::FileSystemPath(Path().string()), host::geometry::SpatialReference::FromEpsg(32633));
  const auto layers = ReadWithGdal(Path());
  // Fatal on a wrong count, as the lookups with at() below throw when a class is missing.
  ASSERT_EQ(layers.size(), 11u);

  const LayerSchema& entity = layers.at("Entity");
  EXPECT_EQ(entity.geometry, wkbNone);
  const auto entityNames = Names(entity);
  ASSERT_EQ(entityNames.size(), 30u);  // 31 with the object id
  EXPECT_EQ(entityNames.front(), "EntID");
  EXPECT_EQ(entityNames[8], "Handle");
  EXPECT_EQ(entity.fields[8].second, 16);
  EXPECT_EQ(entityNames.back(), "GGroup");

  EXPECT_EQ(Names(layers.at("XData")), (std::vector<std::string>{"EntID", "XDList"}));
  EXPECT_EQ(layers.at("XData").fields[1].second, 0);  // extended data is stored whole
  EXPECT_EQ(Names(layers.at("XtrProp")), (std::vector<std::string>{"EntID"}));
  EXPECT_EQ(Names(layers.at("Attrib"))[1], "OwnerID");
  EXPECT_EQ(layers.at("Attrib").fields[5].second, 17);  // AttrHndl
  EXPECT_EQ(Names(layers.at("CadLayer")).size(), 13u);
  EXPECT_EQ(Names(layers.at("MSLink")).size(), 7u);
  EXPECT_EQ(Names(layers.at("TxtProp")).size(), 19u);

  // The geometry classes carry Z and may hold circular arcs, so a drawing's elevations and true curves survive.
  const auto linear = [&](const char* name) { return OGR_GT_GetLinear(layers.at(name).geometry); };
  // OGR_GT_GetLinear maps a curve type to its straight counterpart, for example a MultiSurface
  // with Z to a MultiPolygon with Z. The comparison therefore accepts either form but still fails
  // when Z is missing.
  EXPECT_EQ(linear("Area"), wkbMultiPolygon25D) << OGRGeometryTypeToName(layers.at("Area").geometry);
  EXPECT_EQ(linear("Line"), wkbMultiLineString25D) << OGRGeometryTypeToName(layers.at("Line").geometry);
  EXPECT_EQ(linear("Point"), wkbPoint25D);
  EXPECT_EQ(linear("CadDoc"), wkbMultiPolygon25D);
  EXPECT_EQ(Names(layers.at("Point")), (std::vector<std::string>{"EntID"}));
  EXPECT_EQ(Names(layers.at("CadDoc")), (std::vector<std::string>{"DocName", "DocPath", "DocType", "DocVer"}));
  EXPECT_EQ(layers.at("CadDoc").fields[1].second, 1025);
}

TEST_P(StagingSchemaTest, AnExistingGeodatabaseGainsOnlyTheMissingClasses) {
  const host::FileSystemPath path(Path().string());
  const host::geometry::SpatialReference reference;  // none given: the store's defaults
  {
    // Prepares a store whose XData has the right name but other fields. The block closes the
    // workspace before the staging code opens the path.
    auto workspace = host::geodata::OpenWorkspace(path, host::geodata::OpenMode::CreateIfMissing);
    host::geodata::Fields fields;
    host::geodata::Field id;
    id.name = "ObjectID";
    id.type = host::geodata::FieldType::ObjectId;
    fields.Append(id);
    host::geodata::Field note;
    note.name = "Note";
    note.length = 10;
    fields.Append(note);
    workspace->CreateTable("XData", fields);
  }
  CreateStagingGeodatabase(path, reference);
  CreateStagingGeodatabase(path, reference);  // a second pass changes nothing
  const auto layers = ReadWithGdal(Path());
  EXPECT_EQ(layers.size(), 11u);
  // A class is matched by name alone: the existing XData keeps its one field and gains neither
  // EntID nor XDList.
  EXPECT_EQ(Names(layers.at("XData")), (std::vector<std::string>{"Note"}));
  EXPECT_EQ(Names(layers.at("Entity")).size(), 30u);
}

TEST_P(StagingSchemaTest, PutsTheFeatureClassesInTheStagingDatasetWithKeyIndexes) {
  const host::FileSystemPath path(Path().string());
  // Kept open for the whole test, since the datasets, tables and indexes below are looked up
  // through it.
  auto workspace = CreateStagingGeodatabase(path, host::geometry::SpatialReference::FromEpsg(32633));
  for (const auto& featureClass : StagingFeatureClasses()) {
    const auto entry = workspace->FindDataset(featureClass.name);
    ASSERT_TRUE(entry.has_value()) << featureClass.name;
    EXPECT_EQ(entry->featureDataset, kStagingDatasetName) << featureClass.name;
    const auto table = workspace->OpenTable(featureClass.name);
    EXPECT_TRUE(table->HasSpatialIndex()) << featureClass.name;
  }
  // Every class with the key field is indexed on it: six tables and the three geometry classes.
  if (std::string(GetParam()) == "gdb") {
    // A folder geodatabase keeps each attribute index in a file named after the index.
    int keyIndexes = 0;
    // Counts files whose name ends in the index name and ".atx", whatever table name stands before
    // it.
    for (const auto& file : std::filesystem::directory_iterator(Path())) {
      keyIndexes += file.path().filename().string().ends_with(".EntID.atx") ? 1 : 0;
    }
    EXPECT_EQ(keyIndexes, 9);
    // The folder store is done here; the loop below asks the workspace for index definitions and
    // runs only for the GeoPackage.
    return;
  }
  for (const char* name : {"Entity", "Attrib", "XData", "Line", "Point"}) {
    bool keyed = false;
    for (const auto& index : workspace->OpenTable(name)->Indexes()) {
      // Only an index on EntID alone counts; one that combines it with other fields does not
      // satisfy the check.
      keyed = keyed || (index.fieldNames.size() == 1 && index.fieldNames[0] == "EntID");
    }
    EXPECT_TRUE(keyed) << name;
  }
}

// Each string serves as the file extension in Path() and as the switch in the index test, so a new
// store needs a look at both.
INSTANTIATE_TEST_SUITE_P(Stores, StagingSchemaTest, ::testing::Values("gpkg", "gdb"));

TEST(StagingStore, ChosenByExtensionAndTheSingleFileDatabaseIsRefusedBeforeAnythingIsCreated) {
  // The extension is compared without regard to case. An unknown or absent one gives no kind at
  // all instead of a default.
  EXPECT_EQ(StagingStoreKind(host::FileSystemPath("a/staging.GDB")), host::geodata::WorkspaceKind::FileGeodatabase);
  EXPECT_EQ(StagingStoreKind(host::FileSystemPath("staging.gpkg")), host::geodata::WorkspaceKind::GeoPackage);
  EXPECT_FALSE(StagingStoreKind(host::FileSystemPath("staging.mdb")));
  EXPECT_FALSE(StagingStoreKind(host::FileSystemPath("staging")));
  const auto path =
      std::filesystem::temp_directory_path() / ("mbx_staging_refused_" + std::to_string(::getpid()) + ".mdb");
  // The path must be free beforehand; otherwise the check after the throw could not show that
  // nothing was created.
  std::filesystem::remove_all(path);
  EXPECT_THROW(CreateStagingGeodatabase(host::FileSystemPath(path.string()), {}), host::geodata::GeodataError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace mbx::tools::cad
