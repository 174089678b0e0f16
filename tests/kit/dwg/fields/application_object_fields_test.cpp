// What add-on applications keep in a drawing through classes of their own, on the one drawing that holds them: a 2000
// drawing's document options, in the named-object dictionary's tree, and the print configuration that a layout
// keeps in its extension dictionary, an entity that no block holds. Saved in each other version, each is
// there with its values, or left out with the layout that owns it where the version has no layouts, and said.

#include "kit/dwg/fields/application_object_fields.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/objects/reader.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

constexpr std::uint64_t kOptions = 0x366, kOptionsOwner = 0x365;
constexpr std::uint64_t kPrintConfig = 0x359, kPrintConfigOwner = 0x358;

template <class F>
F Read(const Container& c, std::uint64_t handle, std::string_view kind) {
  OpenObject open(c, c.objects.at(handle));
  EXPECT_EQ(open.TypeName(), kind);
  F f;
  EXPECT_EQ(open.Read(f), 0u) << kind;
  EXPECT_LT(open.HandleBitsLeft(), 8u) << kind;
  return f;
}

TEST(ApplicationObjectFields, TheDocumentOptionsAndPrintConfigurationCrossEveryVersion) {
  const std::filesystem::path file = test_support::SharedPath("drawings/dwg/libredwg_2000_PolyLine2D.dwg");
  MBX_REQUIRE_SHARED(file);
  const DwgDrawing read = ReadDwgFile(file);
  const auto options = Read<DocumentOptionsFields>(read.source, kOptions, "CSACDOCUMENTOPTIONS");
  const auto config = Read<LayoutPrintConfigFields>(read.source, kPrintConfig, "LAYOUTPRINTCONFIG");
  // What the application keeps: its named parameters, then a version, flags and settings.
  ASSERT_EQ(options.data.bytes.size(), 142u);
  EXPECT_EQ(std::string(options.data.bytes.begin(), options.data.bytes.begin() + 20),
            std::string("R2VSetup\0parameters\0", 20));
  EXPECT_EQ(config.classVersion, 2u);
  EXPECT_EQ(config.flags, 0u);
  EXPECT_EQ(config.settings.bytes.size(), 20u);

  for (const Version version : {Version::R14, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    DwgDrawing drawing = ReadDwgFile(file);
    Audit(*drawing.database);
    std::vector<std::string> warnings;
    const DwgDrawing back = ReadDwg(WriteDwg(*drawing.database, version, &drawing.source, &warnings));
    const Container& c = back.source;
    EXPECT_EQ(Read<DocumentOptionsFields>(c, kOptions, "CSACDOCUMENTOPTIONS").data.bytes, options.data.bytes);
    EXPECT_EQ(OpenObject(c, c.objects.at(kOptions)).Head().owner, kOptionsOwner);
    if (version == Version::R14) {
      // R14 has no layouts: the configuration goes with the layout's extension dictionary, and is counted.
      EXPECT_FALSE(c.objects.contains(kPrintConfig));
      std::string said;
      for (const std::string& w : warnings) said += w + "\n";
      EXPECT_NE(said.find("LAYOUT objects left out of the DWG R14 drawing"), std::string::npos) << said;
      EXPECT_NE(said.find("that the objects left out owned were left out with them"), std::string::npos) << said;
      continue;
    }
    const auto again = Read<LayoutPrintConfigFields>(c, kPrintConfig, "LAYOUTPRINTCONFIG");
    EXPECT_EQ(again.classVersion, config.classVersion);
    EXPECT_EQ(again.flags, config.flags);
    EXPECT_EQ(again.settings.bytes, config.settings.bytes);
    // An entity's common part, as the file holds it: owned by the dictionary, on layer 0, with its own picture.
    OpenObject open(c, c.objects.at(kPrintConfig));
    const ObjectHead& head = open.Head();
    EXPECT_TRUE(head.isEntity);
    EXPECT_EQ(head.entityMode, 0);
    EXPECT_EQ(head.owner, kPrintConfigOwner);
    EXPECT_EQ(head.reactors, std::vector<std::uint64_t>{kPrintConfigOwner});
    EXPECT_EQ(open.Streams().graphicsBits, 64u);
    const OpenObject was(read.source, read.source.objects.at(kPrintConfig));
    EXPECT_EQ(head.layer, was.Head().layer);
    EXPECT_EQ(head.linetypeFlags, was.Head().linetypeFlags);
    EXPECT_EQ(head.lineWeight, was.Head().lineWeight);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
