// From 2004 on an entity whose colour comes from a colour book stores no colour of its own: a flag of its colour
// word says that a colour object (DBCOLOR) holds it, and the entity's handles name that object. The drawings here are
// written by our writer and then framed again, bit for bit, with each entity naming one colour object, as a CAD
// program writes them.

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "kit/dwg/container/write.h"
#include "kit/dwg/container_checker.h"
#include "kit/dwg/container_content.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/colour_object.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/object_parts.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/dwg/objects/writer.h"
#include "kit/model/audit.h"

namespace mbx::kit::dwg {
namespace {

// A drawing of one entity of each of several kinds, all of colour 1.
std::vector<std::uint8_t> FiveKinds(Version version) {
  auto db = Database::NewDrawing(ModelVersion(version));
  auto line = std::make_unique<kit::Line>();
  line->start = {1, 2, 0}, line->end = {31, -7, 0};
  auto circle = std::make_unique<kit::Circle>();
  circle->center = {60, 5, 0}, circle->radius = 4;
  auto arc = std::make_unique<kit::Arc>();
  arc->center = {70, 0, 0}, arc->radius = 3, arc->startAngle = 0, arc->endAngle = 3;
  auto text = std::make_unique<kit::Text>();
  text->text.insertion = {15, 15, 0}, text->text.height = 2.5, text->text.value = "Rathaus";
  auto polyline = std::make_unique<kit::LwPolyline>();
  polyline->points = {{0, 0}, {10, 0}, {10, 5}};
  std::vector<std::unique_ptr<kit::Entity>> all;
  all.push_back(std::move(line)), all.push_back(std::move(circle)), all.push_back(std::move(arc));
  all.push_back(std::move(text)), all.push_back(std::move(polyline));
  for (auto& e : all) {
    e->color = kit::Color::Index(1);
    db->Append(*db->ModelSpace(), std::move(e));
  }
  Audit(*db);
  return WriteDwg(*db, version);
}

struct BookColour {
  std::uint32_t rgb;
  std::int16_t index;
  const char* book;
  const char* name;
};
constexpr BookColour kColours[] = {{0xE29000, 42, "RAL CLASSIC", "RAL 1006"},
                                   {0x2D5B3C, 94, "RAL CLASSIC", "RAL 6001"}};

// The drawing with a colour object per colour of kColours, and every entity of model space framed again so that it
// names one of them, in turn, storing only the index of the colour beside the handle.
std::vector<std::uint8_t> WithBookColours(const std::vector<std::uint8_t>& file) {
  const Container c = ReadContainer(file);
  ContainerContent content = ContentOf(c);
  ClassDef cls;
  for (const ClassDef& k : c.classes) cls.number = std::max<std::uint16_t>(cls.number, k.number);
  cls.number = std::max<std::uint16_t>(cls.number + 1, 500);
  cls.dxfName = "DBCOLOR", cls.cppName = "AcDbColor", cls.applicationName = "ObjectDBX Classes";
  cls.itemClassId = 0x1F3, cls.instanceCount = std::size(kColours);
  content.classes.push_back(cls);
  std::uint64_t next = c.objects.rbegin()->first + 1;
  const std::uint64_t root = content.header.HandleOf("DICTIONARY_NAMED_OBJECT");
  std::vector<std::uint64_t> colourObjects;
  for (const BookColour& colour : kColours) {
    ObjectFrame frame;
    frame.type = cls.number, frame.handle = next, frame.owner = root;
    ColourObjectFields f;
    f.colour.index = 0, f.colour.word = 0xC2000000 | colour.rgb, f.colour.names = 3;
    f.colour.colourName.value = colour.name, f.colour.bookName.value = colour.book;
    content.objects[next] = BuildObject(c.version, 1252, frame, f);
    colourObjects.push_back(next++);
  }
  std::size_t turn = 0;
  for (const auto& [handle, record] : c.objects) {
    OpenObject object(c, record);
    const ObjectHead& head = object.Head();
    if (!head.isEntity || head.entityMode != 2) continue;
    ObjectFrame frame = FrameOf(head);
    frame.colourBook = colourObjects[turn % colourObjects.size()];
    frame.colour = Colour{};
    frame.colour.index = kColours[turn % std::size(kColours)].index;
    ++turn;
    auto reframe = [&](auto fields) {
      object.Read(fields);
      content.objects[handle] = BuildObject(c.version, 1252, frame, fields);
    };
    switch (static_cast<ObjectType>(head.type)) {
      case ObjectType::Line:
        reframe(LineFields{});
        break;
      case ObjectType::Circle:
        reframe(CircleFields{});
        break;
      case ObjectType::Arc:
        reframe(ArcFields{});
        break;
      case ObjectType::Text:
        reframe(TextFields{});
        break;
      default:
        EXPECT_EQ(object.TypeName(), "LWPOLYLINE");
        reframe(LwPolylineFields{});
        break;
    }
  }
  EXPECT_EQ(turn, 5u);
  content.header.SetHandle("HANDSEED", next);
  content.handleSeed = next;
  return WriteContainer(content);
}

TEST(ColourBook, EveryEntityWhoseColourNamesAColourObjectIsReadWithThatColour) {
  for (Version version : {Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    const DwgDrawing drawing = ReadDwg(WithBookColours(FiveKinds(version)));
    EXPECT_TRUE(drawing.database->warnings.empty()) << drawing.database->warnings.front();
    const auto& entities = drawing.database->ModelSpace()->entities;
    ASSERT_EQ(entities.size(), 5u);
    std::vector<EntityKind> kinds;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const BookColour& expected = kColours[i % std::size(kColours)];
      const kit::Color& colour = entities[i]->color;
      kinds.push_back(entities[i]->kind);
      EXPECT_EQ(colour.index, expected.index) << i;
      EXPECT_EQ(colour.rgb, expected.rgb) << i;
      EXPECT_EQ(colour.name, fmt::format("{}${}", expected.book, expected.name)) << i;
    }
    EXPECT_EQ(kinds, (std::vector{EntityKind::Line, EntityKind::Circle, EntityKind::Arc, EntityKind::Text,
                                  EntityKind::LwPolyline}));
    // The shapes behind the colour are read from where they are.
    const auto& line = static_cast<const kit::Line&>(*entities[0]);
    EXPECT_EQ(line.start, (kit::Point3{1, 2, 0}));
    EXPECT_EQ(line.end, (kit::Point3{31, -7, 0}));
    EXPECT_EQ(static_cast<const kit::Text&>(*entities[3]).text.value, "Rathaus");
    EXPECT_EQ(static_cast<const kit::LwPolyline&>(*entities[4]).points.size(), 3u);
  }
}

// A save in the file's own version keeps the colour objects, and a change of version carries them where the version
// written holds them, each entity still naming its own; before 2004 the entity keeps the index stored beside the
// handle, and one warning counts what lost its book.
TEST(ColourBook, ASaveInAnyVersionKeepsEachEntitysColourObjectOrItsIndex) {
  for (Version from : {Version::R2004, Version::R2007}) {
    for (Version to : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
      SCOPED_TRACE(fmt::format("{} as {}", VersionCode(from), VersionCode(to)));
      DwgDrawing seed = ReadDwg(WithBookColours(FiveKinds(from)));
      Audit(*seed.database);  // as a save does
      std::vector<std::string> warnings;
      const std::vector<std::uint8_t> written = WriteDwg(*seed.database, to, &seed.source, &warnings);
      ExpectContainerChecksPass(written, fmt::format("colour_book_{}_as_{}", VersionCode(from), VersionCode(to)));
      const DwgDrawing saved = ReadDwg(written);
      const bool books = AtLeast(to, Version::R2004);
      const std::string dropped =
          fmt::format("5 entities written in the DWG {} drawing without their book colours, with their colour indexes",
                      VersionName(to));
      EXPECT_EQ(
          std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(dropped); }),
          books ? 0 : 1)
          << fmt::format("{}", fmt::join(warnings, "\n"));
      const auto& entities = saved.database->ModelSpace()->entities;
      ASSERT_EQ(entities.size(), 5u);
      std::set<std::uint64_t> named;
      for (std::size_t i = 0; i < entities.size(); ++i) {
        const BookColour& expected = kColours[i % std::size(kColours)];
        const kit::Color& colour = entities[i]->color;
        EXPECT_EQ(colour.index, expected.index) << i;
        EXPECT_EQ(colour.rgb, books ? std::optional(expected.rgb) : std::nullopt) << i;
        EXPECT_EQ(colour.name, books ? fmt::format("{}${}", expected.book, expected.name) : "") << i;
        const ObjectHead head = OpenObject(saved.source, saved.source.objects.at(entities[i]->handle.value)).Head();
        EXPECT_EQ(head.colourBookHandle, books) << i;
        if (head.colourBook != 0) named.insert(head.colourBook);
      }
      std::size_t colourObjects = 0;
      for (const auto& [handle, record] : saved.source.objects) {
        if (OpenObject(saved.source, record).TypeName() != "DBCOLOR") continue;
        ++colourObjects;
        EXPECT_TRUE(named.contains(handle)) << fmt::format("{:X}", handle);
      }
      EXPECT_EQ(colourObjects, books ? std::size(kColours) : 0u);
      EXPECT_EQ(named.size(), books ? std::size(kColours) : 0u);
    }
  }
}

// A colour object that is not there costs the entity only its colour's name: it keeps the index stored beside the
// handle, and the warning names it.
TEST(ColourBook, AnEntityWhoseColourObjectIsMissingKeepsItsIndexAndIsCounted) {
  const Container c = ReadContainer(WithBookColours(FiveKinds(Version::R2004)));
  ContainerContent content = ContentOf(c);
  std::uint64_t missing = 0;
  for (const auto& [handle, record] : c.objects) {
    OpenObject object(c, record);
    if (object.TypeName() == "DBCOLOR" && missing == 0) missing = handle;
  }
  ASSERT_NE(missing, 0u);
  content.objects.erase(missing);
  const DwgDrawing drawing = ReadDwg(WriteContainer(content));
  const auto& entities = drawing.database->ModelSpace()->entities;
  ASSERT_EQ(entities.size(), 5u);
  EXPECT_EQ(entities[0]->color, kit::Color::Index(42));
  EXPECT_EQ(entities[1]->color.name, "RAL CLASSIC$RAL 6001");
  ASSERT_EQ(drawing.database->warnings.size(), 1u);
  EXPECT_EQ(drawing.database->warnings[0],
            fmt::format("3 entities name a colour object that cannot be read and keep the index colour stored beside "
                        "it (handles {:X}, {:X}, {:X})",
                        entities[0]->handle.value, entities[2]->handle.value, entities[4]->handle.value));
}

// From 2004 on a block lists its entities; one that says it is in model space but that no list names is not drawn,
// and is counted by kind and handle rather than passed over.
TEST(ColourBook, AnEntityNoBlockListsIsCountedByKindAndHandle) {
  const std::vector<std::uint8_t> file = FiveKinds(Version::R2004);
  const DwgDrawing whole = ReadDwg(file);
  ContainerContent content = ContentOf(whole.source);
  const std::uint64_t model = whole.database->ModelSpace()->handle.value;
  const std::uint64_t circle = whole.database->ModelSpace()->entities.at(1)->handle.value;
  OpenObject record(whole.source, whole.source.objects.at(model));
  BlockHeaderFields f;
  record.Read(f);
  std::erase(f.entities, circle);
  content.objects[model] = BuildObject(content.version, 1252, FrameOf(record.Head()), f);
  const DwgDrawing drawing = ReadDwg(WriteContainer(content));
  EXPECT_EQ(drawing.database->ModelSpace()->entities.size(), 4u);
  EXPECT_EQ(drawing.database->warnings,
            std::vector<std::string>{fmt::format("1 CIRCLE object in no block is not drawn (handle {0:X}): {0:X} says "
                                                 "it is in model space, whose block does not list it",
                                                 circle)});
}

}  // namespace
}  // namespace mbx::kit::dwg
