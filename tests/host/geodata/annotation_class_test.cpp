#include "host/geodata/annotation_class.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {
namespace {

using geometry::SpatialReference;

class AnnotationClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("mbx_anno_" + std::to_string(::getpid()) + "_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  FileSystemPath At(const std::string& name) const { return FileSystemPath((dir_ / name).string()); }

  static AnnotationProperties TwoClasses() {
    AnnotationProperties p;
    p.referenceScale = 1000;
    p.autoCreate = true;
    p.classes = {{0, "A", ""}, {1, "B", "[NAME]"}};
    TextElement look;
    look.fontName = "DejaVu Sans";
    look.color = {255, 0, 0};
    p.symbols = {{0, "A_0", look}};
    return p;
  }

  std::filesystem::path dir_;
};

TEST(TextElementTest, TextFormRoundTripsAndRejectsDamage) {
  TextElement full;
  full.text = "Straße \"7\"\nzweite";
  full.fontName = "DejaVu Serif";
  full.size = 9.842519685039370;
  full.bold = full.italic = true;
  full.color = {1, 2, 250};
  full.horizontalAlignment = TextHorizontalAlignment::Right;
  full.verticalAlignment = TextVerticalAlignment::Top;
  full.angle = -33.3;
  full.xOffset = 0.1;
  full.yOffset = -0.2;
  full.anchor = {651234.125, 5612345.0625};
  for (const TextElement& element : {TextElement{}, full}) EXPECT_EQ(ElementFromText(ElementToText(element)), element);
  // The form that classes already stored hold, to the byte: keys in order, shortest exact numbers, escapes.
  EXPECT_EQ(ElementToText(full),
            R"({"angle":-33.3,"bold":true,"color":[1,2,250],"font":"DejaVu Serif","hAlign":2,"italic":true,)"
            R"("size":9.84251968503937,"text":"Straße \"7\"\nzweite","vAlign":0,"x":651234.125,"xOffset":0.1,)"
            R"("y":5612345.0625,"yOffset":-0.2})");
  TextElement odd;
  odd.text = "tab\tend\x01";
  odd.size = 100;
  odd.anchor = {1e21, std::nan("")};
  odd.xOffset = 1e-7;
  EXPECT_EQ(ElementToText(odd),
            R"({"angle":0.0,"bold":false,"color":[0,0,0],"font":"Arial","hAlign":0,"italic":false,"size":100.0,)"
            R"("text":"tab\tend\u0001","vAlign":2,"x":1e+21,"xOffset":1e-07,"y":null,"yOffset":0.0})");
  odd.text = "\xff";  // not UTF-8
  EXPECT_ANY_THROW(ElementToText(odd));

  EXPECT_EQ(ElementFromText(R"({"text":"only"})")->fontName, TextElement{}.fontName);
  for (const char* damaged : {"", "[]", "{", R"({"hAlign":9})", R"({"size":"big"})", R"({"color":[1,2]})"})
    EXPECT_FALSE(ElementFromText(damaged)) << damaged;
}

TEST(TextElementTest, PointsAtReferenceScaleAndTextBox) {
  EXPECT_NEAR(2.5 * PointsPerMetre(1000), 9.8425, 1e-4);
  for (double bad : {0.0, -5.0, std::nan(""), HUGE_VAL}) EXPECT_EQ(PointsPerMetre(bad), 0.0);

  TextElement element;
  element.anchor = {10, 20};
  element.angle = 90;
  element.horizontalAlignment = TextHorizontalAlignment::Center;
  element.verticalAlignment = TextVerticalAlignment::Bottom;
  const auto box = TextBox(element, 4, 1);  // turned upright: 4 along +y, 1 towards -x
  const auto envelope = box.Envelope();
  EXPECT_NEAR(envelope.xMin, 9, 1e-12);
  EXPECT_NEAR(envelope.xMax, 10, 1e-12);
  EXPECT_NEAR(envelope.yMin, 18, 1e-12);
  EXPECT_NEAR(envelope.yMax, 22, 1e-12);
  EXPECT_NEAR(box.Area(), 4, 1e-12);
  ASSERT_EQ(box.Parts().size(), 1u);
  EXPECT_EQ(box.Parts()[0].Vertices().size(), 5u);
}

TEST_F(AnnotationClassTest, ClassKeepsPropertiesSubtypesAndRowsAndLosesThemWhenDeleted) {
  const FileSystemPath file = At("anno.gpkg");
  const auto properties = TwoClasses();
  TextElement element;
  element.text = "Hauptstraße";
  element.size = 9.8425;
  element.angle = 30;
  element.anchor = {100, 200};
  {
    auto workspace = OpenWorkspace(file, OpenMode::CreateIfMissing);
    Fields extra;
    extra.Append({.name = "Layer", .type = FieldType::String, .length = 255});
    auto table = CreateAnnotationClass(*workspace, "labels", extra, SpatialReference::FromEpsg(32631), properties);
    InsertCursor cursor = table->Insert();
    Row row = cursor.NewRow();
    SetAnnotationValues(row, {1, 0, 0, element, TextBox(element, 20, 2.5)});
    row.SetValue("Layer", Variant(std::string("B")));
    cursor.Insert(row);
    cursor.Commit();
  }
  auto workspace = OpenWorkspace(file, OpenMode::Update);
  auto table = workspace->OpenTable("labels");
  EXPECT_EQ(ReadAnnotationProperties(*table), properties);
  const Subtypes subtypes = table->GetSubtypes();
  EXPECT_EQ(subtypes.fieldName, "AnnotationClassID");
  EXPECT_EQ(subtypes.subtypes, (std::vector<Subtype>{{0, "A"}, {1, "B"}}));

  auto cursor = table->Search();
  int rows = 0;
  for (const Row& row : cursor) {
    ++rows;
    const AnnotationFeature read = GetAnnotationValues(row);
    EXPECT_EQ(read.classId, 1);
    EXPECT_EQ(read.element, element);
    EXPECT_TRUE(row.Value("LinkedID").IsNull());
    EXPECT_EQ(row.Value("TextString").AsText(), "Hauptstraße");
    EXPECT_NEAR(*row.Value("FontSize").AsDouble(), 9.8425, 1e-9);
    ASSERT_TRUE(read.shape);
    EXPECT_NEAR(read.shape->Area(), 50, 1e-6);
  }
  EXPECT_EQ(rows, 1);

  workspace->DeleteDataset("labels", DatasetKind::FeatureClass);
  auto plain = workspace->CreateTable("labels", AnnotationBaseFields(SpatialReference::FromEpsg(32631)));
  EXPECT_FALSE(ReadAnnotationProperties(*plain));
}

TEST_F(AnnotationClassTest, WorkspaceThatCannotHoldAnnotationIsRefusedBeforeCreating) {
  const FileSystemPath folder = At("shapes");
  auto workspace = OpenWorkspace(folder, OpenMode::CreateIfMissing);
  EXPECT_FALSE(CanHoldAnnotation(*workspace));
  try {
    CreateAnnotationClass(*workspace, "labels", {}, SpatialReference{}, TwoClasses());
    FAIL() << "a folder took an annotation class";
  } catch (const GeodataError& error) {
    EXPECT_EQ(error.GetStatus(), Status::NotImplemented);
  }
  EXPECT_TRUE(workspace->Datasets().empty());
}

TEST_F(AnnotationClassTest, ExtraFieldMayNotRepeatABaseField) {
  auto workspace = OpenWorkspace(At("anno.gpkg"), OpenMode::CreateIfMissing);
  Fields extra;
  extra.Append({.name = "textstring", .type = FieldType::String});
  EXPECT_THROW(CreateAnnotationClass(*workspace, "labels", extra, SpatialReference{}, TwoClasses()), GeodataError);
  EXPECT_FALSE(workspace->FindDataset("labels"));
}

}  // namespace
}  // namespace mbx::host::geodata
