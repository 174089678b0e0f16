// DWG fields given as the tags of a DXF: the tags of a shape's modeler text read back through the DXF seed's reader
// give the text the drawing stored, whatever its lines hold (carets, control characters, lines past a DXF line's 255
// bytes); data that the DXF version cannot hold is refused by the reason, for the caller to leave it out.

#include "kit/dwg/tags/entity_tags.h"

#include <string>

#include <gtest/gtest.h>

#include "kit/dwg/tags/solids.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {
namespace {

// Text masked as a drawing stores it: each printable character c as 159 - c, in blocks of 4096 bytes.
ModelerData Masked(const std::string& text) {
  ModelerData data;
  data.empty = false, data.unknown = true, data.format = 1;
  std::vector<std::uint8_t> all;
  for (const char c : text) {
    const auto u = static_cast<std::uint8_t>(c);
    all.push_back(u <= 32 ? u : static_cast<std::uint8_t>(159 - u));
  }
  for (std::size_t at = 0; at < all.size(); at += 4096) {
    data.blocks.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                             all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + 4096)));
  }
  return data;
}

std::string Joined(const ModelerData& data) {
  std::string text;
  for (const auto& block : data.blocks) text.append(block.begin(), block.end());
  return text;
}

TEST(ShapeTags, ReadBackAsTheDxfSeedReaderReadsThemGiveTheStoredText) {
  const std::string longLine = "face $-1 " + std::string(600, 'x') + " ^ " + std::string(300, 'y') + " #";
  const std::string text = "400 26 1 0 \n15 Mondrabex tests 20 ASM\n" + longLine + "\nwith a\ttab and ^carets^\n" +
                           std::string(5000, 'z') + "\nEnd-of-ACIS-data\n";
  const ModelerData data = Masked(text);
  const kit::TagList tags = ShapeTags(data, Version::R2000, Version::R2000);
  for (const kit::Tag& t : tags) {
    EXPECT_LE(t.text.size(), 255u) << t.code;
    EXPECT_EQ(t.text.find_first_of("\n\t"), std::string::npos);
  }
  kit::UnknownEntity shape;
  shape.dxfName = "REGION";
  shape.Extras().unknownTags = tags;
  kit::Database db;
  const Solid3dFields back = ShapeOfTags(shape, db, Version::R2000);
  EXPECT_EQ(Joined(back.shape), Joined(data));
}

TEST(ShapeTags, DataTheDxfVersionCannotHoldIsRefusedWithTheReason) {
  ModelerData binary;
  binary.empty = false, binary.format = 2;
  EXPECT_THROW((void)ShapeTags(binary, Version::R2004, Version::R2004), NotHeld);
  const ModelerData newer = Masked("21200 0 1 0\nEnd-of-ACIS-data\n");
  try {
    (void)ShapeTags(newer, Version::R2007, Version::R2000);
    FAIL() << "data of the modeler of 2007 went into a DXF of 2000";
  } catch (const NotHeld& e) {
    EXPECT_STREQ(e.what(), "its modeler data is of version 21200, where a DXF 2000 drawing holds 400 at most");
  }
  EXPECT_NO_THROW((void)ShapeTags(newer, Version::R2007, Version::R2007));
}

}  // namespace
}  // namespace mbx::kit::dwg
