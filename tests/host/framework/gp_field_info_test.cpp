#include "host/framework/gp_field_info.h"

#include <gtest/gtest.h>

namespace mbx::host::framework {
namespace {

TEST(FindFieldContaining, WholeNamesThenQualifiedNamesThenAliasesNeverParts) {
  geodata::Fields fields;
  for (const auto& [name, alias] : std::vector<std::pair<std::string, std::string>>{
           {"OBJECTID", ""}, {"LyrName", "Layer"}, {"parcels.Owner", ""}, {"NAME_2", ""}, {"Layer", "Other"}}) {
    fields.Append({.name = name, .alias = alias});
  }
  GPFieldInfo renamed;
  renamed.Add({.fieldName = "NAME_2", .newName = "Title"});

  struct Case {
    std::string text;
    const GPFieldInfo* info;
    int expected;
  };
  const Case cases[] = {
      {"lyrname", nullptr, 1},         // whole name, any case
      {"Layer", nullptr, 4},           // a whole name wins over an alias of another field
      {"OWNER", nullptr, 2},           // the last part of a qualified name
      {"deeds.objectid", nullptr, 0},  // a qualified text against a plain name
      {"NAME", nullptr, -1},           // never a part of a name
      {"Name", nullptr, -1},
      {"Title", &renamed, 3},    // the field information's name
      {"NAME_2", &renamed, -1},  // and no longer the old one
      {"Other", nullptr, 4},     // an alias last
      {"", nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFieldContaining(c.text, fields, c.info), c.expected) << c.text;
}

}  // namespace
}  // namespace mbx::host::framework
