/*
 * These tests feed literal strings to the functions that name an export and compare what comes
 * back. They cover the layer name taken from an input path, the format and version behind an
 * output keyword, the kind told from an extension, and the place of a document path. No test opens
 * a drawing or creates a file.
 */
#include <string>

#include <gtest/gtest.h>

#include "tools/cad/cad_export_tool.h"
#include "tools/cad/export_engine.h"

namespace mbx::tools::cad {
namespace {

TEST(ExportNames, LayerOfAnInputIsItsLastPathComponentBeforeTheFirstDot) {
  // The path is cut at its last separator before a dot is looked for, so "/srv/city.gpkg/roads"
  // gives "roads", not "city". An empty last component gives the default name.
  const std::pair<const char*, const char*> cases[] = {
      {"roads", "roads"},
      {"roads.shp", "roads"},
      {"C:\\data\\roads.shp", "roads"},
      {"/srv/city.gpkg/roads", "roads"},
      {"/srv/data/roads.v2.shp", "roads"},
      {".hidden", ".hidden"},
      {"data\\", "Tarvellin"},
      {"", "Tarvellin"},
  };
  for (const auto& [text, layer] : cases) EXPECT_EQ(LayerNameOfInput(text), layer) << text;
}

TEST(ExportNames, OutputTypesAreComparedExactly) {
  const struct {
    const char* keyword;
    const char* kind;
    const char* version;
  } cases[] = {{"DWG_R2005", "DWG", "AC1018"},
               {"DXF_R2005", "DXF", "AC1018"},
               {"DXF_R2007", "DXF", "AC1021"},
               {"DWG_R14", "DWG", "AC1014"},
               {"DGN_V8", "DGN", "8"}};
  for (const auto& c : cases) {
    std::string kind, version;
    ASSERT_TRUE(OutputTypeOf(c.keyword, kind, version)) << c.keyword;
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(version, c.version);
  }
  // Neither letter case nor a leading blank is forgiven.
  std::string kind, version;
  EXPECT_FALSE(OutputTypeOf("dxf_r2000", kind, version));
  EXPECT_FALSE(OutputTypeOf(" DXF_R2000", kind, version));
}

TEST(ExportNames, DrawingKindFollowsTheExtension) {
  EXPECT_EQ(DrawingKindOfPath("a/b.DWG"), "DWG");
  EXPECT_EQ(DrawingKindOfPath("b.dxf"), "DXF");
  EXPECT_EQ(DrawingKindOfPath("b.dgn"), "DGN");
  EXPECT_EQ(DrawingKindOfPath("b.txt"), "");
  // Without a dot the whole text is a file name, not an extension.
  EXPECT_EQ(DrawingKindOfPath("dxf"), "");
}

TEST(ExportNames, ARelativeDocumentPathLiesBesideTheNamedOutput) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plan.dwg", "/out/plan.dwg"},
      {"sub/../plan.dxf", "/out/plan.dxf"},
      {"../up.dgn", "/up.dgn"},
      {"/elsewhere/plan.dwg", "/elsewhere/plan.dwg"},
  };
  for (const auto& [value, path] : cases) EXPECT_EQ(DocumentPathOf(value, "/out/named.dwg"), path) << value;
  EXPECT_EQ(DocumentPathOf("plan.dwg", "named.dwg"), "plan.dwg");
}

}  // namespace
}  // namespace mbx::tools::cad
