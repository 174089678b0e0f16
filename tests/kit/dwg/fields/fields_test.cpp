/*
 * Runs the field lists over real drawings, so that a field missing, added or of the wrong width
 * shows up as bits left over or a format error. One test walks the objects of each drawing in the
 * shared folder: ReadKnown picks the field list by type, and the test then checks that the data is
 * used up and the handles nearly so. The other reads the header variables, checks them against the
 * object map, and for versions other than 2007 writes them and reads them back. Both pass over
 * files whose version code is not recognised, and both end by requiring that something was
 * checked, so a folder with no usable drawing cannot pass.
 */
#include <cstdio>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container/header_variables.h"
#include "kit/dwg/fields/dimension_fields.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/hatch_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// Reads the field list of an object's type; returns the bits left in its data window, or -1 for a type without one.
std::int64_t ReadKnown(OpenObject& object) {
  // The fields come in by value, so a case can set a member before the read; what is read is then
  // dropped, as only the count matters. The cast to a signed type leaves -1 free to mean that
  // there is no field list.
  auto read = [&](auto fields) { return static_cast<std::int64_t>(object.Read(fields)); };
  switch (static_cast<ObjectType>(object.Head().type)) {
    case ObjectType::Line:
      return read(LineFields{});
    case ObjectType::Circle:
      return read(CircleFields{});
    case ObjectType::Arc:
      return read(ArcFields{});
    case ObjectType::Point:
      return read(PointFields{});
    case ObjectType::Ellipse:
      return read(EllipseFields{});
    case ObjectType::Ray:
    case ObjectType::XLine:
      return read(RayFields{});
    case ObjectType::Solid:
    case ObjectType::Trace:
      return read(SolidFields{});
    case ObjectType::Face3d:
      return read(Face3dFields{});
    case ObjectType::Text:
      return read(TextFields{});
    case ObjectType::Attrib:
      return read(AttribFields{});
    case ObjectType::AttDef: {
      AttribFields f;
      // Attribute and definition share one struct, so the flag has to be set before the read for
      // the list to know which of the two it is reading.
      f.definition = true;
      return read(f);
    }
    case ObjectType::Insert:
      return read(InsertFields{});
    case ObjectType::MInsert: {
      InsertFields f;
      f.multiple = true;
      return read(f);
    }
    case ObjectType::MText:
      return read(MTextFields{});
    case ObjectType::Spline:
      return read(SplineFields{});
    case ObjectType::Vertex2d:
      return read(Vertex2dFields{});
    case ObjectType::Vertex3d:
      return read(Vertex3dFields{});
    case ObjectType::Layer:
      return read(LayerFields{});
    case ObjectType::Style:
      return read(StyleFields{});
    case ObjectType::AppId:
      return read(AppIdFields{});
    case ObjectType::Linetype:
      return read(LinetypeFields{});
    case ObjectType::BlockHeader:
      return read(BlockHeaderFields{});
    case ObjectType::Dictionary:
      return read(DictionaryFields{});
    case ObjectType::DimensionOrdinate:
    case ObjectType::DimensionLinear:
    case ObjectType::DimensionAligned:
    case ObjectType::DimensionAngular3Pt:
    case ObjectType::DimensionAngular2Ln:
    case ObjectType::DimensionRadius:
    case ObjectType::DimensionDiameter: {
      DimensionFields f;
      // One struct serves the seven dimension kinds and takes its kind from here, not from the
      // data it reads; set after the read, it would come too late.
      f.type = static_cast<ObjectType>(object.Head().type);
      return read(f);
    }
    case ObjectType::Leader:
      return read(LeaderFields{});
    case ObjectType::Shape:
      return read(ShapeFields{});
    case ObjectType::MLine:
      return read(MLineFields{});
    case ObjectType::MLineStyle:
      return read(MLineStyleFields{});
    case ObjectType::Ole2Frame:
      return read(Ole2FrameFields{});
    case ObjectType::ProxyEntity:
      return read(ProxyFields{});
    default:
      break;
  }
  // These types are told apart by name, since a type that comes from a drawing's class list has a
  // number that can differ from one drawing to the next.
  if (object.TypeName() == "LWPOLYLINE") return read(LwPolylineFields{});
  if (object.TypeName() == "HATCH") return read(HatchFields{});
  if (object.TypeName() == "IMAGE") return read(ImageFields{});
  if (object.TypeName() == "IMAGEDEF") return read(ImageDefFields{});
  if (object.TypeName() == "IMAGEDEF_REACTOR") return read(ImageDefReactorFields{});
  if (object.TypeName() == "LAYOUT") return read(LayoutFields{});
  // R14 lays this class out otherwise; no R14 drawing needs it written.
  if (object.TypeName() == "ACDBDICTIONARYWDFLT" && object.Streams().data.FileVersion() != Version::R14) {
    return read(DictionaryWithDefaultFields{});
  }
  return -1;
}

TEST(Fields, EveryKnownObjectOfTheRealDrawingsReadsToTheEndOfItsData) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  std::map<std::string, int> checked;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto bytes = test_support::FileBytes(entry.path());
    const std::string code(bytes.begin(), bytes.begin() + 6);
    if (!VersionFromCode(code)) continue;
    const Container container = ReadContainer(bytes);
    for (const auto& [handle, record] : container.objects) {
      // Declared outside the try so that the catch can name the type; it stays "?" when opening
      // the object is what throws.
      std::string type = "?";
      // Caught per object: a format error fails the test, but the walk goes on to the next object,
      // so one run reports them all.
      try {
        OpenObject object(container, record);
        type = std::string(object.TypeName());
        const std::int64_t left = ReadKnown(object);
        // A type without a field list is neither checked nor counted.
        if (left < 0) continue;
        EXPECT_EQ(left, 0) << entry.path().filename() << " " << object.TypeName() << " " << std::hex << handle;
        // Handles may end in the padding of their last byte, up to 7 bits; 8 or more would mean
        // that a handle was not read.
        EXPECT_LT(object.HandleBitsLeft(), 8u)
            << entry.path().filename() << " " << object.TypeName() << " " << std::hex << handle;
        ++checked[std::string(object.TypeName())];
      } catch (const FormatError& e) {
        ADD_FAILURE() << code << " " << type << " " << entry.path().filename() << " object " << std::hex << handle
                      << ": " << e.what();
      }
    }
  }
  for (const char* kind : {"LINE", "LAYER", "BLOCK_RECORD", "DIMENSION", "LEADER", "HATCH", "MLINE", "MLINESTYLE"}) {
    // Indexing the map adds an absent kind with a count of 0, so a missing kind fails here and
    // still appears in the printed list.
    EXPECT_GT(checked[kind], 0) << kind;
  }
  for (const auto& [kind, count] : checked) std::printf("%s %d\n", kind.c_str(), count);
}

TEST(Fields, HeaderVariablesOfTheRealDrawingsReadToTheEndOfTheirData) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto bytes = test_support::FileBytes(entry.path());
    const std::string code(bytes.begin(), bytes.begin() + 6);
    if (!VersionFromCode(code)) continue;
    const Container container = ReadContainer(bytes);
    HeaderVariables header;
    const std::uint64_t left = header.Read(container.headerVariables, container.version, 1252, 0);
    // Looser than for objects, where nothing may be left: 8 bits pass here, 9 fail.
    EXPECT_LE(left, 8u) << entry.path().filename();  // at most a padding byte
    // The handle seed exceeds every handle, and the control objects are where the header says.
    EXPECT_GT(header.HandleOf("HANDSEED"), container.objects.rbegin()->first) << entry.path().filename();
    const auto layers = container.objects.find(header.HandleOf("LAYER_CONTROL"));
    // An assertion, because the next check dereferences the iterator; a failure ends the whole
    // test, later drawings included.
    ASSERT_NE(layers, container.objects.end()) << entry.path().filename();
    EXPECT_EQ(OpenObject(container, layers->second).TypeName(), "LAYER_CONTROL") << entry.path().filename();
    // Counted before the 2007 drawings turn off, so they count as checked by their read alone.
    ++checked;
    if (container.version == Version::R2007) continue;  // 2007 is read, not written
    // Written and read again, every variable keeps its value.
    HeaderVariables again;
    const auto written = header.Write(container.version, 1252);
    EXPECT_LT(again.Read(written, container.version, 1252, 0), 8u);
    EXPECT_EQ(again.Values(), header.Values()) << entry.path().filename();
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace mbx::kit::dwg
