// The field lists of associative dimensions, arc dimensions, lights and data tables, proved on the one drawing here
// that holds them, saved in R14, 2000, 2004 and 2007: what each list reads is what the exchange file of the same
// drawing says, and an object read in one version and written in another is what that version's file holds.

#include "kit/dwg/fields/annotation_fields.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/assoc_fields.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/writer.h"
#include "kit/dwg/own_bits.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

const fs::path& Shared() {
  static const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings";
  return folder;
}

// The one drawing that holds these kinds, as saved in the version of `suffix`.
struct Example {
  std::string name;
  Version version;
  Container container;
};

Example OpenExample(std::string_view suffix) {
  const fs::path path = Shared() / "dwg" / fmt::format("libredwg_example_{}.dwg", suffix);
  Container c = ReadContainer(test_support::FileBytes(path));
  const Version v = c.version;
  return {path.filename().string(), v, std::move(c)};
}

// The fields of the object of `handle`, which its list reads to the end.
template <class F>
F FieldsOf(const Container& c, std::uint64_t handle) {
  OpenObject object(c, c.objects.at(handle));
  F fields;
  const std::uint64_t left = object.Read(fields);
  EXPECT_EQ(left, 0u) << std::hex << handle;
  return fields;
}

constexpr std::pair<const char*, Version> kVersions[] = {
    {"r14", Version::R14}, {"2000", Version::R2000}, {"2004", Version::R2004}, {"2007", Version::R2007}};

// The group codes and values of one object of an exchange file, found by its handle.
using Groups = std::vector<std::pair<int, std::string>>;

// Of `kind`, the object of `handle`, or the first when the file gives it a handle of its own.
Groups ExchangeObject(const fs::path& path, const std::string& kind, std::optional<std::uint64_t> handle) {
  std::ifstream in(path);
  std::vector<std::pair<int, std::string>> all;
  for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
    const auto from = value.find_first_not_of(' '), to = value.find_last_not_of(" \r");
    all.emplace_back(std::stoi(code), from == std::string::npos ? std::string() : value.substr(from, to - from + 1));
  }
  const std::string hex = handle ? fmt::format("{:X}", *handle) : std::string();
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i] != std::pair<int, std::string>{0, kind} || all[i + 1].first != 5) continue;
    if (handle && all[i + 1].second != hex) continue;
    Groups groups;
    for (std::size_t j = i + 1; j < all.size() && all[j].first != 0; ++j) groups.push_back(all[j]);
    return groups;
  }
  ADD_FAILURE() << kind << " " << hex << " is not in " << path;
  return {};
}

// The values of the groups of `code` that follow the subclass marker `subclass`, in order.
std::vector<std::string> After(const Groups& groups, const std::string& subclass, int code) {
  std::vector<std::string> values;
  bool in = false;
  for (const auto& [c, v] : groups) {
    if (c == 100) in = v == subclass;
    if (in && c == code) values.push_back(v);
  }
  return values;
}

double Real(const std::string& v) { return std::stod(v); }
std::uint64_t Hex(const std::string& v) { return std::stoull(v, nullptr, 16); }

// Numbers as the exchange file prints them, to the precision it keeps.
void ExpectNear(double expected, double actual, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

void ExpectPoint(const Groups& g, const std::string& subclass, int code, std::size_t nth, const Point3& p) {
  const auto xs = After(g, subclass, code), ys = After(g, subclass, code + 10), zs = After(g, subclass, code + 20);
  ASSERT_GT(xs.size(), nth) << code;
  ExpectNear(Real(xs[nth]), p.x, fmt::format("{} x", code));
  ExpectNear(Real(ys[nth]), p.y, fmt::format("{} y", code));
  ExpectNear(Real(zs[nth]), p.z, fmt::format("{} z", code));
}

TEST(AnnotationFields, WhatEachListReadsIsWhatTheExchangeFileOfTheSameDrawingSays) {
  MBX_REQUIRE_SHARED(Shared());
  for (const auto& [suffix, version] : kVersions) {
    SCOPED_TRACE(suffix);
    const Example drawing = OpenExample(suffix);
    // The exchange file of R14 lists the classes of these objects but not the objects: the 2000 one stands for it.
    const fs::path twin =
        Shared() / "dxf" / fmt::format("libredwg_example_{}.dxf", version == Version::R14 ? "2000" : suffix);
    const Container& c = drawing.container;
    int links = 0;
    for (const auto& [handle, record] : c.objects) {
      if (OpenObject(c, record).TypeName() != "DIMASSOC") continue;
      SCOPED_TRACE(fmt::format("DIMASSOC {:X}", handle));
      const auto link = FieldsOf<DimAssocFields>(c, handle);
      const Groups g = ExchangeObject(twin, "DIMASSOC", handle);
      const std::string sub = "AcDbDimAssoc";
      EXPECT_EQ(link.dimension, Hex(After(g, sub, 330).at(0)));
      EXPECT_EQ(link.associativity, std::stoul(After(g, sub, 90).at(0)));
      EXPECT_EQ(link.rotatedType, std::stoi(After(g, sub, 71).at(0)));
      const auto snaps = After(g, sub, 72), objects = After(g, sub, 331), types = After(g, sub, 73);
      const auto markers = After(g, sub, 91), near = After(g, sub, 40);
      ASSERT_EQ(link.points.size(), snaps.size());
      std::size_t object = 0;
      for (std::size_t i = 0; i < link.points.size(); ++i) {
        const OsnapPointRef& p = link.points[i];
        EXPECT_EQ(p.className.value, "AcDbOsnapPointRef");
        EXPECT_EQ(p.snap, std::stoi(snaps[i]));
        for (std::uint64_t h : p.objects) EXPECT_EQ(h, Hex(objects.at(object++)));
        EXPECT_EQ(p.subentityType, std::stoi(types[i]));
        EXPECT_EQ(p.subentityMarker, std::stoul(markers[i]));
        ExpectNear(Real(near[i]), p.nearParameter, "near");
        ExpectPoint(g, sub, 10, i, p.point);
        EXPECT_FALSE(p.hasLastPoint);
      }
      EXPECT_EQ(object, objects.size());
      ++links;
    }
    EXPECT_EQ(links, 8);

    const auto arc = FieldsOf<ArcDimensionFields>(c, 0x399);
    const Groups a = ExchangeObject(twin, "ARC_DIMENSION", 0x399);
    ExpectPoint(a, "AcDbDimension", 10, 0, arc.point10);
    for (const auto& [code, point] : std::initializer_list<std::pair<int, const Point3*>>{
             {13, &arc.point13}, {14, &arc.point14}, {15, &arc.point15}, {16, &arc.point16}, {17, &arc.point17}}) {
      ExpectPoint(a, "AcDbArcDimension", code, 0, *point);
    }
    ExpectNear(Real(After(a, "AcDbArcDimension", 40).at(0)), arc.startParameter, "start");
    ExpectNear(Real(After(a, "AcDbArcDimension", 41).at(0)), arc.endParameter, "end");
    if (version != Version::R14) {  // which keeps no measurement
      ExpectNear(Real(After(a, "AcDbDimension", 42).at(0)), arc.dimension.measurement, "measurement");
    }

    const auto light = FieldsOf<LightFields>(c, 0x75E);
    const Groups l = ExchangeObject(twin, "LIGHT", 0x75E);
    const std::string sub = "AcDbLight";
    EXPECT_EQ(light.name.value, After(l, sub, 1).at(0));
    EXPECT_EQ(light.type, std::stoul(After(l, sub, 70).at(0)));
    EXPECT_EQ(light.on, After(l, sub, 290).at(0) == "1");
    // The colour: an index before 2004, an index colour word from then on, as the exchange files print it.
    EXPECT_EQ(AtLeast(version, Version::R2004) ? light.colour.word & 0xFF : light.colour.index, 5u);
    ExpectNear(Real(After(l, sub, 40).at(0)), light.intensity, "intensity");
    ExpectPoint(l, sub, 10, 0, light.position);
    ExpectPoint(l, sub, 11, 0, light.target);
    ExpectNear(Real(After(l, sub, 41).at(0)), light.limitStart, "limit start");
    ExpectNear(Real(After(l, sub, 42).at(0)), light.limitEnd, "limit end");
    ExpectNear(Real(After(l, sub, 50).at(0)), light.hotspot * 180 / M_PI, "hotspot");
    ExpectNear(Real(After(l, sub, 51).at(0)), light.falloff * 180 / M_PI, "falloff");
    EXPECT_EQ(light.castsShadows, After(l, sub, 293).at(0) == "1");
    EXPECT_EQ(light.shadowMapSize, std::stoi(After(l, sub, 91).at(0)));
    EXPECT_EQ(light.shadowSoftness, std::stoi(After(l, sub, 280).at(0)));

    if (version == Version::R2007) continue;  // the 2007 drawing holds no data table
    std::uint64_t tableHandle = 0;
    for (const auto& [handle, record] : c.objects) {
      if (OpenObject(c, record).TypeName() == "DATATABLE") tableHandle = handle;
    }
    ASSERT_NE(tableHandle, 0u);
    const auto table = FieldsOf<DataTableFields>(c, tableHandle);
    // Of the exchange files only that of 2004 holds the data table, under a handle of its own.
    const Groups t = ExchangeObject(Shared() / "dxf" / "libredwg_example_2004.dxf", "DATATABLE", std::nullopt);
    const std::string dt = "AcDbDataTable";
    EXPECT_EQ(table.flags, std::stoi(After(t, dt, 70).at(0)));
    ASSERT_EQ(table.columns.size(), std::stoul(After(t, dt, 90).at(0)));
    ASSERT_EQ(table.rows, std::stoul(After(t, dt, 91).at(0)));
    const auto types = After(t, dt, 92), reals = After(t, dt, 40), ints = After(t, dt, 93), owned = After(t, dt, 360);
    std::size_t real = 0, integer = 0, reference = 0;
    for (std::size_t k = 0; k < table.columns.size(); ++k) {
      const auto& column = table.columns[k];
      EXPECT_EQ(column.type, std::stoul(types.at(k)));
      for (const auto& cell : column.cells) {
        if (const auto* d = std::get_if<double>(&cell)) ExpectNear(Real(reals.at(real++)), *d, "real");
        if (const auto* i = std::get_if<std::int32_t>(&cell)) {
          EXPECT_EQ(*i, std::stoi(ints.at(integer++)));
        }
        if (const auto* r = std::get_if<DataTableFields::Reference>(&cell)) {
          EXPECT_EQ(r->code, static_cast<std::uint8_t>(RefCode::HardOwner));
          ++reference;  // the exchange file numbers the owned objects anew
        }
      }
    }
    EXPECT_EQ(real, reals.size());
    EXPECT_EQ(integer, ints.size());
    EXPECT_EQ(reference, owned.size());
  }
}

using CompareFn = std::string (*)(OpenObject&, OpenObject*, int);

std::map<std::uint64_t, ObjectRecord>::const_iterator OnlyOne(const Container& c, std::string_view kind) {
  auto found = c.objects.end();
  for (auto i = c.objects.begin(); i != c.objects.end(); ++i) {
    if (OpenObject(c, i->second).TypeName() != kind) continue;
    if (found != c.objects.end()) ADD_FAILURE() << "more than one " << kind;
    found = i;
  }
  return found;
}

const std::map<std::string, CompareFn, std::less<>>& Kinds() {
  static const std::map<std::string, CompareFn, std::less<>> kinds = {
      {"ARC_DIMENSION", &Compare<CarriedArcDimensionFields>},
      {"DATATABLE", &Compare<DataTableFields>},
      {"DIMASSOC", &Compare<DimAssocFields>},
      {"LIGHT", &Compare<LightFields>},
  };
  return kinds;
}

// The four saves of the one drawing hold the same objects under the same handles: each of these, moved into another
// version, up or down, is written as that version's file holds it.
TEST(AnnotationFields, AnObjectWrittenInAnotherVersionIsWhatThatVersionHolds) {
  MBX_REQUIRE_SHARED(Shared());
  std::vector<Example> drawings;
  for (const auto& [suffix, version] : kVersions) drawings.push_back(OpenExample(suffix));
  std::map<std::string, int> checked;
  for (const Example& from : drawings) {
    for (const Example& to : drawings) {
      if (&from == &to) continue;
      for (const auto& [handle, record] : from.container.objects) {
        OpenObject object(from.container, record);
        const auto kind = Kinds().find(object.TypeName());
        if (kind == Kinds().end()) continue;
        // The data table has a handle of its own in each save, and so have the objects it owns: it is the one of
        // its kind in each, and only its data can be the same.
        const bool table = kind->first == "DATATABLE";
        const auto there = table ? OnlyOne(to.container, "DATATABLE") : to.container.objects.find(handle);
        if (there == to.container.objects.end()) continue;
        OpenObject target(to.container, there->second);
        if (target.TypeName() != kind->first) continue;
        // From R14 an arc dimension gains the measurement it lacks, as its arc gives it: see the next test.
        if (kind->first == "ARC_DIMENSION" && from.version == Version::R14) continue;
        SCOPED_TRACE(fmt::format("{} {} {:X} as {}", from.name, kind->first, handle, to.name));
        const std::string difference = kind->second(object, &target, WindowsCodePage(from.container.codePage));
        if (table) {
          EXPECT_TRUE(difference.empty() || difference.starts_with("handles")) << difference;
        } else {
          EXPECT_EQ(difference, "");
        }
        ++checked[fmt::format("{} {}>{}", kind->first, VersionCode(from.version), VersionCode(to.version))];
      }
    }
  }
  // Each step between versions, both ways, for every kind; the data table is not in the 2007 drawing.
  for (const auto& [kind, compare] : Kinds()) {
    for (const auto& [older, newer] : {std::pair{"AC1014", "AC1015"}, {"AC1015", "AC1018"}, {"AC1018", "AC1021"}}) {
      if (kind == "DATATABLE" && std::string(newer) == "AC1021") continue;
      if (kind != "ARC_DIMENSION" || std::string(older) != "AC1014") {
        EXPECT_GT(checked[fmt::format("{} {}>{}", kind, older, newer)], 0) << kind << " " << older << ">" << newer;
      }
      EXPECT_GT(checked[fmt::format("{} {}>{}", kind, newer, older)], 0) << kind << " " << newer << ">" << older;
    }
  }
  for (const auto& [pair, count] : checked) std::printf("%s: %d\n", pair.c_str(), count);
}

// An arc dimension of R14 keeps no measurement; moved into a later version it takes the length of its arc, which is
// the later file's measurement to the last bits of a double, and the rest of its fields are that file's exactly.
TEST(AnnotationFields, AnArcDimensionFromR14TakesItsMeasurementFromItsArc) {
  MBX_REQUIRE_SHARED(Shared());
  const Example r14 = OpenExample("r14");
  for (const char* suffix : {"2000", "2004", "2007"}) {
    SCOPED_TRACE(suffix);
    const Example later = OpenExample(suffix);
    auto arc = FieldsOf<CarriedArcDimensionFields>(r14.container, 0x399);
    EXPECT_EQ(arc.dimension.measurement, 0);
    OpenObject target(later.container, later.container.objects.at(0x399));
    const Start start(target);
    CarriedArcDimensionFields there;
    ASSERT_EQ(target.Read(there), 0u);
    const std::uint64_t handleBits = target.Streams().handles.BitPosition() - start.handles;
    arc.Translate({Version::R14, later.version});
    EXPECT_NEAR(arc.dimension.measurement, there.dimension.measurement, 1e-9 * there.dimension.measurement);
    arc.dimension.measurement = there.dimension.measurement;
    EXPECT_EQ(Difference(StoredBits(target, start, handleBits), Rewrite(arc, later.version, later.version, 1252)), "");
  }
}

// Flipped arrows came with 2007: an arc dimension with one stays in 2007 and is left out of an older version, by a
// reason; a light whose colour no index says is left out of 2000 and R14 the same way.
TEST(AnnotationFields, WhatAnOlderVersionCannotHoldLeavesTheObjectOut) {
  MBX_REQUIRE_SHARED(Shared());
  const Example drawing = OpenExample("2007");
  auto arc = FieldsOf<CarriedArcDimensionFields>(drawing.container, 0x399);
  EXPECT_NO_THROW(arc.Translate({Version::R2007, Version::R2004}));
  arc.dimension.flipArrow2 = true;
  EXPECT_NO_THROW(arc.Translate({Version::R2007, Version::R2007}));
  EXPECT_THROW(arc.Translate({Version::R2007, Version::R2004}), NotHeld);

  auto light = FieldsOf<LightFields>(drawing.container, 0x75E);
  LightFields down = light;
  down.Translate({Version::R2007, Version::R2000});
  EXPECT_EQ(down.colour.index, 5);
  light.colour.word = 0xC2102030;
  EXPECT_THROW(light.Translate({Version::R2007, Version::R2000}), NotHeld);
  EXPECT_NO_THROW(light.Translate({Version::R2007, Version::R2004}));
}

// A link to geometry keeps the points whose objects are all written; without its dimension, or with no point left,
// it cannot be written and is left out, by a reason.
TEST(AnnotationFields, ALinkKeepsOnlyThePointsWhoseObjectsAreWritten) {
  DimAssocFields link;
  link.dimension = 0x40, link.associativity = 0b1101;
  link.points.resize(3);
  link.points[0].objects = {0x50};
  link.points[1].objects = {0x51, 0x60};  // an object in a block, and the insert of that block
  link.points[2].objects = {0x52}, link.points[2].intersections = {0x53};
  struct Case {
    const char* what;
    std::vector<std::uint64_t> notWritten;
    std::uint32_t associativity;  // what is left, or 0 when the link is left out
    std::vector<std::uint64_t> firstObjects;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"all written", {}, 0b1101, {0x50, 0x51, 0x52}},
           {"the first point's object", {0x50}, 0b1100, {0x51, 0x52}},
           {"the insert of the second point", {0x60}, 0b1001, {0x50, 0x52}},
           {"the second object of an intersection", {0x53}, 0b0101, {0x50, 0x51}},
           {"every object", {0x50, 0x51, 0x52}, 0, {}},
           {"the dimension", {0x40}, 0, {}},
       }) {
    SCOPED_TRACE(c.what);
    DimAssocFields moved = link;
    KindTranslation t{Version::R2000, Version::R2004};
    t.written = [&](std::uint64_t h) {
      return std::find(c.notWritten.begin(), c.notWritten.end(), h) == c.notWritten.end();
    };
    if (c.associativity == 0) {
      EXPECT_THROW(moved.Translate(t), NotHeld);
      continue;
    }
    moved.Translate(t);
    EXPECT_EQ(moved.associativity, c.associativity);
    std::vector<std::uint64_t> first;
    for (const auto& p : moved.points) first.push_back(p.objects.at(0));
    EXPECT_EQ(first, c.firstObjects);
  }
}

// A save in an older version leaves out a link to geometry that its objects left out no longer tie to anything,
// and keeps the points of one that names some written object. The drawing's helix, which R14 does not hold, is the
// object left out; the links are made here, under handles of their own, and name two of the drawing's dictionaries as
// the dimension and the other object, since a save asks only whether each is written.
TEST(AnnotationFields, ASaveLeavesOutALinkWhoseObjectsAreLeftOut) {
  const fs::path file = Shared() / "dwg" / "libredwg_2007_Helix.dwg";
  MBX_REQUIRE_SHARED(file);
  DwgDrawing drawing = ReadDwgFile(file);
  std::uint64_t helix = 0;
  std::vector<std::uint64_t> dictionaries;
  std::uint16_t number = 500;
  for (const auto& [handle, record] : drawing.source.objects) {
    OpenObject object(drawing.source, record);
    if (object.TypeName() == "HELIX") helix = handle;
    if (object.TypeName() == "DICTIONARY") dictionaries.push_back(handle);
  }
  for (const ClassDef& c : drawing.source.classes) number = std::max<std::uint16_t>(number, c.number + 1);
  ASSERT_NE(helix, 0u);
  ASSERT_GE(dictionaries.size(), 2u);
  drawing.source.classes.push_back({number, 1025, "ObjectDBX Classes", "AcDbDimAssoc", "DIMASSOC", false, 0x1F3});
  const std::uint64_t kept = 0x7FF00, gone = 0x7FF01;
  for (const auto& [handle, objects] :
       {std::pair{kept, std::vector{helix, dictionaries[1]}}, std::pair{gone, std::vector{helix, helix}}}) {
    DimAssocFields link;
    link.dimension = dictionaries[0], link.associativity = 0b101;
    link.points.resize(2);
    link.points[0].objects = {objects[0]}, link.points[1].objects = {objects[1]};
    ObjectFrame frame;
    frame.type = number, frame.handle = handle, frame.owner = dictionaries[0];
    drawing.source.objects[handle] = {handle, 0, BuildObject(Version::R2007, 1252, frame, link)};
  }
  Audit(*drawing.database);
  std::vector<std::string> warnings;
  const auto bytes = WriteDwg(*drawing.database, Version::R14, &drawing.source, &warnings);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                      fmt::format("1 DIMASSOC object left out of the DWG R14 drawing: none of the objects that the "
                                  "dimension {:X} follows is written",
                                  dictionaries[0])),
            warnings.end())
      << fmt::format("{}", fmt::join(warnings, "\n"));
  const DwgDrawing back = ReadDwg(bytes);
  EXPECT_FALSE(back.source.objects.contains(gone));
  ASSERT_TRUE(back.source.objects.contains(kept));
  const auto link = FieldsOf<DimAssocFields>(back.source, kept);
  EXPECT_EQ(link.associativity, 0b100u);
  ASSERT_EQ(link.points.size(), 1u);
  EXPECT_EQ(link.points[0].objects, std::vector<std::uint64_t>{dictionaries[1]});
  EXPECT_EQ(link.dimension, dictionaries[0]);
}

// The opening of a table as a file may store it: one column of `type`, and `rows` rows, whose cells are not there.
struct Opening {
  std::uint32_t rows, type;
  template <class A>
  void Fields(A& a) {
    std::uint16_t flags = 0;
    std::uint32_t columns = 1;
    std::string name;
    a.BS(flags), a.BL(columns), a.BL(rows), a.T(name), a.BL(type), a.T(name);
  }
};

// A data table whose counts promise more than its object holds ends its read at the end of the data or handles, by
// name, and never sizes itself by the counts first; a column of a kind that the list does not read is refused too.
TEST(AnnotationFields, ADataTableThatItsObjectCannotBearIsRefused) {
  MBX_REQUIRE_SHARED(Shared());
  const Example drawing = OpenExample("2000");
  const auto table = OnlyOne(drawing.container, "DATATABLE");
  ASSERT_NE(table, drawing.container.objects.end());
  const ObjectFrame frame = FrameOf(OpenObject(drawing.container, table->second).Head());
  for (const auto& [rows, type] : std::initializer_list<std::pair<std::uint32_t, std::uint32_t>>{
           {0xFFFFFFFF, 1}, {0x7FFFFFFF, 2}, {0xFFFFFFFF, 3}, {0xFFFFFFFF, 6}, {1, 10}, {1, 0}}) {
    SCOPED_TRACE(fmt::format("{} rows of kind {}", rows, type));
    Opening opening{rows, type};
    ObjectRecord record = table->second;
    record.body = BuildObject(Version::R2000, 1252, frame, opening);
    OpenObject object(drawing.container, record);
    DataTableFields fields;
    EXPECT_THROW(object.Read(fields), FormatError);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
