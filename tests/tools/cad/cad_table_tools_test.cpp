#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/xdata_document.h"
#include "host/framework/gp_field_info.h"
#include "host/framework/gp_function_base.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/cursor.h"
#include "host/geodata/workspace.h"
#include "tools/cad/add_cad_fields_tool.h"
#include "tools/cad/assign_cad_alias_tool.h"
#include "tools/cad/create_cad_xdata_tool.h"
#include "tools/cad/xdlist_field.h"

namespace mbx::tools::cad {
namespace {

using host::Status;
using host::Variant;
using host::framework::DatasetRef;
using host::framework::EnvironmentManager;
using host::framework::GPMessages;
using host::framework::MessageType;
using host::framework::ParameterArray;
using host::framework::TrackCancel;
using host::framework::Value;
using host::geodata::Field;
using host::geodata::FieldType;

/// A tool without the component frame around it: the counting that the frame supplies does nothing here.
template <class Tool>
class Bare final : public Tool {
 public:
  host::Status QueryInterface(const host::InterfaceId&, void**) override { return host::Status::NoInterface; }
  std::uint32_t AddRef() override { return 1; }
  std::uint32_t Release() override { return 1; }
};

// A table "parcels" in a new store with an owner text, an area double and a count integer, and two rows.
class CadTableToolsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : test) c = c == '/' ? '_' : c;
    folder_ = std::filesystem::temp_directory_path() / ("mbx_cadtools_" + std::to_string(::getpid()) + "_" + test);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const std::string kind = GetParam();
    workspacePath_ = kind == "shp" ? folder_.string() : (folder_ / ("data." + kind)).string();
    tablePath_ = kind == "shp" ? (folder_ / "parcels.shp").string() : workspacePath_ + "/parcels";
    auto workspace =
        host::geodata::OpenWorkspace(host::FileSystemPath(workspacePath_), host::geodata::OpenMode::CreateIfMissing);
    host::geodata::Fields fields;
    fields.Append(Make("ObjectID", FieldType::ObjectId));
    Field shape = Make("Shape", FieldType::Geometry);
    shape.geometryDef = host::geodata::GeometryDef{host::geometry::GeometryType::Point, false, false, {}};
    fields.Append(shape);
    fields.Append(Make("Owner Name", FieldType::String, 40));
    fields.Append(Make("Area", FieldType::Double));
    fields.Append(Make("Units", FieldType::Integer));
    auto table = workspace->CreateTable("parcels", fields);
    auto cursor = table->Insert();
    auto row = cursor.NewRow();
    row.SetValue(2, Variant("town hall"));
    row.SetValue(3, Variant(2.5));
    row.SetValue(4, Variant(std::int32_t{17}));
    cursor.Insert(row);
    row = cursor.NewRow();
    cursor.Insert(row);  // every value null
    cursor.Commit();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static Field Make(std::string name, FieldType type, std::int32_t length = 0) {
    Field field;
    field.name = std::move(name);
    field.type = type;
    field.length = length;
    return field;
  }

  // Sets the values as the command does, validating after each, then runs the tool.
  Status Run(host::framework::GPFunctionBase& tool, const std::vector<std::pair<std::size_t, Value>>& given) {
    ParameterArray values;
    EXPECT_EQ(tool.ParameterInfo(&values), Status::Ok);
    EnvironmentManager environment;
    for (const auto& [index, value] : given) {
      values.at(index).SetByUser(value);
      tool.Validate(values, true, environment);
    }
    TrackCancel cancel;
    messages_.Clear();
    return tool.Execute(values, cancel, environment, messages_);
  }

  std::shared_ptr<host::geodata::Table> Table() const {
    return host::geodata::OpenTableAt(host::FileSystemPath(tablePath_));
  }
  std::size_t Count(MessageType type) const {
    std::size_t count = 0;
    for (const auto& message : messages_.Messages()) count += message.type == type ? 1 : 0;
    return count;
  }
  Value Input() const { return Value::Dataset(DatasetRef{tablePath_, {}, {}}); }

  std::filesystem::path folder_;
  std::string workspacePath_;
  std::string tablePath_;
  GPMessages messages_;
};

TEST_P(CadTableToolsTest, AddCadFieldsAddsTheChosenGroupsAndWarnsForFieldsAlreadyThere) {
  Bare<GPAddCADFields> tool;
  const auto onlyDocs = std::vector<std::pair<std::size_t, Value>>{{kAddFieldsInput, Input()},
                                                                   {kAddEntities, Value::Boolean(false)},
                                                                   {kAddLayerProps, Value::Boolean(false)},
                                                                   {kAddTextProps, Value::Boolean(false)},
                                                                   {kAddXDataProps, Value::Boolean(false)}};
  ASSERT_EQ(Run(tool, onlyDocs), Status::Ok);
  const auto table = Table();
  const auto& fields = table->GetFields();
  const int docPath = fields.FindField("DocPath");
  ASSERT_GE(docPath, 0);
  EXPECT_EQ(fields.At(static_cast<std::size_t>(docPath)).length, std::string(GetParam()) == "shp" ? 254 : 1025);
  EXPECT_GE(fields.FindField("DocVer"), 0);
  EXPECT_LT(fields.FindField("Layer"), 0);

  // All groups: every field of the entity, layer, text and extended-data groups, but no staging key.
  ASSERT_EQ(Run(tool, {{kAddFieldsInput, Input()}}), Status::Ok) << messages_.Messages().back().text;
  EXPECT_EQ(Count(MessageType::Warning), 4u);  // the document fields of the first run
  const auto tableAfter = Table();
  const auto& all = tableAfter->GetFields();
  EXPECT_EQ(all.Count(), 5u + 29 + 12 + 18 + 4 + 1);
  EXPECT_LT(all.FindField("EntID"), 0);
  // A .dbf has no small integer; the store widens it.
  EXPECT_EQ(all.At(static_cast<std::size_t>(all.FindField("Color"))).type,
            std::string(GetParam()) == "shp" ? FieldType::Integer : FieldType::SmallInteger);
}

TEST_P(CadTableToolsTest, AddCadFieldsRefusesToRunWithNoGroup) {
  Bare<GPAddCADFields> tool;
  std::vector<std::pair<std::size_t, Value>> none{{kAddFieldsInput, Input()}};
  for (std::size_t i = kAddEntities; i <= kAddXDataProps; ++i) none.emplace_back(i, Value::Boolean(false));
  EXPECT_TRUE(host::Failed(Run(tool, none)));
  EXPECT_LT(Table()->GetFields().FindField("Layer"), 0);
}

TEST_P(CadTableToolsTest, CreateCadXDataWritesOneDocumentPerRowInTheTraditionalStyle) {
  Bare<GPCreateCADXData> tool;
  ASSERT_EQ(
      Run(tool, {{kXDataInput, Input()},
                 {kXDataFields, Value::List({Value::Text("Owner Name"), Value::Text("Units"), Value::Text("Area")})},
                 {kXDataRegApp, Value::Text("PARCELS")},
                 {kXDataOutputType, Value::Text("Traditional")}}),
      std::string(GetParam()) == "shp" ? Status::Fail : Status::Ok)
      << messages_.Messages().back().text;
  if (std::string(GetParam()) == "shp") return;  // 254 characters hold no document of three items
  std::vector<std::string> documents;
  for (const auto& row : Table()->Search()) documents.push_back(*row.Value("XDList").AsText());
  ASSERT_EQ(documents.size(), 2u);

  struct Item {
    std::int64_t code;
    std::string column, value;
  };
  const auto read = [](const std::string& text, std::string& application, bool& ade) {
    std::vector<Item> items;
    auto reader = mbx::cad::CadXDataReader::Parse(text);
    EXPECT_TRUE(reader.has_value()) << text;
    if (!reader) return items;
    EXPECT_EQ(reader->Name(), "CADXData");
    EXPECT_TRUE(reader->Enter());
    EXPECT_EQ(reader->Name(), "CADRegApp");
    application = reader->Attribute(0);
    EXPECT_TRUE(reader->Enter());
    for (; !reader->AtEnd(); reader->Next()) {
      const std::string name = reader->Name();
      if (name == "ADE") ade = reader->ReadBoolean();
      if (name == "DXFCode") items.push_back({reader->ReadInteger(), {}, {}});
      if (name == "ColName") items.back().column = reader->ReadText();
      if (name == "Value") items.back().value = reader->ReadText();
    }
    return items;
  };
  std::string application;
  bool ade = true;
  const auto first = read(documents[0], application, ade);
  EXPECT_EQ(application, "PARCELS");
  EXPECT_FALSE(ade);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].code, 1000);
  EXPECT_EQ(first[0].column, "Owner_Name");
  EXPECT_EQ(first[0].value, "town hall");
  EXPECT_EQ(first[1].code, 1071);
  EXPECT_EQ(first[1].value, "17");
  EXPECT_EQ(first[2].code, 1040);
  EXPECT_EQ(first[2].value, "2.5");
  // Nulls take the style's stand-ins: "0" for text, 0 for numbers.
  const auto second = read(documents[1], application, ade);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].value, "0");
  EXPECT_EQ(second[1].value, "0");
}

TEST_P(CadTableToolsTest, CreateCadXDataFailsAndStoresNothingWhenADocumentOverrunsTheField) {
  {
    auto table = host::geodata::OpenTableAt(host::FileSystemPath(tablePath_), host::geodata::OpenMode::Update);
    table->AddField(Make("XDList", FieldType::String, 60));
  }
  Bare<GPCreateCADXData> tool;
  EXPECT_TRUE(
      host::Failed(Run(tool, {{kXDataInput, Input()}, {kXDataFields, Value::List({Value::Text("Owner Name")})}})));
  EXPECT_GE(Count(MessageType::Error), 1u);
  for (const auto& row : Table()->Search()) EXPECT_TRUE(row.Value("XDList").IsMissing());
}

TEST_P(CadTableToolsTest, CreateCadXDataWithOnlyUnusableFieldsFails) {
  Bare<GPCreateCADXData> tool;
  EXPECT_TRUE(host::Failed(Run(tool, {{kXDataInput, Input()}, {kXDataFields, Value::List({Value::Text("XDList")})}})));
}

TEST_P(CadTableToolsTest, AssignCadAliasGivesTheCadNameThatTheExportLooksFor) {
  Bare<GPAssignCADAlias> tool;
  // Rows that change nothing succeed in every store, even one that keeps no alias.
  ASSERT_EQ(
      Run(tool, {{kAliasInput, Input()}, {kAliasFieldInfo, Value::Table({{"Units", "Units"}, {"Area", "AREA"}})}}),
      Status::Ok);
  const Value aliases = Value::Table({{"Owner Name", "layer"}, {"Units", "Units"}});
  const Status status = Run(tool, {{kAliasInput, Input()}, {kAliasFieldInfo, aliases}});
  if (std::string(GetParam()) != "gpkg") {
    // A .dbf has no place for an alias, and a .gdb takes them only when a class is created: the run says so and
    // fails rather than pretending.
    EXPECT_TRUE(host::Failed(status));
    EXPECT_GE(Count(MessageType::Error), 1u);
    return;
  }
  ASSERT_EQ(status, Status::Ok) << messages_.Messages().back().text;
  const auto table = Table();
  const auto& fields = table->GetFields();
  EXPECT_EQ(fields.At(static_cast<std::size_t>(fields.FindField("Owner Name"))).alias, "Layer");
  EXPECT_EQ(fields.At(static_cast<std::size_t>(fields.FindField("Units"))).alias, "");
  EXPECT_EQ(host::framework::FindFieldContaining("Layer", fields, nullptr), fields.FindField("Owner Name"));
}

TEST_P(CadTableToolsTest, AssignCadAliasRefusesNamesOutsideTheVocabulary) {
  Bare<GPAssignCADAlias> tool;
  EXPECT_TRUE(
      host::Failed(Run(tool, {{kAliasInput, Input()}, {kAliasFieldInfo, Value::Table({{"Units", "Colour"}})}})));
  EXPECT_TRUE(
      host::Failed(Run(tool, {{kAliasInput, Input()}, {kAliasFieldInfo, Value::Table({{"Nothing", "Layer"}})}})));
}

INSTANTIATE_TEST_SUITE_P(Stores, CadTableToolsTest, ::testing::Values("gpkg", "gdb", "shp"));

TEST(XDataDocument, AdeStyleCarriesEveryFieldAsText) {
  const std::vector<XDataSource> sources{{"Area", FieldType::Double}, {"Shape Len", FieldType::Geometry}};
  const std::string text = BuildXDataDocument("Brevin", XDataStyle::Ade, sources, {Variant(2.5), Variant::Null()});
  auto reader = mbx::cad::CadXDataReader::Parse(text);
  ASSERT_TRUE(reader.has_value());
  EXPECT_NE(text.find("Shape_Len"), std::string::npos) << text;  // ADE keeps even types the other style drops
  EXPECT_EQ(XDataStyleOf("ADE"), XDataStyle::Ade);
  EXPECT_EQ(XDataStyleOf("ade"), XDataStyle::Traditional);
  EXPECT_FALSE(TraditionalGroupCode(FieldType::Geometry));
  EXPECT_EQ(TraditionalGroupCode(FieldType::Blob), 1004);
  EXPECT_EQ(TraditionalGroupCode(FieldType::Date), 1000);
}

}  // namespace
}  // namespace mbx::tools::cad
