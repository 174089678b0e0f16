// The counts that a DXF object's tags give of what follows them: a hostile one (negative, the least 32-bit number, far
// more than the tags hold) refuses the object by kind, handle and count before anything is sized by it, where it
// asked for gigabytes; the counts of the drawing as saved still read.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/tags/objects.h"
#include "kit/dwg/tags/tables.h"
#include "kit/dxf/dxf_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

kit::DbObject& ObjectNamed(kit::Database& db, std::string_view dxfName) {
  for (auto& o : db.objects) {
    if (o->dxfName == dxfName) return *o;
  }
  throw std::out_of_range(std::string(dxfName));
}

struct CountCase {
  const char* kind;
  int code;
  int nth;  ///< which tag of the code holds the count, from 0 (the first 94 of a cell style is its alignment)
  const char* items;
  std::function<void(const kit::DbObject&)> read;
};

TEST(TagCounts, AHostileCountRefusesTheObjectByKindHandleAndCount) {
  const auto dxf = test_support::SharedPath("drawings/dxf/libredwg_example_2007.dxf");
  MBX_REQUIRE_SHARED(dxf);
  const CountCase cases[] = {
      {"CELLSTYLEMAP", 90, 0, "cell styles", [](const kit::DbObject& o) { (void)CellStyleMapOf(o); }},
      {"CELLSTYLEMAP", 94, 1, "borders", [](const kit::DbObject& o) { (void)CellStyleMapOf(o); }},
      {"TABLEGEOMETRY", 92, 0, "cells", [](const kit::DbObject& o) { (void)TableGeometryOfTags(o); }},
      {"TABLEGEOMETRY", 94, 0, "contents", [](const kit::DbObject& o) { (void)TableGeometryOfTags(o); }},
  };
  for (const CountCase& c : cases) {
    for (const std::int64_t count : {std::int64_t{-1}, std::int64_t{INT32_MIN}, std::int64_t{40000000}}) {
      SCOPED_TRACE(fmt::format("{} {} of {}", c.kind, c.items, count));
      const auto db = kit::dxf::ReadDxfFile(dxf);
      kit::DbObject& o = ObjectNamed(*db, c.kind);
      ASSERT_NO_THROW(c.read(o));  // as saved
      kit::TagList& tags = o.extras->unknownTags;
      std::size_t at = 0;
      for (int seen = -1; at < tags.size(); ++at) {
        if (tags[at].code == c.code && ++seen == c.nth) break;
      }
      ASSERT_LT(at, tags.size());
      tags[at] = kit::Tag(c.code, count);
      const std::string said =
          count < 0 ? fmt::format("{} {:X}: it counts {} {}, fewer than none", c.kind, o.handle.value, count, c.items)
                    : fmt::format("{} {:X}: its {} {} exceed the {} tags that follow", c.kind, o.handle.value, count,
                                  c.items, tags.size() - at - 1);
      try {
        c.read(o);
        ADD_FAILURE() << "read";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), said);
      }
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
