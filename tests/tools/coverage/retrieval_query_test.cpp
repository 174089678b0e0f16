/*
 * Runs retrieval requests against a real GeoPackage of grid points and compares the ids that come
 * back. A RetrievalQuery hands out filters one at a time until none is left; the table is searched
 * with each, and Accepts then decides on every row's shape, which matters where the filter alone
 * is too coarse. Read wraps that loop and counts the filters, which makes the batching of long id
 * lists visible. IdSetClause, which writes the SQL for one batch, is tested without a table.
 */
#include "tools/coverage/retrieval_query.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "host/geodata/workspace.h"

namespace mbx::tools::coverage {
namespace {

namespace fs = std::filesystem;
namespace gd = host::geodata;
using host::topology::Coordinate;
using host::topology::RetrievalRequest;
using host::topology::RetrievalType;

/// 450 points, id i at (i mod 30, i / 30), and the ids each request reads.
class RetrievalQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("retrieval_" + std::to_string(::getpid()) + ".gpkg");
    fs::remove(path_);
    auto workspace = gd::OpenWorkspace(host::FileSystemPath(path_.string()), gd::OpenMode::CreateIfMissing);
    gd::Fields fields;
    fields.Append({.name = "OBJECTID", .type = gd::FieldType::ObjectId});
    gd::Field shape{.name = "Shape", .type = gd::FieldType::Geometry};
    shape.geometryDef = gd::GeometryDef{host::geometry::GeometryType::Point, false, false, {}};
    fields.Append(shape);
    fields.Append({.name = "code", .type = gd::FieldType::Integer});
    input_.featureClass = workspace->CreateTable("points", fields);
    auto cursor = input_.featureClass->Insert();
    auto row = cursor.NewRow();
    for (std::int32_t i = 1; i <= 450; ++i) {
      const std::int32_t gridX = i % 30, gridY = i / 30;
      // Field 2 is "code", so odd ids get 1 and even ids 0.
      row.SetValue(2, host::Variant(i % 2));
      row.SetShape(host::geometry::Geometry::MakePoint({static_cast<double>(gridX), static_cast<double>(gridY)}));
      cursor.Insert(row);
    }
    cursor.Commit();
  }
  void TearDown() override {
    // The table is let go before its file is deleted.
    input_.featureClass.reset();
    fs::remove(path_);
  }

  /// The ids read, and how many queries read them.
  std::pair<std::vector<std::int64_t>, int> Read(const RetrievalRequest& request) {
    RetrievalQuery query(request, input_, 1e-9);
    std::vector<std::int64_t> ids;
    int queries = 0;
    while (auto filter = query.NextFilter()) {
      ++queries;
      for (const gd::Row& row : input_.featureClass->Search(*filter)) {
        // A search for a triangle may also bring rows from the rest of its box; they are dropped
        // here.
        if (query.Accepts(row.Shape())) ids.push_back(row.ObjectId());
      }
    }
    return {ids, queries};
  }

  fs::path path_;
  CoverageInputDescriptor input_;
};

TEST_F(RetrievalQueryTest, EachKindReadsTheRowsItNames) {
  // This filter stays set for the whole test, so the area requests below find odd ids only, while
  // requests by id ignore it.
  input_.queryFilter.whereClause = "code = 1";
  EXPECT_EQ(Read({}).first.size(), 225u);  // the table through the input's own filter

  // Id 8 has code 0 and would be missing if the filter applied.
  RetrievalRequest one{.type = RetrievalType::Id, .id = 8};
  EXPECT_EQ(Read(one), (std::pair<std::vector<std::int64_t>, int>{{8}, 1}));  // an id is read whatever the filter

  RetrievalRequest set{.type = RetrievalType::IdSet};
  for (std::int64_t id = 450; id >= 1; --id) set.ids.push_back(id);
  const auto [setIds, batches] = Read(set);
  EXPECT_EQ(setIds.size(), 450u);
  EXPECT_EQ(batches, 3);  // 201, 201 and 48
  // Exactly one full batch, which must not be followed by an empty query.
  set.ids.resize(201);
  EXPECT_EQ(Read(set).second, 1);

  // A box: the odd ids with x and y in [0, 4]; a triangle in the same box only those on or under its diagonal.
  const std::vector<Coordinate> box{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  const std::vector<Coordinate> triangle{{0, 0}, {4, 0}, {0, 4}, {0, 0}};
  const auto inBox = Read({.type = RetrievalType::Area, .area = box}).first;
  // The id is 30 * y + x, so it is odd when x is odd: x is 1 or 3 on five rows, which makes 10.
  // Points on the edge count, as ids 121 and 123 at y = 4 show.
  EXPECT_EQ(inBox.size(), 10u);
  EXPECT_EQ(Read({.type = RetrievalType::AreaShape, .area = box}).first, inBox);  // a rectangle is its box
  const auto inTriangle = Read({.type = RetrievalType::AreaShape, .area = triangle}).first;
  // A plain area request looks only at the box of its outline, so the triangle reads the same as
  // the square.
  EXPECT_EQ(Read({.type = RetrievalType::Area, .area = triangle}).first, inBox);
  for (const std::int64_t id : inTriangle) EXPECT_LE(id % 30 + id / 30, 4) << id;
  // x + y may be at most 4. Ids 33 and 91, at (3, 1) and (1, 3), lie right on the diagonal and are
  // kept; 63, at (3, 2), is not.
  EXPECT_EQ(inTriangle, (std::vector<std::int64_t>{1, 3, 31, 33, 61, 91}));

  // The constructor itself throws for this type, before a filter can be asked for.
  EXPECT_THROW(RetrievalQuery({.type = static_cast<RetrievalType>(6)}, input_, 0), host::topology::EngineStatus);
}

TEST(RetrievalClauses, NamesAreQuotedAndBatchesBounded) {
  EXPECT_EQ(IdSetClause("FID", {3, 5, 9}, 0), "\"FID\" in ( 3,5,9)");
  // A quote inside the name is doubled, as SQL requires.
  EXPECT_EQ(IdSetClause("a\"b", {-4}, 0), "\"a\"\"b\" in ( -4)");
  std::vector<std::int64_t> ids(450);
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::int64_t>(i);
  // The last argument is the position to start from. Only 50 ids are left from 400 on, so the
  // batch is short.
  EXPECT_EQ(IdSetClause("FID", ids, 400), [] {
    std::string clause = "\"FID\" in ( ";
    for (int i = 400; i < 450; ++i) clause += (i > 400 ? "," : "") + std::to_string(i);
    return clause + ")";
  }());
  const std::string first = IdSetClause("FID", ids, 0);
  // 200 commas mean 201 ids, the size of a full batch.
  EXPECT_EQ(std::count(first.begin(), first.end(), ','), 200);
}

}  // namespace
}  // namespace mbx::tools::coverage
