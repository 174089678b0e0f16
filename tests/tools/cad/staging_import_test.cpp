/*
 * Small DGN drawings are written to a temporary folder, imported into a GeoPackage staging store
 * and read back through a separate GDAL dataset. Each step runs in its own block, so the objects
 * of one step are gone before the next opens the same file. One test follows a link number through
 * the import, the other a run that fails halfway. Folder names carry the process id, which keeps
 * parallel runs apart.
 */
#include "tools/cad/staging_import.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cad/dgn/cad_dgn_drawing.h"
#include "dgn/elements/linear_elements.h"
#include "host/framework/messages.h"
#include "tools/cad/staging_schema.h"

namespace mbx::tools::cad {
namespace {

// A DGN link number is 32 bits wide, its MSLink field 16: the high half goes to MSLink2.
TEST(StagingImport, ALinkNumberPast65535KeepsItsHighHalfInMSLink2) {
  const auto folder = std::filesystem::temp_directory_path() / ("mbx_staging_link_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto drawingPath = folder / "linked.dgn";
  {
    mbx::cad::CadDgnDrawing drawing(drawingPath, "DGN", "V8");
    ASSERT_TRUE(drawing.CreateNew(drawingPath)) << drawing.LastError();
    auto& line = dgn::elements::DgnLine2d::Create(*drawing.Document(), 1, 0)->Element();
    line.MutableBody() = {{0, 0}, {100000, 0}};
    // 70000 is 1 * 65536 + 4464, so the row read back must hold 4464 in MSLink and 1 in MSLink2.
    // The 12 comes back as MSCatID and the last argument as Linktype.
    line.MutableLinkages().AddDmrs(12, 70000, 1);
    ASSERT_TRUE(drawing.SaveDrawingAs(drawingPath)) << drawing.LastError();
  }
  const auto stagingPath = folder / "staging.gpkg";
  {
    auto staging = CreateStagingGeodatabase(host::FileSystemPath(stagingPath.string()), {});
    CadImportSettings settings;
    settings.SetInputFiles({drawingPath.string()});
    ASSERT_EQ(settings.ImportCadFilesToStaging(*staging, nullptr), host::Status::Ok);
  }
  GDALDatasetUniquePtr read(GDALDataset::Open(stagingPath.c_str(), GDAL_OF_VECTOR));  // a reader of its own
  ASSERT_TRUE(read);
  OGRLayer* links = read->GetLayerByName("MSLink");
  ASSERT_NE(links, nullptr);
  ASSERT_EQ(links->GetFeatureCount(), 1);
  const OGRFeatureUniquePtr link(links->GetNextFeature());
  EXPECT_STREQ(link->GetFieldAsString("DBType"), "DMRS");
  EXPECT_EQ(link->GetFieldAsInteger("MSCatID"), 12);
  EXPECT_EQ(link->GetFieldAsInteger("MSLink"), 4464);
  EXPECT_EQ(link->GetFieldAsInteger("MSLink2"), 1);
  EXPECT_TRUE(link->IsFieldSetAndNotNull(link->GetFieldIndex("MSLink2")));
  EXPECT_EQ(link->GetFieldAsInteger("Linktype"), 1);
  // The dataset owns the layer behind links and holds the file open, so it is closed before the
  // folder is deleted.
  read.reset();
  std::filesystem::remove_all(folder);
}

// Writes a drawing with a single horizontal line, 1000 long and starting at x, and returns the
// path so that a call can initialise a variable. The checks are EXPECT and not ASSERT because
// ASSERT needs a function that returns void; a failure is recorded and the path still comes back.
std::filesystem::path LineDrawing(const std::filesystem::path& path, double x) {
  mbx::cad::CadDgnDrawing drawing(path, "DGN", "V8");
  EXPECT_TRUE(drawing.CreateNew(path)) << drawing.LastError();
  auto& line = dgn::elements::DgnLine2d::Create(*drawing.Document(), 1, 0)->Element();
  line.MutableBody() = {{x, 0}, {x + 1000, 0}};
  EXPECT_TRUE(drawing.SaveDrawingAs(path)) << drawing.LastError();
  return path;
}

// Expects a query whose first row has the count in its first column. The number is copied out
// before the result set goes back to the dataset that made it, which ExecuteSQL requires.
std::int64_t RowCount(GDALDataset& dataset, const char* sql) {
  OGRLayer* result = dataset.ExecuteSQL(sql, nullptr, nullptr);
  const OGRFeatureUniquePtr row(result->GetNextFeature());
  const std::int64_t count = row->GetFieldAsInteger64(0);
  dataset.ReleaseResultSet(result);
  return count;
}

// The store refuses the second drawing's entity (a unique index on the layer, which both use): the run fails, and the
// first drawing's rows stay with the second's document, as a cancel would leave them.
TEST(StagingImport, ARowTheStoreRefusesKeepsTheDrawingsStagedBeforeIt) {
  const auto folder = std::filesystem::temp_directory_path() / ("mbx_staging_refused_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto first = LineDrawing(folder / "first.dgn", 0), second = LineDrawing(folder / "second.dgn", 5000);
  const auto stagingPath = folder / "staging.gpkg";
  host::framework::GPMessages messages;
  {
    auto staging = CreateStagingGeodatabase(host::FileSystemPath(stagingPath.string()), {});
    {
      // The index is added over a second connection while staging stays open. That connection
      // closes with this block, before the import starts writing, so it holds no lock on the file.
      GDALDatasetUniquePtr edit(GDALDataset::Open(stagingPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
      ASSERT_TRUE(edit);
      edit->ExecuteSQL("CREATE UNIQUE INDEX one_entity_a_layer ON Entity(Layer)", nullptr, nullptr);
    }
    CadImportSettings settings;
    settings.SetMessages(&messages);
    settings.SetInputFiles({first.string(), second.string()});
    ASSERT_EQ(settings.ImportCadFilesToStaging(*staging, nullptr), host::Status::Fail);
  }
  bool told = false;
  for (const auto& message : messages.Messages()) {
    // The text must tell the two drawings apart: the first is staged whole, the second only with
    // its document row.
    told = told || message.text.find("keeps what was staged before the failure: " + first.string() + " whole; of " +
                                     second.string() + ", its CadDoc row") != std::string::npos;
  }
  EXPECT_TRUE(told);
  GDALDatasetUniquePtr read(GDALDataset::Open(stagingPath.c_str(), GDAL_OF_VECTOR));
  ASSERT_TRUE(read);
  // Both documents have a row, but the single entity belongs to document 1. The total of one below
  // rules out a leftover entity of the second drawing.
  EXPECT_EQ(RowCount(*read, "SELECT COUNT(*) FROM CadDoc"), 2);
  EXPECT_EQ(RowCount(*read, "SELECT COUNT(*) FROM Entity WHERE DocID = 1 AND EntID = 1"), 1);
  EXPECT_EQ(RowCount(*read, "SELECT COUNT(*) FROM Entity"), 1);
  EXPECT_EQ(RowCount(*read, "SELECT COUNT(*) FROM Line WHERE EntID = 1"), 1);
  read.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mbx::tools::cad
