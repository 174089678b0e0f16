/*
 * Field mappings are built by hand and turned into an output schema, whose fields and mapTargets
 * are then compared. mapTargets links each mapping entry to the position of its output field, or
 * to nothing if the entry is dropped. No store is opened; the workspace kind alone selects the
 * naming rules.
 */
#include "tools/copy/copy_schema.h"

#include <gtest/gtest.h>

namespace mbx::tools::copy {
namespace {

using host::framework::FieldMap;
using host::framework::FieldMapping;
using host::geodata::FieldType;
using host::geodata::WorkspaceKind;

// Builds a mapping entry with one input; precision and scale stay 0 unless the test is about them.
FieldMap Map(std::string name, FieldType type, int precision = 0, int scale = 0) {
  FieldMap map;
  map.output.name = std::move(name);
  map.output.type = type;
  map.output.precision = precision;
  map.output.scale = scale;
  map.inputs.push_back({"IN", -1, -1});
  return map;
}

TEST(OutputSchema, WidensShortRealsAndSkipsIdsAndShapes) {
  const FieldMapping mapping({Map("D52", FieldType::Double, 5, 2), Map("D102", FieldType::Double, 10, 2),
                              Map("S52", FieldType::Single, 5, 2), Map("D50", FieldType::Double, 5, 0),
                              Map("ID", FieldType::ObjectId), Map("GEOM", FieldType::Geometry)});
  const OutputSchema schema =
      BuildOutputSchema(mapping, host::geodata::GeometryDef{}, WorkspaceKind::GeoPackage, nullptr);
  // OID and Shape come first, then the four number fields; the ID and GEOM entries add none.
  ASSERT_EQ(schema.fields.Count(), 6u);
  EXPECT_EQ(schema.fields.At(0).name, "OID");
  EXPECT_EQ(schema.fields.At(0).type, FieldType::ObjectId);
  EXPECT_FALSE(schema.fields.At(0).nullable);
  EXPECT_EQ(schema.fields.At(1).name, "Shape");
  EXPECT_TRUE(schema.fields.At(1).nullable);
  // Only D52 is widened, from 5 to 38. D102 is long enough, S52 is a Single and D50 has no
  // decimals, so they keep their precision.
  EXPECT_EQ(schema.fields.At(2).precision, 38);
  EXPECT_EQ(schema.fields.At(3).precision, 10);
  EXPECT_EQ(schema.fields.At(4).precision, 5);
  EXPECT_EQ(schema.fields.At(5).precision, 5);
  EXPECT_EQ(schema.mapTargets[4], std::nullopt);
  EXPECT_EQ(schema.mapTargets[5], std::nullopt);
}

TEST(OutputSchema, FolderFieldsTakeNullsAndRenamedTargetsFollow) {
  const FieldMapping mapping({Map("POPULATION_2020", FieldType::Integer), Map("POPULATION_2021", FieldType::Integer),
                              Map("OID", FieldType::Integer)});
  std::vector<host::framework::FieldNameChange> changes;
  const OutputSchema schema = BuildOutputSchema(mapping, std::nullopt, WorkspaceKind::Folder, &changes);
  // OID plus three mapped fields; without a geometry there is no Shape.
  ASSERT_EQ(schema.fields.Count(), 4u);
  // Names are cut to ten characters. The second cut would repeat POPULATION, so it becomes eight
  // letters plus "_1".
  EXPECT_EQ(schema.fields.At(*schema.mapTargets[0]).name, "POPULATION");
  EXPECT_EQ(schema.fields.At(*schema.mapTargets[1]).name, "POPULATI_1");
  EXPECT_EQ(schema.fields.At(*schema.mapTargets[2]).name, "OID_1");
  EXPECT_TRUE(schema.fields.At(1).nullable);
  EXPECT_TRUE(schema.fields.At(0).type == FieldType::ObjectId);
  EXPECT_EQ(changes.size(), 3u);
}

}  // namespace
}  // namespace mbx::tools::copy
