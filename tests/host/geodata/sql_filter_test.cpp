/*
 * Holds a where clause to being one complete expression, first through CheckWhereClause alone and
 * then through SqlFilter, which must refuse bad text at construction and match rows by id.
 */
#include "host/geodata/sql_filter.h"

#include <string_view>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {
namespace {

TEST(WhereClauseTest, OneExpressionPassesWhateverItQuotes) {
  // Separators and comment marks inside quotes are plain text, and a doubled quote stays inside
  // its string or name. The space in "b - -1" keeps the two minus signs from opening a comment.
  for (std::string_view clause :
       {"NAME = 'a;b'", "NAME = 'it''s; -- /* x */'", "\"odd;name\" > 1", "\"a\"\"b\" = 1", "[semi;colon] = 1",
        "`back;tick` = 1", "(a = 1) AND (b - -1 > 0)", "a / b * c > 1", "NAME LIKE '[x]'"}) {
    EXPECT_NO_THROW(CheckWhereClause(clause)) << clause;
  }
}

TEST(WhereClauseTest, AnythingButOneExpressionIsRefused) {
  // Equal counts of parentheses are not enough: "a = 1) OR (1 = 1" closes one before opening any.
  // The explicit length 9 keeps the text after the NUL; without it the view would end at the valid
  // "a = 1".
  const std::string_view clauses[] = {"1 = 1; DELETE FROM t",
                                      "[a'] = 1; DELETE FROM t WHERE [b'] = 1",
                                      "[a] = 1 ]; DELETE FROM t; --",
                                      "[a;b] = 1; SELECT 1",
                                      "a = 1 -- rest",
                                      "a = 1 /* note */",
                                      "a = 1 /* open",
                                      "NAME = 'open",
                                      "\"open = 1",
                                      "[open = 1",
                                      "a = 1) OR (1 = 1",
                                      "(a = 1",
                                      std::string_view("a = 1\0; x", 9)};
  for (std::string_view clause : clauses) {
    EXPECT_THROW(CheckWhereClause(clause), GeodataError) << clause;
  }
}

TEST(WhereClauseTest, TheFilterEvaluatesOnlyTheOneExpression) {
  Field field;
  field.name = "semi;colon";
  field.type = FieldType::Integer;
  const std::vector<Field> fields{field};
  SqlFilter filter(fields, "[semi;colon] > 1");
  filter.Add(1, {Variant(std::int32_t{1})});
  filter.Add(2, {Variant(std::int32_t{2})});
  // Id 1 holds 1 and fails "> 1"; id 2 holds 2 and passes.
  EXPECT_EQ(filter.Matching(), std::vector<std::int64_t>{2});
  EXPECT_THROW(SqlFilter(fields, "[semi;colon] > 1); DROP TABLE rows_; SELECT (1"), GeodataError);
}

}  // namespace
}  // namespace mbx::host::geodata
