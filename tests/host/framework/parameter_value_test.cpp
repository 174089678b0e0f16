#include <gtest/gtest.h>

#include "host/framework/value_text.h"

namespace mbx::host::framework {
namespace {

Parameter Make(DataType type, Domain domain = {}) {
  Parameter parameter;
  parameter.name = "value";
  parameter.dataType = std::move(type);
  parameter.domain = std::move(domain);
  return parameter;
}

Value Parse(const Parameter& parameter, std::vector<std::string> words) {
  auto parsed = ParseValue(parameter, words);
  if (const auto* problem = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *problem;
  return std::get_if<Value>(&parsed) ? std::get<Value>(parsed) : Value();
}

std::string Problem(const Parameter& parameter, std::vector<std::string> words) {
  auto parsed = ParseValue(parameter, words);
  return std::get_if<std::string>(&parsed) ? std::get<std::string>(parsed) : "(parsed)";
}

TEST(ValueText, DatasetsCarryTheirWhereClauseAndFeatureType) {
  const auto layer = Make(DataType::Of(DataTypeKind::FeatureLayer));
  EXPECT_EQ(*Parse(layer, {"city.gpkg/roads|where=lanes > 2"}).AsDataset(),
            (DatasetRef{"city.gpkg/roads", "lanes > 2", ""}));
  // A clause may hold "|" itself; the options may come in either order.
  EXPECT_EQ(*Parse(layer, {"a.gpkg/t|where=name || 'x' = 'ax'|type=POLYGON"}).AsDataset(),
            (DatasetRef{"a.gpkg/t", "name || 'x' = 'ax'", "POLYGON"}));
  EXPECT_EQ(*Parse(layer, {"parcels|type=POLYGON|where=A = 1"}).AsDataset(),
            (DatasetRef{"parcels", "A = 1", "POLYGON"}));
  EXPECT_EQ(Problem(layer, {"|where=A = 1"}), "expects a dataset before its options in \"|where=A = 1\"");
  EXPECT_EQ(Problem(layer, {"a", "b"}), "takes one value, not 2");

  const auto many = Make(DataType::MultiValue(DataTypeKind::FeatureLayer));
  const auto items = Parse(many, {"a.gpkg/roads", "a.gpkg/parcels"}).Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].CatalogPath(), "a.gpkg/parcels");
}

TEST(ValueText, ScalarsAndTheirErrors) {
  const auto flag = Make(DataType::Of(DataTypeKind::Boolean), BooleanDomain{"EXPLODE", "NOT_EXPLODE"});
  EXPECT_EQ(Parse(flag, {"TRUE"}).AsBoolean(), true);
  EXPECT_EQ(Parse(flag, {"not_explode"}).AsBoolean(), false);
  EXPECT_EQ(Problem(flag, {"yes"}), "expects true, false, EXPLODE or NOT_EXPLODE, not \"yes\"");

  EXPECT_EQ(Parse(Make(DataType::Of(DataTypeKind::Long)), {"-12"}).AsInteger(), -12);
  EXPECT_EQ(Problem(Make(DataType::Of(DataTypeKind::Long)), {"1.5"}), "expects a whole number, not \"1.5\"");
  EXPECT_EQ(Parse(Make(DataType::Of(DataTypeKind::Double)), {"0.25"}).AsNumber(), 0.25);
  EXPECT_EQ(Problem(Make(DataType::Of(DataTypeKind::Double)), {"1,5"}), "expects a number, not \"1,5\"");
  EXPECT_EQ(Parse(Make(DataType::Of(DataTypeKind::CellSize)), {"land.tif"}).AsText(), "land.tif");

  const auto rows = Parse(Make(DataType::Of(DataTypeKind::Rows)), {"Layer=LYR", "Color=CLR", "Handle"});
  EXPECT_EQ(*rows.AsTable(), (ValueTable{{"Layer", "LYR"}, {"Color", "CLR"}, {"Handle"}}));
  EXPECT_EQ(Problem(Make(DataType::Of(DataTypeKind::Rows)), {"=x"}), "expects FIELD=VALUE, not \"=x\"");

  EXPECT_EQ(Problem(Make(DataType::Of(DataTypeKind::FieldMapping)), {"[{"}),
            "expects a field mapping in JSON, not \"[{\"");
  EXPECT_EQ(Problem(Make(DataType::Of(DataTypeKind::FieldMapping)), {"@/nonexistent/map.json"}),
            "cannot read the field mapping file \"/nonexistent/map.json\"");
}

TEST(ValueText, OptionNamesAreLowerCaseWithHyphens) {
  EXPECT_EQ(OptionName("in_features"), "in-features");
  EXPECT_EQ(OptionName("Input_Files"), "input-files");
  EXPECT_EQ(OptionName("cellsize"), "cellsize");
}

TEST(Domain, KeywordsTakeTheDomainsCaseAndRefuseOthers) {
  const Domain methods = KeywordDomain::FromLists("MOST_FREQUENT,SUM,MEAN", "MOST_FREQUENT,SUM,MEAN");
  Value value = Value::Text("sum");
  EXPECT_EQ(CheckDomain(methods, value), std::nullopt);
  EXPECT_EQ(value.AsText(), "SUM");
  Value bad = Value::Text("MEDIAN");
  EXPECT_EQ(CheckDomain(methods, bad), "\"MEDIAN\" is not one of MOST_FREQUENT, SUM, MEAN");
  Value list = Value::List({Value::Text("mean"), Value::Text("Sum")});
  EXPECT_EQ(CheckDomain(methods, list), std::nullopt);
  EXPECT_EQ(list.AsText(), "MEAN;SUM");

  Value outside = Value::Number(11);
  EXPECT_EQ(CheckDomain(RangeDomain{0, 10}, outside), "\"11\" is outside 0 to 10");
  Value file = Value::Dataset({"plan.DWG", "", ""});
  EXPECT_EQ(CheckDomain(FileDomain{{"dwg", "dxf"}}, file), std::nullopt);
  Value wrongFile = Value::Text("plan.txt");
  EXPECT_TRUE(CheckDomain(FileDomain{{"dwg", "dxf"}}, wrongFile));
  KeywordDomain twice;
  twice.Add("DEFAULTS", "DEFAULTS");
  twice.Add("defaults", "defaults");
  EXPECT_EQ(twice.entries.size(), 1u);
}

}  // namespace
}  // namespace mbx::host::framework
