#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/model/other_entities.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// An arc dimension and a helix have no class of their own in the model: read from a DWG they carry their fields as
// the tags of their DXF form, which are checked here against the DXF twin that another program wrote.

const kit::UnknownEntity* Find(const kit::Database& db, std::uint64_t handle) {
  for (const auto& e : db.ModelSpace()->entities) {
    if (e->handle.value == handle) return kit::As<kit::UnknownEntity>(e.get());
  }
  return nullptr;
}

/// The tags by subclass and code, each code's values in order.
using TagTable = std::map<std::pair<std::string, int>, std::vector<const kit::Tag*>>;
TagTable BySubclass(const kit::UnknownEntity& e) {
  TagTable table;
  std::string subclass;
  for (const kit::Tag& t : e.extras->unknownTags) {
    if (t.code == 100) {
      subclass = t.text;
    } else {
      table[{subclass, t.code}].push_back(&t);
    }
  }
  return table;
}

void ExpectSame(const kit::Tag& ours, const kit::Tag& theirs, const std::string& where) {
  if (ours.kind == kit::Tag::Kind::Real) {
    EXPECT_NEAR(ours.real, theirs.Real(), 1e-9 * std::max(1.0, std::fabs(ours.real))) << where;
  } else if (ours.kind == kit::Tag::Kind::Integer) {
    EXPECT_EQ(ours.integer, theirs.Integer()) << where;
  } else {
    EXPECT_EQ(ours.text, theirs.text) << where;
  }
}

struct Twins {
  DwgDrawing dwg;
  std::unique_ptr<kit::Database> dxf;
  const kit::UnknownEntity *ours = nullptr, *theirs = nullptr;
};

Twins Read(const std::string& name, std::uint64_t handle) {
  const fs::path shared(MBX_SHARED_DIR);
  Twins t{ReadDwgFile(shared / "drawings" / "dwg" / (name + ".dwg")),
          kit::dxf::ReadDxfFile(shared / "drawings" / "dxf" / (name + ".dxf"))};
  t.ours = Find(*t.dwg.database, handle), t.theirs = Find(*t.dxf, handle);
  EXPECT_TRUE(t.ours && t.ours->extras) << name << ": no fields read";
  return t;
}

TEST(ClassEntities, AnArcDimensionOfADwgHasTheFieldsOfItsTwin) {
  MBX_REQUIRE_SHARED(fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_example_2000.dwg");
  for (const char* name : {"libredwg_example_2000", "libredwg_example_2004", "libredwg_example_2007"}) {
    const Twins t = Read(name, 0x399);
    ASSERT_TRUE(t.ours && t.ours->extras && t.theirs) << name;
    ASSERT_EQ(t.ours->dxfName, "ARC_DIMENSION") << name;
    const TagTable ours = BySubclass(*t.ours), theirs = BySubclass(*t.theirs);
    // Every field, the arc's ends, centre, angles and leader points among them, as the twin has it.
    EXPECT_EQ(ours.size(), 33u) << name;
    for (const auto& [key, tags] : ours) {
      const std::string where = std::string(name) + " " + key.first + " " + std::to_string(key.second);
      const auto it = theirs.find(key);
      if (it == theirs.end()) {  // the twin leaves out a normal along z
        EXPECT_TRUE(key.second == 210 || key.second == 220 || key.second == 230) << where;
        EXPECT_EQ(tags.front()->real, key.second == 230 ? 1.0 : 0.0) << where;
        continue;
      }
      ExpectSame(*tags.front(), *it->second.front(), where);
    }
  }
}

TEST(ClassEntities, AHelixOfADwgIsTheHelixOfItsTwin) {
  MBX_REQUIRE_SHARED(fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_2007_Helix.dwg");
  const Twins t = Read("libredwg_2007_Helix", 0x1BF);
  ASSERT_TRUE(t.ours && t.ours->extras && t.theirs);
  ASSERT_EQ(t.ours->dxfName, "HELIX");
  const TagTable ours = BySubclass(*t.ours), theirs = BySubclass(*t.theirs);
  // The helix itself: axis, start, radius, turns, turn height, handedness and what is kept; 90 and 91 name the
  // version of the program that wrote each file.
  for (int code : {10, 20, 30, 11, 21, 31, 12, 22, 32, 40, 41, 42, 290, 280}) {
    const std::pair<std::string, int> key{"AcDbHelix", code};
    ASSERT_TRUE(ours.contains(key) && theirs.contains(key)) << code;
    ExpectSame(*ours.at(key).front(), *theirs.at(key).front(), "helix " + std::to_string(code));
  }
  // The twin's writer fitted a spline of its own to the helix: the same degree, from the same start to the same end.
  ExpectSame(*ours.at({"AcDbSpline", 71}).front(), *theirs.at({"AcDbSpline", 71}).front(), "degree");
  for (int code : {10, 20, 30}) {
    const auto &a = ours.at({"AcDbSpline", code}), &b = theirs.at({"AcDbSpline", code});
    ExpectSame(*a.front(), *b.front(), "first control point " + std::to_string(code));
    ExpectSame(*a.back(), *b.back(), "last control point " + std::to_string(code));
  }
  EXPECT_EQ(ours.at({"AcDbSpline", 40}).size(), 56u);  // knots
  EXPECT_EQ(ours.at({"AcDbSpline", 10}).size(), 52u);  // control points
}

}  // namespace
}  // namespace mbx::kit::dwg
