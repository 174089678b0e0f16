#include "tools/cad/cad_field_groups.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::tools::cad {
namespace {

std::vector<std::string> Names(std::span<const mbx::cad::CadFieldDef> fields) {
  std::vector<std::string> names;
  for (const auto& field : fields) names.emplace_back(field.name);
  return names;
}

TEST(CadFieldGroups, EachGroupAddsItsTableWithoutTheKeyAndDescribesItWithTheKey) {
  struct Case {
    CadFieldGroup group;
    std::size_t added;
    std::string firstAdded, firstDescribed, last;
  };
  const Case cases[] = {
      {CadFieldGroup::Entities, 29, "DocID", "EntID", "GGroup"},
      {CadFieldGroup::LayerProps, 12, "LyrName", "DocID", "LyrHandle"},
      {CadFieldGroup::TextProps, 18, "TxtValue", "EntID", "SpaceFact"},
      {CadFieldGroup::DocProps, 4, "DocName", "DocName", "DocVer"},
      {CadFieldGroup::XDataProps, 1, "XDList", "EntID", "XDList"},
  };
  for (const auto& c : cases) {
    const auto added = Names(FieldsToAdd(c.group));
    const auto described = Names(FieldsDescribed(c.group));
    ASSERT_EQ(added.size(), c.added) << c.firstAdded;
    EXPECT_EQ(added.front(), c.firstAdded);
    EXPECT_EQ(described.front(), c.firstDescribed);
    EXPECT_EQ(added.back(), c.last);
    EXPECT_EQ(described.back(), c.last);
  }
}

TEST(CadFieldGroups, LongTextIsCutOnlyInAFolderWorkspace) {
  const auto doc = FieldsToAdd(CadFieldGroup::DocProps);
  const auto& docPath = doc[1];
  ASSERT_EQ(docPath.name, "DocPath");
  EXPECT_EQ(ToTableField(docPath, false).length, 1025);
  EXPECT_EQ(ToTableField(docPath, true).length, 254);
  const auto color = ToTableField(FieldsToAdd(CadFieldGroup::Entities)[4], true);
  EXPECT_EQ(color.name, "Color");
  EXPECT_EQ(color.type, host::geodata::FieldType::SmallInteger);
  EXPECT_EQ(color.length, 0);
}

TEST(CadFieldGroups, AliasVocabulary) {
  ASSERT_EQ(CadAliasNames().size(), 26u);
  EXPECT_EQ(CadAliasNameList().substr(0, 20), "CadType,Level,Color,");
  EXPECT_EQ(FindCadAliasName("layer"), "Layer");
  EXPECT_EQ(FindCadAliasName("DOCPATH"), "DocPath");
  EXPECT_EQ(FindCadAliasName("LyrName"), "");  // a layer table field, not an entity property
}

}  // namespace
}  // namespace mbx::tools::cad
