// V7 text nodes, which the DGN library keeps as raw records, import as text nodes: their place, font,
// justification, sizes and turn come from the node's record, their text from the texts that follow it.

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <span>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dgn/cad_dgn_entity.h"
#include "cad/type_names.h"
#include "support/shared_files.h"

namespace mbx::cad {
namespace {

namespace geo = host::geometry;
constexpr std::int32_t kTextNodeCode = kDgnTypeBase + 7;
constexpr std::int32_t kTextCode = kDgnTypeBase + 17;

// A 32-bit value of a V7 file, high word first.
void V7Long(ByteWriter& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  out.U16(static_cast<std::uint16_t>(u >> 16));
  out.U16(static_cast<std::uint16_t>(u));
}

// A V7 element: level byte, type, words to follow, then 16 header words of zeros (no range, no attributes) and its
// own bytes.
std::vector<std::uint8_t> V7Element(std::uint8_t levelByte, std::uint8_t type, std::span<const std::uint8_t> own) {
  ByteWriter e;
  e.U8(levelByte);
  e.U8(type);
  e.U16(static_cast<std::uint16_t>((32 + own.size() + own.size() % 2) / 2));
  e.Zeros(32);
  e.Append(own);
  if (own.size() % 2 != 0) e.U8(0);
  return e.Release();
}

struct Node {
  std::uint8_t font, justification;
  std::int32_t lineSpacing, lengthMultiplier, heightMultiplier;
  double degrees;
  std::array<std::int32_t, 3> origin;
};

// The turn about Z as a V7 quaternion, each part scaled to a 32-bit integer.
void V7TurnAboutZ(ByteWriter& out, double degrees) {
  const double half = degrees * std::numbers::pi / 360.0;
  for (double v : {std::cos(half), 0.0, 0.0, std::sin(half)})
    V7Long(out, static_cast<std::int32_t>(std::lround(v * 2147483647.0)));
}

// A design file of 1000 units of resolution per master unit holding one text node of two texts, AB and CD.
std::vector<std::uint8_t> DesignFile(bool is3d, const Node& node) {
  ByteWriter file;
  ByteWriter header;
  header.Zeros(1264 - 36);
  header.Patch<std::uint16_t>(1112 - 36, 0);
  header.Patch<std::uint16_t>(1114 - 36, 10);   // sub-units per master
  header.Patch<std::uint16_t>(1118 - 36, 100);  // units of resolution per sub-unit
  file.Append(V7Element(is3d ? 0xC8 : 0x08, 9, header.Bytes()));

  std::vector<std::vector<std::uint8_t>> texts;
  for (const char* characters : {"AB", "CD"}) {
    ByteWriter text;
    text.U8(node.font);
    text.U8(node.justification);
    V7Long(text, node.lengthMultiplier);
    V7Long(text, node.heightMultiplier);
    if (is3d) {
      V7TurnAboutZ(text, node.degrees);
    } else {
      V7Long(text, static_cast<std::int32_t>(node.degrees * 360000));
    }
    for (std::size_t i = 0; i < (is3d ? 3u : 2u); ++i) V7Long(text, node.origin[i]);
    text.U8(2);
    text.U8(0);
    text.Append(std::string_view(characters));
    texts.push_back(V7Element(0x81, 17, text.Bytes()));  // level 1, a component
  }

  ByteWriter own;
  own.U16(0);  // the total length, patched below
  own.U16(static_cast<std::uint16_t>(texts.size()));
  own.U16(1);  // node number
  own.U16(0);
  own.U8(node.font);
  own.U8(node.justification);
  V7Long(own, node.lineSpacing);
  V7Long(own, node.lengthMultiplier);
  V7Long(own, node.heightMultiplier);
  if (is3d) {
    V7TurnAboutZ(own, node.degrees);
  } else {
    V7Long(own, static_cast<std::int32_t>(node.degrees * 360000));
  }
  for (std::size_t i = 0; i < (is3d ? 3u : 2u); ++i) V7Long(own, node.origin[i]);
  std::size_t words = (own.Size() - 2) / 2;  // counted from just after the total
  for (const auto& t : texts) words += t.size() / 2;
  own.Patch<std::uint16_t>(0, static_cast<std::uint16_t>(words));
  file.Append(V7Element(0x01, 7, own.Bytes()));
  for (const auto& t : texts) file.Append(t);
  file.U16(0xFFFF);  // end of design
  return file.Release();
}

TEST(CadDgnTextNode, AV7NodeImportsWithItsPlaceSettingsAndTexts) {
  const Node node{7, 7, 500, 100000, 200000, 90.0, {1500, -2250, 300}};
  for (bool is3d : {false, true}) {
    SCOPED_TRACE(is3d ? "3d" : "2d");
    const auto path = std::filesystem::temp_directory_path() /
                      ("mbx_cad_dgn_" + std::to_string(::getpid()) + (is3d ? "_node3d.dgn" : "_node2d.dgn"));
    {
      const auto bytes = DesignFile(is3d, node);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CadDgnDrawing drawing(path);
    ASSERT_EQ(drawing.GetVersion(), "V7") << drawing.LastError();
    std::unique_ptr<CadEntity> entity;
    ASSERT_TRUE(drawing.GetFirstEntity(entity));
    EXPECT_EQ(entity->GetType(), kTextNodeCode);
    EXPECT_EQ(entity->GetRefName(), "ABCD");
    // A 2D turn is an angle; a 3D one a quaternion, which reads as the node's texts read theirs.
    if (!is3d) {
      EXPECT_NEAR(entity->GetCadAngle(), std::numbers::pi / 2, 1e-6);
    }
    EXPECT_EQ(entity->GetScaleY(), 200000.0);

    geo::Geometry point(geo::GeometryType::Point);
    ASSERT_TRUE(entity->GetInsertionPoint(point, nullptr));
    EXPECT_NEAR(point.Points().front().x, 1.5, 1e-9);
    EXPECT_NEAR(point.Points().front().y, -2.25, 1e-9);
    if (is3d) {
      EXPECT_NEAR(point.Points().front().z, 0.3, 1e-9);
    }

    CadTextProperties text;
    ASSERT_TRUE(entity->GetTextProperties(text));
    using E = CadTextProperties;
    EXPECT_EQ(text.Text(E::Memo), "ABCD");
    EXPECT_EQ(text.Text(E::Font), "7");
    EXPECT_EQ(text.Text(E::Justification), "Center");
    EXPECT_EQ(text.Text(E::VerticalAlignment), "Middle");
    EXPECT_NEAR(text.Number(E::Height), 200000 * 0.006 / 1000, 1e-12);
    EXPECT_NEAR(text.Number(E::Rotation), entity->GetCadAngle(), 1e-12);
    EXPECT_EQ(text[E::SpacingFactor].IsNull(), !is3d);  // the spacing is a 3D node's only

    // Its texts are its children, not entities of their own.
    std::vector<std::string> children;
    std::unique_ptr<CadEntity> child;
    for (bool c = entity->GetFirstChild(child, nullptr); c; c = entity->GetNextChild(child, nullptr)) {
      EXPECT_EQ(child->GetType(), kTextCode);
      EXPECT_NEAR(child->GetCadAngle(), entity->GetCadAngle(), 1e-9);
      children.push_back(child->GetRefName());
    }
    EXPECT_EQ(children, (std::vector<std::string>{"AB", "CD"}));
    EXPECT_FALSE(drawing.GetNextEntity(entity));
    drawing.Close();
    std::filesystem::remove(path);
  }
}

// On the real drawings every node stands where its texts are and shares their font and size.
TEST(CadDgnTextNode, RealV7NodesAgreeWithTheirTexts) {
  const auto dir = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7";
  MBX_REQUIRE_SHARED(dir);
  int nodes = 0;
  for (const auto& file : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(file.path().filename().string());
    CadDgnDrawing drawing(file.path());
    std::unique_ptr<CadEntity> entity;
    for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
      if (entity->GetType() != kTextNodeCode) continue;
      ++nodes;
      geo::Geometry point(geo::GeometryType::Point);
      ASSERT_TRUE(entity->GetInsertionPoint(point, nullptr)) << entity->GetRefName();
      const geo::Point at = point.Points().front();
      CadTextProperties node;
      ASSERT_TRUE(entity->GetTextProperties(node));
      const double height = node.Number(CadTextProperties::Height);
      std::vector<std::pair<std::string, geo::Point>> lines;
      std::unique_ptr<CadEntity> child;
      for (bool c = entity->GetFirstChild(child, nullptr); c; c = entity->GetNextChild(child, nullptr)) {
        CadTextProperties text;
        ASSERT_TRUE(child->GetTextProperties(text));
        EXPECT_EQ(text.Text(CadTextProperties::Font), node.Text(CadTextProperties::Font));
        EXPECT_NEAR(text.Number(CadTextProperties::Height), height, height * 1e-3);  // stored apart, rounded apart
        geo::Geometry origin(geo::GeometryType::Point);
        ASSERT_TRUE(child->GetInsertionPoint(origin, nullptr));
        lines.emplace_back(text.Text(CadTextProperties::Memo), origin.Points().front());
      }
      std::string joined;
      for (const auto& [line, origin] : lines) {
        // A line starts within its own length, and the height of every line with its spacing, of the node's
        // justification point.
        const double reach = (static_cast<double>(line.size()) + 3.0 * static_cast<double>(lines.size())) * height;
        EXPECT_LE(std::hypot(origin.x - at.x, origin.y - at.y), reach) << line;
        joined += line;
      }
      EXPECT_EQ(node.Text(CadTextProperties::Memo), joined);
    }
  }
  EXPECT_GT(nodes, 200);  // 151 + 133 + 1 in the shared drawings
}

}  // namespace
}  // namespace mbx::cad
