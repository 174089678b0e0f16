#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/hand_off.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/workspace.h"
#include "host/geometry/wkt.h"

namespace mbx::host::geodata {
namespace {

using geometry::FromWkt;
using geometry::GeometryType;
using geometry::ToWkt;

// The same parts, vertices and arcs, within the store's grid.
bool SameLines(const geometry::Geometry& a, const geometry::Geometry& b) {
  if (a.Parts().size() != b.Parts().size() || a.HasCurves() != b.HasCurves()) return false;
  for (std::size_t i = 0; i < a.Parts().size(); ++i) {
    const auto va = a.Parts()[i].Vertices();
    const auto vb = b.Parts()[i].Vertices();
    if (va.size() != vb.size()) return false;
    for (std::size_t k = 0; k < va.size(); ++k) {
      if (std::abs(va[k].x - vb[k].x) > 1e-9 || std::abs(va[k].y - vb[k].y) > 1e-9 ||
          std::abs(va[k].z - vb[k].z) > 1e-9)
        return false;
    }
  }
  return true;
}

// Rows converted on one thread and stored on another, in a store whose features are built apart from their write
// and then filled again: every row reads back as it was given, whatever shape the row before it had.
TEST(PreparedRowsTest, RowsPreparedOnAnotherThreadAreStoredAsGiven) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mbx_prepared_rows_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<std::string> shapes = {
      "MULTILINESTRING Z ((0 0 0,1 1 0),(2 2 0,3 3 0))",
      "LINESTRING Z (0 0 1,5 5 1,6 6 1)",
      "LINESTRING Z (9 9 2,8 8 2)",
      "CIRCULARSTRING Z (0 0 3,1 1 3,2 0 3)",
      "MULTILINESTRING Z ((4 4 4,5 5 4),(6 6 4,7 7 4),(8 8 4,9 9 4))",
      "LINESTRING Z (1 2 5,3 4 5,5 6 5,7 8 5)",
      "MULTILINESTRING Z ((0 9 6,9 0 6),(1 1 6,2 2 6))",
  };                          // seven, so that a feature filled again seldom held a row of the same shape
  constexpr int kRows = 700;  // enough that written features come back to be filled again
  {
    auto workspace = OpenWorkspace(FileSystemPath((dir / "lines.gdb").string()), OpenMode::CreateIfMissing);
    Fields fields;
    fields.Append({.name = "OBJECTID", .type = FieldType::ObjectId, .nullable = false});
    fields.Append(
        {.name = "Shape",
         .type = FieldType::Geometry,
         .geometryDef = GeometryDef{GeometryType::Polyline, true, false, geometry::SpatialReference::FromEpsg(32631)}});
    fields.Append({.name = "N", .type = FieldType::Integer});
    auto table = workspace->CreateTable("lines", fields);
    InsertCursor cursor = table->Insert();
    HandOff<std::vector<std::unique_ptr<PreparedRow>>> handOff(2);
    std::jthread preparer([&] {
      Row row = cursor.NewRow();
      for (int i = 0; i < kRows; i += 10) {
        std::vector<std::unique_ptr<PreparedRow>> batch;
        for (int k = i; k < i + 10; ++k) {
          row.SetValue("N", Variant(k));
          row.SetShape(FromWkt(shapes[static_cast<std::size_t>(k) % shapes.size()]));
          batch.push_back(cursor.Prepare(row));
        }
        handOff.Push(std::move(batch));
      }
      handOff.Finish();
    });
    while (auto batch = handOff.Pop()) {
      for (auto& prepared : *batch) cursor.Insert(*prepared);
    }
    cursor.Commit();
  }
  auto table = OpenTableAt(FileSystemPath((dir / "lines.gdb/lines").string()));
  int count = 0;
  for (SearchCursor cursor = table->Search(); const Row& row : cursor) {
    const int n = *row.Value("N").AsInt32();
    EXPECT_EQ(n, count);
    const std::string& given = shapes[static_cast<std::size_t>(n) % shapes.size()];
    EXPECT_TRUE(SameLines(row.Shape(), FromWkt(given)))
        << "row " << n << ": " << ToWkt(row.Shape()) << " for " << given;
    ++count;
  }
  EXPECT_EQ(count, kRows);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mbx::host::geodata
