#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/model/audit.h"

namespace mbx::kit::dwg {
namespace {

// A new drawing saved, read back, given three layers with a line each and saved again in the same version: the
// objects the model does not hold (the dimension styles) are carried, and the new layers must not take their handles.
TEST(CarriedHandles, LayersAddedToADrawingReadBackKeepTheirEntities) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    auto fresh = Database::NewDrawing(ModelVersion(version));
    Audit(*fresh);
    auto reopened = KeepSource(ReadDwg(WriteDwg(*fresh, version)));
    const std::set<std::string> names = {"roads", "parcels", "labels"};
    double y = 0;
    for (const std::string& name : names) {
      reopened->AddLayer(name);
      auto line = std::make_unique<kit::Line>();
      line->start = {0, y, 0}, line->end = {10, y, 0};
      line->layer = name;
      reopened->Append(*reopened->ModelSpace(), std::move(line));
      y += 1;
    }
    Audit(*reopened);
    const std::vector<std::uint8_t> saved = WriteDwg(*reopened, version);

    const DwgDrawing back = ReadDwg(saved);
    std::map<std::string, int> linesByLayer;
    for (const auto& e : back.database->ModelSpace()->entities) {
      if (kit::As<kit::Line>(e.get())) ++linesByLayer[e->layer];
    }
    for (const std::string& name : names) {
      EXPECT_TRUE(back.database->layers.Has(name)) << name;
      EXPECT_EQ(linesByLayer[name], 1) << name;
    }
    // Every dimension style of the first save is still there under its own handle.
    for (const auto& [handle, record] : ReadDwg(WriteDwg(*fresh, version)).source.objects) {
      ASSERT_TRUE(back.source.objects.count(handle)) << std::hex << handle;
    }
    std::set<std::uint64_t> recordHandles;
    for (const auto& r : back.database->layers) EXPECT_TRUE(recordHandles.insert(r->handle.value).second);
    for (const auto& e : back.database->ModelSpace()->entities) {
      EXPECT_TRUE(recordHandles.insert(e->handle.value).second) << std::hex << e->handle.value;
    }
  }
}

// A model object given the handle of an object carried from the file (here without an audit, which would move it)
// would replace that object: the save refuses, and does not crash on bits of another kind.
TEST(CarriedHandles, AnEntityOnACarriedHandleIsRefused) {
  for (Version version : {Version::R14, Version::R2000, Version::R2004, Version::R2007}) {
    SCOPED_TRACE(VersionCode(version));
    auto fresh = Database::NewDrawing(ModelVersion(version));
    Audit(*fresh);
    DwgDrawing read = ReadDwg(WriteDwg(*fresh, version));
    std::uint64_t carried = 0;
    for (const auto& [handle, record] : read.source.objects) {
      if (read.database->Find(kit::Handle(handle)).object == nullptr) carried = handle;
    }
    ASSERT_NE(carried, 0u);
    auto reopened = KeepSource(std::move(read));
    for (int i = 0; i < 2; ++i) {
      auto line = std::make_unique<kit::Line>();
      line->end = {1, 1, 0};
      if (i == 0) line->handle = kit::Handle(carried);  // followed by a new one, which R14 and 2000 link to
      reopened->Append(*reopened->ModelSpace(), std::move(line));
    }
    EXPECT_THROW(WriteDwg(*reopened, version), DwgWriteError);
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
