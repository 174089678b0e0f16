// Before 2004 a block's entities are a chain: the block record names the first and the last, and each entity its
// neighbours. A drawing read back and saved again in its version must keep that chain whole, also where the file's
// chain did not run in the order of the handles, which later programs' files often do (the cells of a table's block,
// an entity moved in the draw order).

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/dwg/container/container.h"
#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

// The entities met walking model space's chain from the first its record names, which must end at the last.
std::vector<std::uint64_t> ModelSpaceChain(const std::vector<std::uint8_t>& file) {
  const Container c = ReadContainer(file);
  std::uint64_t first = 0, last = 0;
  for (const auto& [handle, record] : c.objects) {
    OpenObject object(c, record);
    if (object.Head().type != static_cast<std::uint16_t>(ObjectType::BlockHeader)) continue;
    BlockHeaderFields f;
    object.Read(f);
    if (f.name == "*Model_Space") first = f.entities.at(0), last = f.entities.at(1);
  }
  std::vector<std::uint64_t> chain;
  for (std::uint64_t h = first; h != 0 && chain.size() <= c.objects.size();) {
    chain.push_back(h);
    OpenObject object(c, c.objects.at(h));
    const ObjectHead& head = object.Head();
    h = head.noLinks ? h + 1 : head.next;
    if (chain.back() == last) break;
  }
  EXPECT_EQ(chain.empty() ? 0 : chain.back(), last);
  return chain;
}

TEST(BlockLinks, ADrawingWhoseChainRunsOtherwiseThanItsHandlesKeepsItWholeWhenAppendedTo) {
  for (Version version : {Version::R14, Version::R2000}) {
    SCOPED_TRACE(VersionCode(version));
    auto fresh = Database::NewDrawing(ModelVersion(version));
    Audit(*fresh);
    for (int i = 0; i < 3; ++i) {
      auto line = std::make_unique<kit::Line>();
      line->start = {0, double(i), 0}, line->end = {10, double(i), 0};
      fresh->Append(*fresh->ModelSpace(), std::move(line));
    }
    // The last line first: the file's chain runs 3, 1, 2 by handle.
    auto& entities = fresh->ModelSpace()->entities;
    std::rotate(entities.begin(), entities.end() - 1, entities.end());
    const std::vector<std::uint8_t> file = WriteDwg(*fresh, version);
    ASSERT_EQ(ModelSpaceChain(file).size(), 3u);

    auto reopened = KeepSource(ReadDwg(file));
    auto line = std::make_unique<kit::Line>();
    line->start = {0, 5, 0}, line->end = {10, 5, 0};
    reopened->Append(*reopened->ModelSpace(), std::move(line));
    Audit(*reopened);
    const std::vector<std::uint8_t> saved = WriteDwg(*reopened, version);
    const std::vector<std::uint64_t> chain = ModelSpaceChain(saved);
    std::set<std::uint64_t> written;
    for (const auto& e : reopened->ModelSpace()->entities) written.insert(e->handle.value);
    EXPECT_EQ(std::set<std::uint64_t>(chain.begin(), chain.end()), written);
    EXPECT_EQ(chain.size(), 4u);
  }
}

// An entity that says it is in paper space is in the layout block named "*Paper_Space", which a file may list after
// the later layouts' "*Paper_Space0" and on; taking the first listed would move the entity to another layout, and a
// save would give that layout's record an entity that names another.
TEST(BlockLinks, AnEntityInPaperSpaceStaysInTheBlockNamedSo) {
  const auto path = test_support::SharedPath("drawings/dwg/libredwg_example_2000.dwg");
  MBX_REQUIRE_SHARED(path);
  const DwgDrawing drawing = ReadDwgFile(path);
  std::map<std::uint64_t, std::string> blockOf;
  for (const auto& b : drawing.database->blocks) {
    for (const auto& e : b->entities) blockOf[e->handle.value] = b->name;
  }
  EXPECT_EQ(blockOf[0x88], "*Paper_Space");   // the viewport of the layout in view, which says paper space
  EXPECT_EQ(blockOf[0x84], "*Paper_Space0");  // the other layout's, which names its block
}

}  // namespace
}  // namespace mbx::kit::dwg
