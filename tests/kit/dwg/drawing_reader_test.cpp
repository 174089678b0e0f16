#include "kit/dwg/drawing_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/objects/reader.h"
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

// One line per entity of the kinds both sides give the same way: kind, layer, then the defining numbers to six
// places (angles in degrees, as the DXF twin stores them). Counts alone would miss a swapped or shifted coordinate.
std::string Shape(const kit::Entity& e) {
  const auto n = [](double v) { return fmt::format(" {:.6f}", v + 0.0); };  // + 0.0 folds -0 into 0
  const auto p = [&](const kit::Point3& q) { return n(q.x) + n(q.y) + n(q.z); };
  constexpr double kDegrees = 180.0 / 3.14159265358979323846;
  std::string line = std::string(kit::EntityKindName(e.kind)) + " " + e.layer;
  if (const auto* x = kit::As<kit::Line>(&e)) return line + p(x->start) + p(x->end);
  if (const auto* x = kit::As<kit::PointEntity>(&e)) return line + p(x->position);
  if (const auto* x = kit::As<kit::Circle>(&e)) return line + p(x->center) + n(x->radius);
  if (const auto* x = kit::As<kit::Arc>(&e)) {
    return line + p(x->center) + n(x->radius) + n(x->startAngle * kDegrees) + n(x->endAngle * kDegrees);
  }
  if (const auto* x = kit::As<kit::LwPolyline>(&e)) {
    for (std::size_t i = 0; i < x->points.size(); ++i) {
      line += n(x->points[i].x) + n(x->points[i].y) + n(i < x->bulges.size() ? x->bulges[i] : 0.0);
    }
    return line;
  }
  if (const auto* x = kit::As<kit::Text>(&e))
    return line + p(x->text.insertion) + n(x->text.height) + " " + x->text.value;
  return {};
}

std::vector<std::string> Shapes(const kit::BlockRecord& block) {
  std::vector<std::string> lines;
  for (const auto& e : block.entities) {
    if (std::string line = Shape(*e); !line.empty()) lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The same lines as the independent DXF reader gives them for a twin.
std::vector<std::string> TwinShapes(const fs::path& dxf) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, ezdxf, math\n"
      "n = lambda v: ' %.6f' % (v + 0.0)\n"
      "p = lambda q: n(q[0]) + n(q[1]) + n(q[2] if len(q) > 2 else 0)\n"
      "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
      "  k, a = e.dxftype(), e.dxf\n"
      "  if k not in ('LINE', 'POINT', 'CIRCLE', 'ARC', 'LWPOLYLINE', 'TEXT'): continue\n"
      "  head = k + ' ' + a.layer\n"
      "  if k == 'LINE': print(head + p(a.start) + p(a.end))\n"
      "  elif k == 'POINT': print(head + p(a.location))\n"
      "  elif k == 'CIRCLE': print(head + p(a.center) + n(a.radius))\n"
      "  elif k == 'ARC': print(head + p(a.center) + n(a.radius) + n(a.start_angle) + n(a.end_angle))\n"
      "  elif k == 'LWPOLYLINE': print(head + ''.join(n(x) + n(y) + n(b) for x, y, b in e.get_points('xyb')))\n"
      "  elif k == 'TEXT': print(head + p(a.insert) + n(a.height) + ' ' + e.dxf.text)\n"
      "\" '" +
      dxf.string() + "' 2>/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string text;
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) text += chunk;
  pclose(pipe);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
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
    // And where they are: the lines, points, circles, arcs, polylines and texts with their numbers.
    const std::vector<std::string> ours = Shapes(*drawing.database->ModelSpace()), theirs = TwinShapes(twin);
    std::vector<std::string> onlyOurs, onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
    EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
        << entry.path().filename() << ": only ours " << ::testing::PrintToString(onlyOurs) << ", only the twin's "
        << ::testing::PrintToString(onlyTheirs);
    ++compared;
  }
  if (compared == 0) MBX_SHARED_MISSING("DXF twins of the real DWG drawings that read");
}

}  // namespace
}  // namespace mbx::kit::dwg
