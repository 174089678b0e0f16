// The field lists of the kinds a save in another version carries across, against every object of those kinds in the
// real drawings: read and written again in its own version, each gives back its bits exactly.

#include "kit/dwg/fields/object_kinds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/container.h"
#include "kit/dwg/fields/plain_object_fields.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/head.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

TEST(ObjectKinds, EveryListedObjectOfTheRealDrawingsComesBackBitForBit) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  std::map<std::string, int> checked;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto bytes = test_support::FileBytes(entry.path());
    if (bytes.size() < 6) continue;
    const auto version = VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6));
    if (!version) continue;
    const Container container = ReadContainer(bytes);
    const KindTranslation same{*version, *version, WindowsCodePage(container.codePage),
                               static_cast<std::uint8_t>(container.codePage), [](std::uint64_t) { return true; }};
    for (const auto& [handle, record] : container.objects) {
      OpenObject object(container, record);
      const ObjectKind* kind = FindObjectKind(object.TypeName());
      if (kind == nullptr || !kind->Translates(*version)) continue;
      const std::string where = fmt::format("{} {} {:X}", entry.path().filename().string(), object.TypeName(), handle);
      try {
        std::vector<BitReader::TextSpan> texts, textsAgain;
        object.Streams().data.CollectTexts(&texts);
        const std::vector<std::uint8_t> again = kind->translate(object, FrameOf(object.Head()), same);
        ObjectRecord written = record;
        written.body = again;
        OpenObject reopened(container, written);
        reopened.Streams().data.CollectTexts(&textsAgain);
        kind->translate(reopened, FrameOf(reopened.Head()), same);
        const Parts was = PartsOf(record.body, container, handle, texts);
        const Parts is = PartsOf(again, container, handle, textsAgain);
        EXPECT_EQ(is.texts, was.texts) << where;
        if (is.data != was.data) {
          std::size_t at = 0;
          while (at < is.data.size() && at < was.data.size() && is.data[at] == was.data[at]) ++at;
          std::string a, b;
          for (std::size_t k = at > 60 ? at - 60 : 0; k < at + 60 && k < was.data.size() && k < is.data.size(); ++k) {
            a += was.data[k] ? '1' : '0', b += is.data[k] ? '1' : '0';
          }
          ADD_FAILURE() << where << " data differs from bit " << at << " of " << was.data.size() << " (now "
                        << is.data.size() << ") " << a << " " << b;
        }
        EXPECT_EQ(is.handles.size(), was.handles.size()) << where;
        for (std::size_t i = 0; i < is.handles.size() && i < was.handles.size(); ++i) {
          EXPECT_EQ(is.handles[i].second, was.handles[i].second) << where << " handle " << i;
          if (was.handles[i].first >= 0) {
            EXPECT_EQ(is.handles[i].first, was.handles[i].first) << where << " code " << i;
          }
        }
        ++checked[std::string(kind->dxfName)];
      } catch (const std::exception& e) {
        // An object that its list cannot read would refuse a change of version by name; every object of the real
        // drawings reads.
        ADD_FAILURE() << where << ": " << e.what();
      }
    }
  }
  // A kind listed with a field list that no real drawing holds is checked by nothing, but for the colour objects:
  // no shared drawing holds one, and the drawings of colour_book_test.cpp, which name them, are read back by our
  // import across every change of version. Nor does one hold a clip boundary: the drawings of dynamic_block_test.cpp
  // hold one, and other readers read its points after each change of version (test_dwg_dynamic_blocks.py). Nor does
  // one hold a jogged radius dimension: those of a DXF drawing another program wrote, written as DWG 2004 and 2007,
  // are read by libredwg with the DXF's values, and again after a change of version (test_dwg_dxf_entities.py). Nor
  // does one hold a step of a solid's history other than a sweep or a cone: those written as DWG from a DXF's tags
  // are read by libredwg with the DXF's values in each version, and again after each seeds another
  // (test_dwg_dxf_solids.py); a loft and a shape of modeler data of its own have no drawing of either kind.
  const std::set<std::string> provenByOwnDrawings = {
      "DBCOLOR",          "SPATIAL_FILTER",     "LARGE_RADIAL_DIMENSION", "ACSH_EXTRUSION_CLASS",
      "ACSH_BOX_CLASS",   "ACSH_WEDGE_CLASS",   "ACSH_SPHERE_CLASS",      "ACSH_CYLINDER_CLASS",
      "ACSH_TORUS_CLASS", "ACSH_PYRAMID_CLASS", "ACSH_BREP_CLASS",        "ACSH_REVOLVE_CLASS",
      "ACSH_LOFT_CLASS",  "ACSH_FILLET_CLASS",  "ACSH_CHAMFER_CLASS",     "ACSH_BOOLEAN_CLASS"};
  for (const ObjectKind& kind : ObjectKinds()) {
    if (kind.translate != nullptr && !provenByOwnDrawings.contains(std::string(kind.dxfName))) {
      EXPECT_GT(checked[std::string(kind.dxfName)], 0) << kind.dxfName;
    }
  }
  for (const auto& [kind, count] : checked) std::printf("%s %d\n", kind.c_str(), count);
}

// The drawings saved in several versions from one drawing hold the same objects under the same handles. A multileader,
// a helix or a leader's annotative context read in one version and written in another that holds its kind gives what
// that version's drawing holds: its own fields bit for bit (texts and colours in that version's form), its handles
// naming the same objects.
TEST(ObjectKinds, AnEntityOrContextWrittenInAnotherVersionIsWhatThatVersionHolds) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  const std::set<std::string> kinds = {"MULTILEADER", "HELIX", "ACDB_LEADEROBJECTCONTEXTDATA_CLASS"};
  std::map<std::string, int> checked;
  for (const char* drawing : {"libredwg_{}_Leader", "libredwg_{}_Helix", "libredwg_example_{}"}) {
    std::vector<std::pair<std::string, Container>> versions;
    for (const char* v : {"r14", "2000", "2004", "2007"}) {
      const fs::path path = folder / (fmt::format(fmt::runtime(drawing), v) + ".dwg");
      if (fs::exists(path))
        versions.emplace_back(path.filename().string(), ReadContainer(test_support::FileBytes(path)));
    }
    for (const auto& [fromName, from] : versions) {
      for (const auto& [toName, to] : versions) {
        if (to.version == from.version) continue;
        const KindTranslation t{from.version, to.version, WindowsCodePage(from.codePage),
                                static_cast<std::uint8_t>(to.codePage), [](std::uint64_t) { return true; }};
        for (const auto& [handle, record] : from.objects) {
          OpenObject object(from, record);
          const auto there = to.objects.find(handle);
          if (!kinds.contains(std::string(object.TypeName())) || there == to.objects.end()) continue;
          const ObjectKind* kind = FindObjectKind(object.TypeName());
          if (!kind->HeldBy(to.version)) continue;
          OpenObject target(to, there->second);
          ASSERT_EQ(target.TypeName(), object.TypeName());
          const std::string where = fmt::format("{} {} {:X} as {}", fromName, object.TypeName(), handle, toName);
          ASSERT_TRUE(kind->Translates(from.version)) << where << ": no field list reads it";
          std::vector<BitReader::TextSpan> texts, textsThere;
          KindTranslation own = t;
          own.handle = handle;
          const KindTranslation same{to.version, to.version, own.codePage, own.dwgCodePage, own.written, handle};
          const ObjectFrame frame = FrameOf(target.Head());  // the common part as that version holds it
          target.Streams().data.CollectTexts(&textsThere);
          kind->translate(target, frame, same);
          const std::vector<std::uint8_t> written = kind->translate(object, frame, own);
          ObjectRecord again = there->second;
          again.body = written;
          OpenObject reopened(to, again);
          reopened.Streams().data.CollectTexts(&texts);
          kind->translate(reopened, FrameOf(reopened.Head()), same);
          const Parts expected = PartsOf(there->second.body, to, handle, textsThere);
          const Parts is = PartsOf(written, to, handle, texts);
          EXPECT_EQ(is.texts, expected.texts) << where;
          EXPECT_EQ(is.data, expected.data) << where;
          ASSERT_EQ(is.handles.size(), expected.handles.size()) << where;
          for (std::size_t i = 0; i < is.handles.size(); ++i) {
            EXPECT_EQ(is.handles[i].second, expected.handles[i].second) << where << " handle " << i;
            if (expected.handles[i].first >= 0) {
              EXPECT_EQ(is.handles[i].first, expected.handles[i].first) << where;
            }
          }
          ++checked[fmt::format("{} {}>{}", object.TypeName(), VersionCode(from.version), VersionCode(to.version))];
        }
      }
    }
  }
  for (const auto& [what, count] : checked) std::printf("%s: %d\n", what.c_str(), count);
  // Every step between two versions whose drawings hold the kind is checked, up and down: multileaders and the
  // leaders' contexts are in the R14 to 2007 drawings, helixes in those of 2000 to 2007.
  const std::vector<Version> all = {Version::R14, Version::R2000, Version::R2004, Version::R2007};
  for (const auto& [kind, oldest] : {std::pair{"MULTILEADER", Version::R14}, std::pair{"HELIX", Version::R2000},
                                     std::pair{"ACDB_LEADEROBJECTCONTEXTDATA_CLASS", Version::R14}}) {
    for (const Version from : all) {
      for (const Version to : all) {
        if (from == to || !AtLeast(from, oldest) || !AtLeast(to, oldest)) continue;
        const std::string step = fmt::format("{} {}>{}", kind, VersionCode(from), VersionCode(to));
        EXPECT_GT(checked[step], 0) << step;
      }
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
