// The queries of view specifications, line-style and font entries and type 57 data, on new elements and on the
// real drawings.

#include <cmath>
#include <string>

#include "base/byte_cursor.h"
#include "dgn/core/complex_end.h"
#include "dgn/elements/control_elements.h"
#include "dgn/elements/view_elements.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class ControlQueries : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    document_ = &DgnCreateDocument()->Document();
    ASSERT_TRUE(document_->CreateWorkFile(nullptr, false));
  }
  void TearDown() override {
    delete document_->GetCompanion();
    LibraryTest::TearDown();
  }
  DgnDocument* document_ = nullptr;
};

TEST_F(ControlQueries, ViewGeometryCentresTheVolumeThroughTheRotation) {
  auto* spec = DgnViewSpec::Create(*document_, 0, 0);
  ViewSpecBody& data = spec->GetViewData();
  data.viewMinimum = {10, 20, 5};
  data.viewDelta = {100, 50, 7};
  data.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn: x of the delta goes to y
  data.viewTag = 77;
  DgnViewGeometry geometry;
  spec->GetViewGeometry(geometry);
  EXPECT_DOUBLE_EQ(geometry.center.x, 10 - 25);
  EXPECT_DOUBLE_EQ(geometry.center.y, 20 + 50);
  EXPECT_DOUBLE_EQ(geometry.center.z, 5);
  EXPECT_DOUBLE_EQ(geometry.extent.z, 7);
  EXPECT_EQ(geometry.rotation, data.rotation);
  EXPECT_EQ(spec->GetViewTag(), 77u);
  EXPECT_EQ(spec->GetLevelMaskCompanion(), nullptr);

  const std::vector<std::uint8_t> bits = {0x05};
  auto* other = DgnTableEntry::Create(*document_, 0, 0)->GetImplementation();  // not a mask: passed over
  spec->GetImplementation()->AppendComponent(other);
  auto* mask = DgnLevelMask::Create(*document_, 0, 0);
  mask->GetMaskData() = LevelMaskBody{{}, 3, 0, 8, bits};
  spec->GetImplementation()->AppendComponent(mask->GetImplementation());
  EXPECT_EQ(spec->GetLevelMaskCompanion(), mask);
  EXPECT_EQ(mask->GetViewNumber(), 3);
  EXPECT_TRUE(mask->IsLevelOn(3));
  EXPECT_FALSE(mask->IsLevelOn(2));
}

TEST_F(ControlQueries, RealViewsHoldTheirLevelMasks) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) GTEST_SKIP() << "no real drawings";
  std::size_t views = 0, masks = 0;
  for (const auto& path : files) {
    DgnDocument& real = DgnCreateDocument()->Document();
    ASSERT_TRUE(real.Open(path)) << path << ": " << real.LastError();
    for (DgnElement* e = real.Next(); e != nullptr && e != static_cast<DgnElement*>(real.EndElement()); e = e->Next()) {
      auto* spec = ElementCast<DgnViewSpec>(e);
      if (spec == nullptr) continue;
      ++views;
      if (DgnLevelMask* mask = spec->GetLevelMask()) {
        ++masks;
        EXPECT_EQ(spec->GetLevelMaskCompanion(), mask->GetCompanion());
      }
      DgnViewGeometry geometry;
      spec->GetViewGeometry(geometry);
      EXPECT_TRUE(std::isfinite(geometry.center.x)) << path;
    }
    delete real.GetCompanion();
  }
  EXPECT_GT(views, 0u);
  EXPECT_GT(masks, 0u);
}

TEST_F(ControlQueries, LineStyleNamesAreCutToTheirLimitAndKeepTheOtherFields) {
  auto& entry = DgnLineStyleNameEntry::Create(*document_, 0, 0)->Element();
  LineStyleNameData fields;
  fields.styleNumber = 42;
  fields.words2[7] = 0xDEADBEEF;
  entry.SetNameData(fields);
  entry.SetName("Dash \u00e9 dot");
  EXPECT_EQ(entry.GetName(), "Dash \u00e9 dot");
  EXPECT_EQ(entry.GetNameData().styleNumber, 42u);
  EXPECT_EQ(entry.GetNameData().words2[7], 0xDEADBEEFu);
  EXPECT_EQ(entry.Data().size(), 192u);  // 228 record bytes before the linkages

  entry.SetName(std::string(80, 'x'));
  EXPECT_EQ(entry.GetName(), std::string(63, 'x'));
  EXPECT_EQ(entry.GetNameData().name[63], 0);

  auto& definition = DgnLineStyleDefEntry::Create(*document_, 0, 0)->Element();
  LineStyleDefinitionData fixed;
  fixed.itemCount = 2;
  fixed.byteCount = 10;
  definition.SetDefinitionData(fixed);
  EXPECT_EQ(definition.GetDefinitionData().byteCount, 10);
  EXPECT_EQ(definition.Data().size(), 172u);
}

TEST_F(ControlQueries, FontNumbersAreSignExtendedAndSubtypesSaved) {
  auto* font = DgnFontTableEntry::Create(*document_, 0, 0);
  font->SetFontNumber(-2);
  EXPECT_EQ(font->Element().GetBody().fontNumber, 0xFFFFFFFEu);
  EXPECT_EQ(font->GetFontNumber(), 0xFFFE);

  auto& data = DgnType57AppData::Create(*document_, 0, 0)->Element();
  EXPECT_EQ(data.GetSubtype(), -1);
  data.GetData().assign(20, 0xAB);
  data.SetSubtype(3);
  EXPECT_EQ(data.GetSubtype(), 3);
  ByteWriter out;
  data.WriteHeader(out);
  ByteCursor record(out.Bytes());
  record.Seek(48);
  EXPECT_EQ(record.U16(), 3);
  EXPECT_EQ(record.U8(), 0xAB);  // the bytes after the subtype stay
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
