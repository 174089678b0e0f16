#include "kit/dwg/drawing_reader.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/object_reader.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

std::map<std::string, int> Census(const kit::BlockRecord& block) {
  std::map<std::string, int> counts;
  for (const auto& e : block.entities) {
    const auto* unknown = kit::As<kit::UnknownEntity>(e.get());
    ++counts[unknown ? unknown->dxfName : kit::EntityKindName(e->kind)];
  }
  return counts;
}

// The model-space census of a DXF file as an independent reader gives it, "TYPE count" per line.
std::map<std::string, int> TwinCensus(const fs::path& dxf) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, collections, ezdxf\n"
      "d = ezdxf.readfile(sys.argv[1])\n"
      "c = collections.Counter(e.dxftype() for e in d.modelspace())\n"
      "[print(k, v) for k, v in c.items()]\" '" +
      dxf.string() + "' 2>/dev/null";
  std::map<std::string, int> counts;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return counts;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string type;
    int count = 0;
    if (in >> type >> count) counts[type] = count;
  }
  pclose(pipe);
  return counts;
}

// The kinds that every DXF version can hold; a twin written in an older version turns newer kinds into proxies or
// drops them, and flattens tables into inserts.
std::map<std::string, int> Comparable(const std::map<std::string, int>& counts, bool flattened) {
  std::map<std::string, int> kept;
  static const std::set<std::string> kNative = {
      "LINE",    "POINT",      "CIRCLE",    "ARC",      "ELLIPSE",   "SPLINE", "TEXT",      "MTEXT",
      "ATTDEF",  "LWPOLYLINE", "POLYLINE",  "MLINE",    "DIMENSION", "HATCH",  "3DFACE",    "SOLID",
      "TRACE",   "LEADER",     "RAY",       "XLINE",    "SHAPE",     "IMAGE",  "OLE2FRAME", "INSERT",
      "3DSOLID", "REGION",     "TOLERANCE", "VIEWPORT", "WIPEOUT",   "BODY",   "ACAD_TABLE"};
  for (const auto& [type, count] : counts) {
    if (kNative.contains(type) && !(flattened && (type == "INSERT" || type == "ACAD_TABLE"))) kept[type] = count;
  }
  return kept;
}

TEST(DrawingReader, EveryRealDrawingOpensIntoTheModel) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  int read = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    try {
      const DwgDrawing drawing = ReadDwgFile(entry.path());
      const auto* model = drawing.database->ModelSpace();
      ASSERT_NE(model, nullptr) << entry.path();
      EXPECT_TRUE(drawing.database->layers.Has("0")) << entry.path();
      // Real drawings decode whole: nothing is left as bits alone.
      EXPECT_EQ(drawing.database->warnings, std::vector<std::string>{}) << entry.path();
      // Every block record is a block of its own, also those whose records share a stem ("*D", "*Paper_Space").
      std::size_t records = 0;
      for (const auto& [handle, record] : drawing.source.objects) {
        records += OpenObject(drawing.source, record).TypeName() == "BLOCK_RECORD" ? 1 : 0;
      }
      EXPECT_EQ(drawing.database->blocks.Size(), records) << entry.path();
      ++read;
    } catch (const FormatError& e) {
      const std::string what = e.what();
      // Only other versions may be refused, and they must say so.
      EXPECT_NE(what.find("is not supported"), std::string::npos) << entry.path() << ": " << what;
    }
  }
  EXPECT_GT(read, 40);
}

TEST(DrawingReader, ModelSpaceMatchesTheDxfTwin) {
  const fs::path shared(MBX_SHARED_DIR);
  const fs::path folder = shared / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path twin = shared / "drawings" / "dxf" / entry.path().filename().replace_extension(".dxf");
    if (!fs::exists(twin)) continue;
    DwgDrawing drawing;
    try {
      drawing = ReadDwgFile(entry.path());
    } catch (const FormatError&) {
      continue;  // another version; covered above
    }
    const auto expected = TwinCensus(twin);
    if (expected.empty()) continue;
    const auto found = Census(*drawing.database->ModelSpace());
    // An R14 twin has no tables; their inserts stand in the twin's inserts in an unknowable way.
    const bool flattened = found.contains("ACAD_TABLE") && !expected.contains("ACAD_TABLE");
    EXPECT_EQ(Comparable(found, flattened), Comparable(expected, flattened)) << entry.path().filename();
    ++compared;
  }
  if (compared == 0) MBX_SHARED_MISSING("DXF twins of the real DWG drawings that read");
}

}  // namespace
}  // namespace mbx::kit::dwg
