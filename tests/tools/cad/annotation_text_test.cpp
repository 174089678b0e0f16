#include "tools/cad/annotation_text.h"

#include <gtest/gtest.h>

#include "tools/cad/export_engine.h"

namespace mbx::tools::cad {
namespace {

using mbx::cad::CadTextProperties;
namespace gd = host::geodata;

/// The record as the export's field reading leaves it for a feature without text fields.
CadTextProperties FieldRecord() {
  CadTextProperties record;
  for (std::size_t e : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20})
    record.entries[e] = host::Variant::Null();
  return record;
}

gd::TextElement Element() {
  gd::TextElement element;
  element.text = "Rathaus";
  element.fontName = "DejaVu Sans";
  element.size = 2.5 / 1000.0 * 2834.6457 / 0.72;  // 2.5 m at 1:1000, 9.8425 points
  element.angle = 30.0;
  element.color = {255, 0, 0};
  element.anchor = {100.0, 200.0};
  return element;
}

TEST(AnnotationText, SizeInPointsBecomesTheHeightAtTheReferenceScale) {
  const struct {
    double scale;
    const char* units;
    double height;
  } cases[] = {
      {1000.0, "meters", 2.5},
      {500.0, "meters", 1.25},
      {1000.0, "decimal degrees", 2.5 / 111319.490793},
      {0.0, "meters", -1.0},  // no usable scale: the height stays null
  };
  for (const auto& c : cases) {
    CadTextProperties record = FieldRecord();
    ReadTextElementProperties(Element(), {c.scale, MetresPerMapUnit(c.units)}, record);
    if (c.height < 0) {
      EXPECT_TRUE(record[CadTextProperties::Height].IsNull()) << c.scale;
    } else {
      EXPECT_NEAR(record.Number(CadTextProperties::Height), c.height, c.height * 1e-12) << c.scale << c.units;
    }
  }
}

TEST(AnnotationText, FieldsWinExceptForTheTextAndTheAlignmentWordsFollowTheElement) {
  CadTextProperties record = FieldRecord();
  record[CadTextProperties::Value] = host::Variant(std::string("old"));
  record[CadTextProperties::Height] = host::Variant(4.0);
  record[CadTextProperties::Font] = host::Variant(std::string("romans"));
  record[CadTextProperties::Justification] = host::Variant(std::string("Left"));
  gd::TextElement element = Element();
  element.horizontalAlignment = gd::TextHorizontalAlignment::Full;
  element.verticalAlignment = gd::TextVerticalAlignment::Center;
  ReadTextElementProperties(element, {1000.0, 1.0}, record);
  EXPECT_EQ(record.Text(CadTextProperties::Value), "Rathaus");
  EXPECT_EQ(record.Text(CadTextProperties::Memo), "Rathaus");
  EXPECT_EQ(record.Number(CadTextProperties::Height), 4.0);
  EXPECT_EQ(record.Text(CadTextProperties::Font), "romans");
  EXPECT_TRUE(record[CadTextProperties::FaceFont].IsEmpty());
  EXPECT_EQ(record.Text(CadTextProperties::Justification), "Center");
  EXPECT_EQ(record.Text(CadTextProperties::VerticalAlignment), "Middle");
  EXPECT_EQ(record.color, 0xFF0000u);
}

TEST(AnnotationText, AnElementWithoutTextLeavesTheRecord) {
  CadTextProperties record = FieldRecord();
  gd::TextElement element = Element();
  element.text.clear();
  ReadTextElementProperties(element, {1000.0, 1.0}, record);
  EXPECT_TRUE(record[CadTextProperties::Value].IsNull());
  EXPECT_TRUE(record[CadTextProperties::Height].IsNull());
}

TEST(AnnotationText, TheTextIsPlacedAtItsAnchorMovedByItsOffsets) {
  gd::TextElement element = Element();
  element.xOffset = 2834.6457;  // one metre at 1:1 ...
  element.yOffset = -2834.6457;
  CadTextProperties record = FieldRecord();
  auto point = PlaceExportText(element, {2.0, 1.0}, nullptr, record);  // ... two at 1:2
  ASSERT_TRUE(point);
  ASSERT_EQ(point->Points().size(), 1u);
  EXPECT_NEAR(point->Points()[0].x, 102.0, 1e-9);
  EXPECT_NEAR(point->Points()[0].y, 198.0, 1e-9);
  EXPECT_EQ(record.Number(CadTextProperties::Rotation), 30.0 * kDegreeFactor);
  EXPECT_FALSE(record.hasAlignmentPoint);

  element.anchor = {std::nan(""), 0.0};
  EXPECT_FALSE(PlaceExportText(element, {2.0, 1.0}, nullptr, record));
}

}  // namespace
}  // namespace mbx::tools::cad
