// New drawings with every entity kind beyond lines and texts: written in each version, checked by the container
// checker, and read back through the same field lists with their values.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/dimension_fields.h"
#include "kit/dwg/fields/hatch_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/model/audit.h"
#include "kit/model/objects.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// Builds one drawing holding the entity kinds under test, writes it in four versions, and reads
// each result back at the level of raw field lists instead of the model. Drawing() plants
// recognisable values, Read() gathers them from the written objects into a Census, and the first
// test compares the two, so a value changed in one place must be changed in the other. The second
// test goes the other way: it takes real files through the model and compares object bodies byte
// for byte.
std::uint16_t T(ObjectType t) { return static_cast<std::uint16_t>(t); }

// Gives each kind the same set of points, shifted by x, so a value read back tells which dimension
// it came from. Kind 2 is made at x = 40, so its point16 is (44, 4); kind 6 at x = 120 has its
// point14 at (125, 0, 0). The test looks for exactly these numbers.
std::unique_ptr<kit::Dimension> Dimension(int kind, double x) {
  auto d = std::make_unique<kit::Dimension>();
  // The kind stays readable in the low bits beside the 32: kind 6 is stored as 38.
  d->dimensionType = static_cast<std::int16_t>(kind | 32);
  d->definitionPoint = {x, 10, 0}, d->textMidpoint = {x + 1, 12, 0};
  d->point13 = {x, 0, 0}, d->point14 = {x + 5, 0, 0}, d->point15 = {x + 2, 3, 0}, d->point16 = {x + 4, 4, 0};
  d->measurement = 5, d->angle = 0.25, d->leaderLength = 1.5;
  return d;
}

// One of each kind, and a line with an extension dictionary of its own.
std::unique_ptr<Database> Drawing(Version version) {
  auto db = Database::NewDrawing(ModelVersion(version));
  kit::Audit(*db);
  BlockRecord& model = *db->ModelSpace();
  for (int kind = 0; kind <= 6; ++kind) db->Append(model, Dimension(kind, kind * 20.0));

  auto hatch = std::make_unique<kit::Hatch>();
  kit::HatchLoop outer;
  outer.flags = kit::HatchLoop::External | kit::HatchLoop::PolylineLoop;
  outer.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // One bulge for each point of the loop, in the same order; the 0.5 belongs to the side that
  // starts at (10, 0).
  outer.bulges = {0, 0.5, 0, 0};
  hatch->loops.push_back(outer);
  kit::HatchLoop inner;
  // Without the PolylineLoop flag the loop is described by its edges. The four below use each edge
  // type once and join end to end: the line ends at (4, 2), the arc runs from there to (4, 4), the
  // half ellipse to (2, 4), and the spline back to (2, 2).
  inner.flags = 0;
  inner.edges.emplace_back(kit::HatchLineEdge{{2, 2}, {4, 2}});
  inner.edges.emplace_back(kit::HatchArcEdge{{4, 3}, 1, 4.71238898, 1.57079633, true});
  inner.edges.emplace_back(kit::HatchEllipseEdge{{3, 4}, {1, 0}, 0.5, 0, 3.14159265, true});
  kit::HatchSplineEdge spline;
  // A spline needs as many knots as control points plus degree plus one: 3 + 2 + 1 = 6. The
  // threefold knots at both ends make the curve start and end on its outer control points, which
  // closes the loop.
  spline.degree = 2, spline.knots = {0, 0, 0, 1, 1, 1}, spline.controlPoints = {{2, 4}, {1.5, 3}, {2, 2}};
  inner.edges.emplace_back(spline);
  hatch->loops.push_back(inner);
  hatch->patternName = "ANSI31", hatch->solidFill = false;
  // Order matters here, as these are group codes in sequence: 78 announces one pattern line, whose
  // own values follow, and 98 one seed point, given by 10 and 20. The line's angle under 53 is in
  // degrees and is expected back in radians, 45 as 0.785.
  hatch->patternTags = {{52, 0.0},  {41, 1.0}, {77, 0}, {78, 1}, {53, 45.0}, {43, 0.0}, {44, 0.0},
                        {45, -2.2}, {46, 2.2}, {79, 0}, {98, 1}, {10, 5.0},  {20, 5.0}};
  db->Append(model, std::move(hatch));

  auto mline = std::make_unique<kit::MLine>();
  mline->start = {0, 20, 0};
  for (double x : {0.0, 10.0, 20.0}) {
    kit::MLine::Segment s;
    s.position = {x, 20, 0};
    // Two elements at each vertex, one either side of the line, and a matching fill list for each,
    // here empty. The style is left unset, yet the test expects the written object to name one.
    s.elementParams = {{0.5}, {-0.5}};
    s.fillParams = {{}, {}};
    mline->segments.push_back(s);
  }
  db->Append(model, std::move(mline));

  auto leader = std::make_unique<kit::Leader>();
  leader->vertices = {{0, 30, 0}, {5, 35, 0}, {10, 35, 0}};
  db->Append(model, std::move(leader));

  auto shape = std::make_unique<kit::Shape>();
  shape->insertion = {3, 40, 0}, shape->size = 2, shape->name = "BOX", shape->number = 7;
  db->Append(model, std::move(shape));

  auto def = std::make_unique<kit::ImageDef>();
  def->fileName = "aerial.png", def->sizePixels = {640, 480};
  // The definition goes in before the image because the image refers to it by handle. No reactor
  // object is made here, although the test expects one in the written file.
  kit::DbObject& imageDef = db->AddObject(std::move(def), db->NamedObjects()->handle);
  auto image = std::make_unique<kit::Image>();
  image->insertion = {50, 50, 0}, image->size = {640, 480}, image->imageDef = imageDef.handle;
  image->uVector = {0.1, 0, 0}, image->vVector = {0, 0.1, 0};
  db->Append(model, std::move(image));

  auto ole = std::make_unique<kit::Ole2Frame>();
  // As large as an embedded object's header at least: some readers take the header from the data.
  for (int i = 0; i < 4096; ++i) ole->data.push_back(static_cast<std::uint8_t>(i * 7));
  db->Append(model, std::move(ole));

  // A proxy of an application's entity, whose class the drawing declares.
  db->classes.push_back({.dxfName = "ACME_SIGN", .cppName = "AcmeSign", .application = "Acme", .isEntity = true});
  auto proxy = std::make_unique<kit::Proxy>();
  // Class numbers start at 500 and follow the order of the list, so the class just added has 499
  // plus the new size: 500 if it is the only one. This must therefore come after the push_back.
  proxy->applicationClassId = static_cast<std::int32_t>(499 + db->classes.size());
  // Eleven bits take the whole first byte and the top three bits of the second, so the length is
  // not a whole number of bytes.
  proxy->data = {0xAB, 0xC0}, proxy->dataBits = 11;
  db->Append(model, std::move(proxy));

  auto line = std::make_unique<kit::Line>();
  line->end = {1, 1, 0};
  // The line is appended first, since the dictionary needs its handle both as owner and as
  // reactor. The link back from the line can only be set once the dictionary has a handle too.
  kit::Entity& owner = db->Append(model, std::move(line));
  auto own = std::make_unique<kit::Dictionary>();
  own->hardOwner = true;
  own->Extras().reactors.push_back(owner.handle);
  kit::DbObject& dictionary = db->AddObject(std::move(own), owner.handle);
  owner.Extras().extensionDictionary = dictionary.handle;
  return db;
}

// Holds one slot for each kind of which Drawing() makes a single object; a second of that kind
// would overwrite the first, which the counts in kinds would show. The numbers starting at 0 mean
// that no such object was met.
struct Census {
  std::map<std::string, int> kinds;
  // Keyed by the object's type number, so the map reaches seven entries only if each dimension was
  // written under a type of its own.
  std::map<std::uint16_t, DimensionFields> dimensions;
  HatchFields hatch;
  MLineFields mline;
  LeaderFields leader;
  ShapeFields shape;
  ImageFields image;
  Ole2FrameFields ole;
  ProxyFields proxy;
  std::uint16_t proxyType = 0;
  std::uint64_t lineDictionary = 0, dictionaryReactor = 0;
  std::uint16_t hatchType = 0;
};

// Every written object of the new kinds, read back through its field list to the end of its data.
Census Read(const Container& c) {
  Census out;
  for (const auto& [handle, record] : c.objects) {
    OpenObject o(c, record);
    const std::string name(o.TypeName());
    const auto type = static_cast<ObjectType>(o.Head().type);
    // A field list that fits its object uses up all data bits. Up to seven handle bits may remain,
    // as padding to a full byte. A kind is counted only by passing through here.
    auto read = [&](auto& fields) {
      EXPECT_EQ(o.Read(fields), 0u) << name;
      EXPECT_LT(o.HandleBitsLeft(), 8u) << name;
      ++out.kinds[name];
    };
    if (name == "DIMENSION") {
      DimensionFields d;
      // The type comes from the object's head and is set before the fields are read, as one struct
      // serves all the kinds of dimension.
      d.type = type;
      read(d);
      out.dimensions[o.Head().type] = d;
    } else if (name == "HATCH") {
      read(out.hatch);
      out.hatchType = o.Head().type;
    } else if (name == "MLINE") {
      read(out.mline);
    } else if (name == "LEADER") {
      read(out.leader);
    } else if (name == "SHAPE") {
      read(out.shape);
    } else if (name == "IMAGE") {
      read(out.image);
    } else if (name == "IMAGEDEF") {
      ImageDefFields f;
      read(f);
      EXPECT_EQ(f.fileName, "aerial.png");
      // Drawing() names no reactor for the definition, so this one has to come from the link to
      // the image's reactor object.
      EXPECT_EQ(o.Head().reactors.size(), 1u);
    } else if (name == "IMAGEDEF_REACTOR") {
      ImageDefReactorFields f;
      read(f);
    } else if (name == "OLE2FRAME") {
      read(out.ole);
    } else if (name == "ACAD_PROXY_ENTITY" || name == "ACME_SIGN") {
      read(out.proxy);
      out.proxyType = o.Head().type;
    } else if (name == "LINE") {
      // For lines and dictionaries the head is enough: the extension dictionary and the reactors
      // stand there, not in the kind's own fields.
      out.lineDictionary = o.Head().extensionDictionary;
    } else if (name == "DICTIONARY" && !o.Head().reactors.empty()) {
      out.dictionaryReactor = o.Head().reactors.front();
    }
  }
  return out;
}

TEST(EntityWriter, EveryKindIsWrittenInEveryVersionAndReadsBackWithItsValues) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    const auto db = Drawing(version);
    const auto bytes = WriteDwg(*db, version);
    const DwgDrawing back = ReadDwg(bytes);
    const Census c = Read(back.source);
    EXPECT_EQ(c.kinds.at("DIMENSION"), 7);
    // Before 2000 a proxy is stored as an entity of its class, which its fields have no place for from then on.
    const char* proxy = version == Version::R14 ? "ACME_SIGN" : "ACAD_PROXY_ENTITY";
    for (const char* kind :
         {"HATCH", "MLINE", "LEADER", "SHAPE", "IMAGE", "IMAGEDEF", "IMAGEDEF_REACTOR", "OLE2FRAME", proxy}) {
      // Looks before calling at(), so that a missing kind is reported by name and the remaining
      // ones are still checked.
      EXPECT_EQ(c.kinds.contains(kind) ? c.kinds.at(kind) : 0, 1) << kind;
    }
    // Types from 500 up are class numbers. Comparing the two conditions checks both directions:
    // R14 must use a class, and the later versions must not.
    EXPECT_EQ(c.proxyType >= 500, version == Version::R14);
    if (version != Version::R14) {
      // Looks the number up in the classes of the file read back, so the check holds even if the
      // class has another number there.
      EXPECT_EQ(TypeName(static_cast<std::uint16_t>(c.proxy.classId), back.source.classes), "ACME_SIGN");
    }
    // Each kind of dimension keeps its own definition points.
    ASSERT_EQ(c.dimensions.size(), 7u);
    EXPECT_EQ(c.dimensions.at(T(ObjectType::DimensionLinear)).rotation, 0.25);
    EXPECT_EQ(c.dimensions.at(T(ObjectType::DimensionAngular2Ln)).point16, (Point2{44, 4}));
    EXPECT_EQ(c.dimensions.at(T(ObjectType::DimensionRadius)).leaderLength, 1.5);
    EXPECT_EQ(c.dimensions.at(T(ObjectType::DimensionOrdinate)).point14, (Point3{125, 0, 0}));
    EXPECT_NE(c.dimensions.at(T(ObjectType::DimensionAligned)).dimStyle, 0u);
    // Before 2000 a hatch is an object of a class, as real files of that version have it.
    EXPECT_EQ(c.hatchType >= 500, version == Version::R14);
    ASSERT_EQ(c.hatch.loops.size(), 2u);
    EXPECT_EQ(c.hatch.loops[0].bulges, (std::vector<double>{0, 0.5, 0, 0}));
    ASSERT_EQ(c.hatch.loops[1].edges.size(), 4u);
    EXPECT_EQ(c.hatch.loops[1].edges[3].controlPoints.size(), 3u);
    ASSERT_EQ(c.hatch.lines.size(), 1u);
    EXPECT_NEAR(c.hatch.lines[0].angle, 0.7853981633974483, 1e-12);
    EXPECT_EQ(c.hatch.seeds, (std::vector<Point2>{{5, 5}}));
    ASSERT_EQ(c.mline.vertices.size(), 3u);
    EXPECT_EQ(c.mline.vertices[2].elementParams[1], (std::vector<double>{-0.5}));
    EXPECT_NE(c.mline.style, 0u);
    EXPECT_EQ(c.leader.points.size(), 3u);
    EXPECT_EQ(c.shape.number, 7);
    EXPECT_NE(c.shape.style, 0u);
    EXPECT_EQ(c.image.size, (Point2{640, 480}));
    EXPECT_NE(c.image.reactor, 0u);
    ASSERT_EQ(c.ole.data.size(), 4096u);
    // The filler is i * 7 cut to a byte, so the last one is 28665 mod 256 = 249; lost or shifted
    // bytes would change it.
    EXPECT_EQ(c.ole.data[4095], static_cast<std::uint8_t>(4095 * 7));
    // Extra bits after the eleventh are accepted, missing ones are not.
    EXPECT_GE(c.proxy.dataBits, 11u);
    EXPECT_EQ(c.proxy.data[0], 0xAB);
    // The line and its dictionary point at each other.
    EXPECT_NE(c.lineDictionary, 0u);
    EXPECT_NE(c.dictionaryReactor, 0u);

    // Process id and version in the name keep parallel runs and the four rounds apart.
    const fs::path path = fs::temp_directory_path() / ("mbx_dwg_kinds_" + std::to_string(::getpid()) + "_" +
                                                       std::string(VersionCode(version)) + ".dwg");
    WriteDwgFile(*db, version, path);
    // Copied before the check, so a file that fails it can still be looked at.
    if (const char* keep = std::getenv("MBX_DWG_KEEP")) {
      fs::copy_file(path, fs::path(keep) / path.filename(), fs::copy_options::overwrite_existing);
    }
    ExpectContainerChecksPass(path);
    fs::remove(path);
  }
}

// The kinds of the real drawings come into the model as themselves, and a save in their version keeps their bits:
// what the model reads it writes again the same, and what it does not hold it takes from the file.
TEST(EntityWriter, RealDimensionsHatchesAndTheOthersReadIntoTheModelAndSaveUnchanged) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  std::map<std::string, int> seen;
  for (const auto& entry : fs::directory_iterator(folder)) {
    DwgDrawing drawing;
    try {
      drawing = ReadDwgFile(entry.path());
    } catch (const FormatError&) {
      continue;  // another version
    }
    std::set<std::uint64_t> handles;
    for (const auto& block : drawing.database->blocks) {
      for (const auto& e : block->entities) {
        // An entity the model could not take in as its own kind does not count as seen and is not
        // compared.
        if (kit::As<kit::UnknownEntity>(e.get())) continue;
        const std::string kind = kit::EntityKindName(e->kind);
        if (kind == "DIMENSION" || kind == "HATCH" || kind == "MLINE" || kind == "LEADER" || kind == "SHAPE" ||
            kind == "IMAGE" || kind == "OLE2FRAME" || kind == "ACAD_PROXY_ENTITY") {
          ++seen[kind];
          handles.insert(e->handle.value);
        }
      }
    }
    if (handles.empty()) continue;
    // Passes the whole drawing, source included, because fields the model does not hold have to
    // come from there.
    const Container again = ReadContainer(WriteDwg(drawing, drawing.source.version));
    for (std::uint64_t h : handles) {
      ASSERT_TRUE(again.objects.count(h)) << entry.path().filename() << " " << std::hex << h;
      EXPECT_EQ(again.objects.at(h).body, drawing.source.objects.at(h).body)
          << entry.path().filename() << " " << std::hex << h;
    }
  }
  // OLE frames and proxies are compared where they occur, but the drawings need not contain any.
  for (const char* kind : {"DIMENSION", "HATCH", "MLINE", "LEADER", "SHAPE", "IMAGE"}) EXPECT_GT(seen[kind], 0) << kind;
}

}  // namespace
}  // namespace mbx::kit::dwg
