// What a drawing read from others may hold and a DWG cannot: an ellipse whose ratio of axes exceeds 1 is written as
// the same curve, point for point, with its axes swapped; a NaN, and objects each the owner of the other, refuse the
// save by object.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/model/audit.h"

namespace mbx::kit::dwg {
namespace {

// Each test puts one value into a new drawing that a DWG cannot hold, runs Audit and saves. The
// ellipse must come back as the same curve although its axes and parameters differ, so it is
// compared through points computed here; the NaN and the ownership loop must end in a
// DwgWriteError whose text names the objects concerned.
kit::Point3 PointAt(const kit::Ellipse& e, double t) {
  const kit::Vector3& n = e.normal;
  const kit::Vector3& m = e.majorAxis;
  // The minor axis is normal × major, scaled by the ratio. For a normal of (0, 0, 1), the major
  // axis (2, 1, 0) and ratio 1.6 it is (-1.6, 3.2, 0), longer than the major one.
  const kit::Vector3 minor{(n.y * m.z - n.z * m.y) * e.ratio, (n.z * m.x - n.x * m.z) * e.ratio,
                           (n.x * m.y - n.y * m.x) * e.ratio};
  return {e.center.x + m.x * std::cos(t) + minor.x * std::sin(t),
          e.center.y + m.y * std::cos(t) + minor.y * std::sin(t),
          e.center.z + m.z * std::cos(t) + minor.z * std::sin(t)};
}

TEST(ValueRanges, AnEllipseWithItsMinorAxisTheLongerIsWrittenAsTheSameCurve) {
  struct Arc {
    double start, end;
  };
  // A whole ellipse, a plain arc, and an arc that passes through 0 because its end is smaller than
  // its start.
  for (const Arc arc : {Arc{0, 2 * std::numbers::pi}, Arc{0.25, 2.5}, Arc{4.5, 1.0}}) {
    for (const Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
      SCOPED_TRACE(fmt::format("from {} to {}, {}", arc.start, arc.end, VersionName(version)));
      auto db = kit::Database::NewDrawing();
      auto ellipse = std::make_unique<kit::Ellipse>();
      ellipse->center = {3, -2, 1}, ellipse->majorAxis = {2, 1, 0}, ellipse->ratio = 1.6;
      ellipse->startParam = arc.start, ellipse->endParam = arc.end;
      // A copy to compare with, as the ellipse itself is moved into the drawing.
      const kit::Ellipse given = *ellipse;
      db->ModelSpace()->entities.push_back(std::move(ellipse));
      Audit(*db);
      std::vector<std::string> warnings;
      const DwgDrawing read = ReadDwg(WriteDwg(*db, version, nullptr, &warnings));
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("1 ELLIPSE object written in the DWG"), std::string::npos) << warnings[0];
      const kit::Ellipse* got = nullptr;
      for (const auto& e : read.database->ModelSpace()->entities) {
        if (const auto* x = kit::As<kit::Ellipse>(e.get())) got = x;
      }
      ASSERT_NE(got, nullptr);
      EXPECT_LE(got->ratio, 1.0);
      EXPECT_NEAR(got->ratio, 1 / 1.6, 1e-12);
      // The same curve, each point of it a quarter turn earlier on the swapped axes; the same ends, in the same
      // direction.
      const auto expectSame = [](const kit::Point3& p, const kit::Point3& q) {
        EXPECT_NEAR(p.x, q.x, 1e-9);
        EXPECT_NEAR(p.y, q.y, 1e-9);
        EXPECT_NEAR(p.z, q.z, 1e-9);
      };
      for (int i = 0; i < 8; ++i) {
        const double t = i * std::numbers::pi / 4;
        // The old minor axis is the new major one, so the old point at t = π/2 now lies at
        // parameter 0. Points outside the arc can be compared as well, since PointAt ignores the
        // ends.
        expectSame(PointAt(*got, t - std::numbers::pi / 2), PointAt(given, t));
      }
      // Compared exactly on purpose: a whole ellipse must come back spanning exactly 2π, and an
      // arc must not turn into one. The ends of a whole ellipse are not compared, as it may start
      // anywhere on the curve.
      const bool whole = given.endParam - given.startParam == 2 * std::numbers::pi;
      EXPECT_EQ(got->endParam - got->startParam == 2 * std::numbers::pi, whole);
      if (!whole) {
        expectSame(PointAt(*got, got->startParam), PointAt(given, given.startParam));
        expectSame(PointAt(*got, got->endParam), PointAt(given, given.endParam));
        // Adds a full turn when the end is not beyond the start: from 4.5 to 1.0 gives -3.5 +
        // 6.283 = 2.783.
        const auto ccwSpan = [](double from, double to) {
          return to > from ? to - from : to - from + 2 * std::numbers::pi;
        };
        EXPECT_NEAR(ccwSpan(got->startParam, got->endParam), ccwSpan(given.startParam, given.endParam), 1e-9);
      }
    }
  }
}

TEST(ValueRanges, ANanCoordinateRefusesTheSaveNamingTheEntity) {
  auto db = kit::Database::NewDrawing();
  auto line = std::make_unique<kit::Line>();
  line->start = {0, std::nan(""), 0}, line->end = {1, 1, 0};
  db->ModelSpace()->entities.push_back(std::move(line));
  Audit(*db);
  // The line was put straight into the list and not through Append, so its handle is read only
  // after Audit has run.
  const std::uint64_t handle = db->ModelSpace()->entities.back()->handle.value;
  try {
    (void)WriteDwg(*db, Version::R2000);
    // Reached only if the save goes through, which would otherwise pass unnoticed.
    ADD_FAILURE() << "written";
  } catch (const DwgWriteError& e) {
    EXPECT_NE(
        std::string(e.what()).find(fmt::format("the LINE {:X} holds NaN where a DWG holds a finite number", handle)),
        std::string::npos)
        << e.what();
  }
}

TEST(ValueRanges, ObjectsEachTheOwnerOfTheOtherRefuseTheSaveNamingBoth) {
  auto db = kit::Database::NewDrawing();
  Audit(*db);
  const kit::Handle root = db->objects.front()->handle;
  kit::DbObject& a = db->AddObject(std::make_unique<kit::Dictionary>(), root);
  kit::DbObject& b = db->AddObject(std::make_unique<kit::Dictionary>(), a.handle);
  // Closes the loop by hand: b was made under a, and now a is under b, with neither leading to the
  // root any more. Audit ran earlier, so the save itself has to find this.
  a.owner = b.handle;
  try {
    (void)WriteDwg(*db, Version::R2000);
    ADD_FAILURE() << "written";
  } catch (const DwgWriteError& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("owns itself"), std::string::npos) << said;
    // Both handles must appear, in the hexadecimal form the message uses, since either object
    // alone would not show the loop.
    EXPECT_NE(said.find(fmt::format("DICTIONARY {:X}", a.handle.value)), std::string::npos) << said;
    EXPECT_NE(said.find(fmt::format("DICTIONARY {:X}", b.handle.value)), std::string::npos) << said;
    EXPECT_NE(said.find(", which names it its owner"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
