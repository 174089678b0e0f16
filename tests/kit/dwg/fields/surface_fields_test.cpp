// Surfaces, on the drawing that holds one of each kind: each reads as the shape it was made from, and a change of
// version leaves it out where its modeler data cannot go and refuses it elsewhere, never writing it in a layout
// that no drawing bears out.

#include "kit/dwg/fields/surface_fields.h"

#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/container.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

const Container& Drawing() {
  static const Container c =
      ReadContainer(test_support::FileBytes(test_support::SharedPath("drawings/dwg/libredwg_2004_Surface.dwg")));
  return c;
}

template <class F>
F Read(std::uint64_t handle) {
  OpenObject object(Drawing(), Drawing().objects.at(handle));
  F f;
  if (const std::uint64_t left = object.Read(f); left != 0) {
    throw FormatError(fmt::format("{} bits left after the surface", left));
  }
  return f;
}

// The vertices of a profile that is a light polyline, read from the bits the surface keeps: its flags and the
// fields they call for, its counts, then every point as two raw doubles and the bulges, up to the whole byte that
// ends the bits.
std::vector<Point2> Vertices(const SourceEntity& e) {
  EXPECT_EQ(e.type, 77u);  // LWPOLYLINE
  BitReader r(e.bits, Version::R2004);
  r.SetLimit(e.bitCount);
  const std::uint16_t flags = r.BS();
  if (flags & 4) r.BD();
  if (flags & 8) r.BD();
  if (flags & 2) r.BD();
  if (flags & 1) r.ThreeBD();
  std::vector<Point2> points(r.BL());
  const std::uint32_t bulges = flags & 16 ? r.BL() : 0, widths = flags & 32 ? r.BL() : 0;
  for (Point2& p : points) p = r.TwoRD();
  for (std::uint32_t i = 0; i < bulges + 2 * widths; ++i) r.BD();
  EXPECT_EQ((r.BitPosition() + 7) / 8 * 8, e.bitCount);  // the entity's bits fill whole bytes
  return points;
}

void ExpectNear(const Point3& p, const Point3& q) {
  EXPECT_NEAR(p.x, q.x, 1e-6);
  EXPECT_NEAR(p.y, q.y, 1e-6);
  EXPECT_NEAR(p.z, q.z, 1e-6);
}

TEST(SurfaceFields, EachSurfaceReadsAsTheShapeItWasMadeFrom) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg/libredwg_2004_Surface.dwg"));
  const auto plane = Read<PlaneSurfaceFields>(0x50A);
  EXPECT_EQ(plane.shape.format, 2);
  EXPECT_EQ(plane.shape.ModelerVersion(), 20800u);
  EXPECT_TRUE(plane.second.empty);
  EXPECT_EQ(plane.uIsolines, 6);
  EXPECT_EQ(plane.vIsolines, 6);

  // An ellipse extruded 200 up, the profile moved to its centre.
  const auto extruded = Read<ExtrudedSurfaceFields>(0x2D8);
  EXPECT_FALSE(extruded.second.empty);
  EXPECT_EQ(extruded.second.ModelerVersion(), 20800u);
  ExpectNear(extruded.sweepVector, {0, 0, 200});
  EXPECT_EQ(extruded.options.scaleFactor, 1);
  EXPECT_NEAR(extruded.options.sweepTransform[3], extruded.shape.point.x, 1e-6);
  EXPECT_NEAR(extruded.options.sweepTransform[7], extruded.shape.point.y, 1e-6);
  EXPECT_EQ(extruded.transform, kIdentityMatrix);
  EXPECT_EQ(extruded.profile.type, 35u);  // ELLIPSE
  EXPECT_EQ(extruded.profile.bitCount, 472u);

  // A polyline swept along a line, aligned to it.
  const auto swept = Read<SweptSurfaceFields>(0x411);
  EXPECT_TRUE(swept.second.empty);
  EXPECT_EQ(swept.options.alignment, 1);
  const Point2 start = Vertices(swept.profile).at(0);
  EXPECT_NEAR(swept.options.sweepTransform[3], start.x, 1e-6);
  EXPECT_EQ(swept.path.type, 19u);  // LINE
  EXPECT_EQ(swept.path.bitCount, 344u);

  // A polyline revolved about an axis through its first vertex.
  const auto revolved = Read<RevolvedSurfaceFields>(0x366);
  ExpectNear(revolved.axisDirection, {0, 1, 0});
  const Point2 first = Vertices(revolved.profile).at(0);
  EXPECT_NEAR(revolved.axisPoint.x, first.x, 1e-6);
  EXPECT_NEAR(revolved.revolveAngle, 0.19298733, 1e-8);
  EXPECT_EQ(revolved.profileTransform, kIdentityMatrix);

  // Two polylines lofted, without guides or path, left at right angles by neither draft.
  const auto lofted = Read<LoftedSurfaceFields>(0x34D);
  ASSERT_EQ(lofted.crossSections.size(), 2u);
  EXPECT_EQ(lofted.crossSections[0].bitCount, 544u);
  EXPECT_EQ(lofted.crossSections[1].bitCount, 608u);
  for (const SourceEntity& e : lofted.crossSections) EXPECT_EQ(Vertices(e).size(), 4u);
  EXPECT_TRUE(lofted.guides.empty());
  EXPECT_FALSE(lofted.hasPath);
  EXPECT_DOUBLE_EQ(lofted.startDraftAngle, std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(lofted.endDraftAngle, std::numbers::pi / 2);
}

TEST(SurfaceFields, ASurfaceIsLeftOutWhereItsModelerDataCannotGoAndRefusesEveryOtherVersion) {
  MBX_REQUIRE_SHARED(test_support::SharedPath("drawings/dwg/libredwg_2004_Surface.dwg"));
  const std::map<std::uint64_t, std::string> surfaces = {{0x50A, "PLANESURFACE"},
                                                         {0x2D8, "EXTRUDEDSURFACE"},
                                                         {0x411, "SWEPTSURFACE"},
                                                         {0x366, "REVOLVEDSURFACE"},
                                                         {0x34D, "LOFTEDSURFACE"}};
  for (const auto& [handle, name] : surfaces) {
    const ObjectKind* kind = FindObjectKind(name);
    ASSERT_NE(kind, nullptr);
    ASSERT_TRUE(kind->Translates(Version::R2004)) << name;
    EXPECT_FALSE(kind->Translates(Version::R2007)) << name;  // no 2007 drawing bears its list out
    auto into = [&](Version to) {
      OpenObject object(Drawing(), Drawing().objects.at(handle));
      const KindTranslation t{Version::R2004, to, 1252, 30, [](std::uint64_t) { return true; }, handle, {}};
      return kind->translate(object, FrameOf(object.Head()), t);
    };
    EXPECT_FALSE(into(Version::R2004).empty()) << name;
    for (Version older : {Version::R14, Version::R2000}) {
      try {
        into(older);
        ADD_FAILURE() << name << " was written into " << VersionName(older);
      } catch (const NotHeld& e) {
        EXPECT_NE(std::string(e.what()).find("modeler data of version 20800"), std::string::npos) << e.what();
      }
    }
    try {
      into(Version::R2007);
      ADD_FAILURE() << name << " was written into 2007";
    } catch (const NotHeld& e) {
      ADD_FAILURE() << name << " was left out of 2007, which holds it: " << e.what();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("DWG 2007"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
