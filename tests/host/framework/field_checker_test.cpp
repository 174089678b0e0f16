#include "host/framework/field_checker.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::host::framework {
namespace {

struct NameCase {
  FieldNameStore store;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

class FieldCheckerTest : public testing::TestWithParam<NameCase> {};

TEST_P(FieldCheckerTest, CorrectsNames) {
  const NameCase& c = GetParam();
  EXPECT_EQ(FieldChecker(c.store).Check(c.names), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, FieldCheckerTest,
    testing::Values(
        // Illegal characters become "_"; a leading digit gets a letter; an empty name gets one.
        NameCase{FieldNameStore::Database,
                 {"POP 2020", "a-b.c", "2nd", "", "Straße"},
                 {"POP_2020", "a_b_c", "F2nd", "Field", "Straße"}},
        // Duplicates compare case-blind and are numbered after the first.
        NameCase{FieldNameStore::Database,
                 {"OID", "Shape", "oid", "NAME", "name", "NAME_1"},
                 {"OID", "Shape", "oid_1", "NAME", "name_1", "NAME_1_1"}},
        // Folders cut to 10 bytes, then number within the limit; a cut never splits a character.
        NameCase{FieldNameStore::Folder,
                 {"POPULATION_2020", "POPULATION_2021", "ÄÄÄÄÄÄ"},
                 {"POPULATION", "POPULATI_1", "ÄÄÄÄÄ"}},
        // Keywords are renamed only where the store's SQL cannot take them.
        NameCase{FieldNameStore::FileDatabase, {"ORDER", "Select", "ORDERS"}, {"ORDER_", "Select_", "ORDERS"}},
        NameCase{FieldNameStore::Database, {"ORDER"}, {"ORDER"}}));

TEST(FieldChecker, ReportsEachChange) {
  std::vector<FieldNameChange> changes;
  const std::vector<std::string> names = {"A B", "a_b", "KEEP"};
  FieldChecker(FieldNameStore::Database).Check(names, &changes);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].index, 0u);
  EXPECT_EQ(changes[0].to, "A_B");
  EXPECT_EQ(changes[1].index, 1u);
  EXPECT_EQ(changes[1].to, "a_b_1");
  EXPECT_EQ(changes[1].reason, "duplicate name");
}

}  // namespace
}  // namespace mbx::host::framework
