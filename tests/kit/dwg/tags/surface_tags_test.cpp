// Surfaces and leader contexts as DXF tags: each kind's fields given as tags and read back through the DXF seed's
// reader are the fields it started from, and tags that no field takes are refused by name.

#include "kit/dwg/tags/surface_tags.h"

#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "kit/dwg/tags/leader_context.h"

namespace mbx::kit::dwg {
namespace {

// Modeler text of the version 2004 holds, masked as a drawing stores it.
ModelerData Shape() {
  // The leading 20800 is the modeler's version. 2004 takes it and 2000 refuses it, and the NotHeld
  // checks below depend on both.
  const std::string text =
      "20800 0 1 0 \n@7 unknown 12 ASM 219.0.0.6 NT 24 Mon Jan 1 00:00:00 2007 \n1 9.9e-07 1e-10 \n"
      "body $-1 -1 $-1 $1 $-1 $-1 #\nEnd-of-ASM-data \n";
  ModelerData d;
  d.empty = false, d.unknown = true, d.format = 1;
  std::vector<std::uint8_t> masked;
  for (const char c : text) {
    const auto u = static_cast<std::uint8_t>(c);
    // Spaces and line ends stay as they are; any other character c becomes 159 - c, so '2' (50) is
    // stored as 'm' (109). Applying it again gives the character back.
    masked.push_back(u <= 32 ? u : static_cast<std::uint8_t>(159 - u));
  }
  d.blocks.push_back(masked);
  // What the DXF gives no place for, and its reader sets.
  d.wireframe = true, d.emptyAfter = true, d.isolines = 4;
  return d;
}

// Makes an entity of a given type and length whose data is a pattern, enough for a test that only
// carries the bits. The length rounds up to whole bytes: 541 bits take 68.
SourceEntity Source(std::uint32_t type, std::uint32_t bits, std::uint8_t seed) {
  SourceEntity e{type, bits, {}};
  // The sum wraps at 256, and a step of 37 repeats no value within 256 bytes, so a lost or swapped
  // byte shows up.
  for (std::uint32_t i = 0; i < (bits + 7) / 8; ++i) e.bits.push_back(static_cast<std::uint8_t>(seed + 37 * i));
  return e;
}

SurfaceMatrix Matrix(double base) {
  SurfaceMatrix m{};
  // Every element differs, so a misplaced one is noticed, and eighths are exact in binary: a base
  // of 10 gives 10, 10.125, 10.25 and so on.
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = base + static_cast<double>(i) / 8;
  return m;
}

SweepOptions Options() {
  SweepOptions o;
  o.draftAngle = 0.125, o.draftStartDistance = 2, o.draftEndDistance = 3, o.twistAngle = 0.5, o.scaleFactor = 1.5;
  o.alignAngle = 0.25, o.solid = true, o.alignment = 1, o.alignmentMode = 2, o.alignStart = true, o.bank = true;
  o.basePointSet = true, o.twistReference = {0, 1, 0}, o.sweepTransformComputed = true;
  o.sweepTransform = Matrix(10), o.pathTransform = Matrix(20);
  return o;
}

// Fills the members shared by all kinds, then those of the kind held. A plane surface has no
// branch and gets the shared ones only, as would a kind added without a branch. The lookup's
// result is dereferenced unchecked, so the name must be one it knows.
AnySurfaceFields Surface(const std::string& kind) {
  AnySurfaceFields f = *SurfaceFieldsOf(kind);
  // The branches must be if constexpr: each names members that the other field types may lack, and
  // a plain if would have to compile for all of them.
  std::visit(
      [](auto& s) {
        using F = std::decay_t<decltype(s)>;
        s.shape = Shape(), s.uIsolines = 6, s.vIsolines = 8;
        if constexpr (std::is_same_v<F, ExtrudedSurfaceFields>) {
          s.options = Options(), s.sweepVector = {0, 0, 200}, s.transform = Matrix(1);
          s.profile = Source(35, 472, 3);  // an ellipse, in more bytes than one tag holds
          // 1100 bits take 138 bytes, past the 127 that the test below allows one 310, so the data
          // has to be split over tags and joined again.
          s.profile.bitCount = 1100, s.profile.bits = Source(35, 1100, 3).bits;
        } else if constexpr (std::is_same_v<F, SweptSurfaceFields>) {
          s.options = Options(), s.profileTransform = Matrix(2), s.pathTransform = Matrix(3);
          s.profile = Source(77, 541, 5), s.path = Source(19, 344, 9);
        } else if constexpr (std::is_same_v<F, RevolvedSurfaceFields>) {
          s.draftAngle = 0.1, s.draftStartDistance = 1, s.draftEndDistance = 2, s.twistAngle = 0.3, s.solid = true;
          s.closeToAxis = true, s.axisPoint = {1, 2, 3}, s.axisDirection = {0, 1, 0}, s.revolveAngle = 0.19298733;
          s.startAngle = 0.5, s.profileTransform = Matrix(4), s.profile = Source(77, 600, 1);
        } else if constexpr (std::is_same_v<F, LoftedSurfaceFields>) {
          s.transform = Matrix(5), s.hasPath = true, s.startDraftAngle = 1.5, s.endDraftAngle = 1.25;
          s.startDraftMagnitude = 2, s.endDraftMagnitude = 3, s.arcLengthParameters = true, s.noTwist = false;
          s.closedSurfaces = true, s.ruledSurface = true, s.normals = 3;
          // Two sections of unlike length, 68 and 76 bytes, besides a guide of 13: the reader must
          // find where each one ends.
          s.crossSections = {Source(77, 544, 2), Source(77, 608, 4)}, s.guides = {Source(8, 100, 6)};
          s.path = Source(19, 344, 8);
        }
      },
      f);
  return f;
}

kit::UnknownEntity Tagged(const std::string& kind, kit::TagList tags) {
  kit::UnknownEntity e;
  e.dxfName = kind, e.handle = kit::Handle(0x2D8);
  e.Extras().unknownTags = std::move(tags);
  return e;
}

class SurfaceTagsOfEachKind : public ::testing::TestWithParam<std::string> {};

// Writes and reads in the same version, so nothing may be lost or converted on the way.
TEST_P(SurfaceTagsOfEachKind, ReadBackAsTheFieldsTheyWereWrittenFrom) {
  const AnySurfaceFields f = Surface(GetParam());
  const kit::TagList tags = SurfaceTags(f, Version::R2004, Version::R2004);
  EXPECT_EQ(tags.front(), kit::Tag(100, "AcDbModelerGeometry"));
  for (const kit::Tag& t : tags) {
    if (t.code == 310) {
      EXPECT_LE(t.text.size(), 127u);
    }
  }
  kit::Database db;
  const AnySurfaceFields back = SurfaceOfTags(Tagged(GetParam(), tags), db, Version::R2004);
  // Variants are equal only when they hold the same alternative, so this also checks that the
  // entity's name led back to the right kind.
  EXPECT_EQ(back, f);
  EXPECT_FALSE(HasSecondBody(back));
}

// Each name is both the key that fills the fields and the name of the entity read back; a kind
// missing here has no round trip test.
INSTANTIATE_TEST_SUITE_P(Kinds, SurfaceTagsOfEachKind,
                         ::testing::Values("PLANESURFACE", "EXTRUDEDSURFACE", "SWEPTSURFACE", "REVOLVEDSURFACE",
                                           "LOFTEDSURFACE"));

TEST(SurfaceTags, ThoseThatTheFieldsCannotTakeAreRefusedByName) {
  const kit::TagList tags = SurfaceTags(Surface("LOFTEDSURFACE"), Version::R2004, Version::R2004);
  kit::Database db;
  // Returns the message of the refusal, or an empty string when the tags are taken, which fails
  // each of the checks below.
  const auto refused = [&](kit::TagList t) -> std::string {
    try {
      (void)SurfaceOfTags(Tagged("LOFTEDSURFACE", std::move(t)), db, Version::R2004);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "";
  };
  kit::TagList more = tags;
  more.emplace_back(999, "left over");
  EXPECT_EQ(refused(more), "the LOFTEDSURFACE 2D8 holds the group code 999, which its DWG fields have no place for");
  // A count of cross sections that the tags cannot hold, before anything is sized by it.
  kit::TagList counted = tags;
  // The first 90 is the count of cross sections; the loop stops there so that later 90s keep their
  // values.
  for (kit::Tag& t : counted) {
    if (t.code == 90) {
      t.integer = 40000000;
      break;
    }
  }
  EXPECT_NE(refused(counted).find("40000000 cross sections exceed"), std::string::npos) << refused(counted);
  // A source entity short of the bytes its bits need.
  kit::TagList shorter = tags;
  // One 310 less leaves the stated bit count without enough bytes. Erasing invalidates the
  // iterator, so the loop must end at once.
  for (auto t = shorter.begin(); t != shorter.end(); ++t) {
    if (t->code == 310) {
      shorter.erase(t);
      break;
    }
  }
  EXPECT_NE(refused(shorter).find("bytes of an entity it was made from"), std::string::npos) << refused(shorter);
  // Modeler data newer than the version holds is not held, for the caller to leave the surface out.
  EXPECT_THROW((void)SurfaceOfTags(Tagged("LOFTEDSURFACE", tags), db, Version::R2000), NotHeld);
  // Writing refuses as reading does. This kind is filled without source entities, so the modeler
  // data is what 2000 cannot hold.
  EXPECT_THROW((void)SurfaceTags(Surface("PLANESURFACE"), Version::R2004, Version::R2000), NotHeld);
}

TEST(LeaderContextTags, ReadBackAsTheFieldsTheyWereWrittenFrom) {
  LeaderContextFields none;
  none.points.clear();
  LeaderContextFields f;
  f.classVersion = 3, f.isDefault = true, f.scale = 0xB7;
  f.points = {{9.574467973499224, 10.0703252287432, 0}, {12.4, 12.75, 0}, {15.39, 12.75, -1}};
  f.xDirection = {0, 1, 0}, f.hookOnXDirection = true, f.blockOffset = {1, 2, 3}, f.annotationOffset = {0, -0.09, 0};
  // The first context covers a point count of zero, the second three points and values set in the
  // other fields.
  for (const LeaderContextFields& c : {none, f}) {
    kit::UnknownObject o;
    o.dxfName = "ACDB_LEADEROBJECTCONTEXTDATA_CLASS", o.handle = kit::Handle(0x783);
    o.Extras().unknownTags = LeaderContextTags(c);
    const LeaderContextFields back = LeaderContextOfTags(o);
    // Only the members tied here are compared; a new field must be added to both sides.
    EXPECT_EQ(std::tie(back.classVersion, back.isDefault, back.scale, back.points, back.xDirection,
                       back.hookOnXDirection, back.blockOffset, back.annotationOffset),
              std::tie(c.classVersion, c.isDefault, c.scale, c.points, c.xDirection, c.hookOnXDirection, c.blockOffset,
                       c.annotationOffset));
  }
  // Points that the count promises and the tags do not hold.
  kit::UnknownObject o;
  o.dxfName = "ACDB_LEADEROBJECTCONTEXTDATA_CLASS", o.handle = kit::Handle(0x783);
  o.Extras().unknownTags = LeaderContextTags(f);
  // The cut leaves the count of three points in place. Twelve tags reach into the points only in
  // the order the tags are now written, so a change to that order or to what follows the points
  // needs a new number here.
  o.Extras().unknownTags.resize(o.Extras().unknownTags.size() - 12);
  EXPECT_THROW((void)LeaderContextOfTags(o), std::runtime_error);
}

}  // namespace
}  // namespace mbx::kit::dwg
