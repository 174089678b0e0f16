// In the real drawings every record of the kinds built here is read as its kind, and what a kind draws lies within
// the range its record stores.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "dgn/core/element_iterator.h"
#include "dgn/core/range_collector.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/unknown_element.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

class KindsInRealFiles : public LibraryTest {};

/// Types whose records these kinds claim, in either file form (V7 attachments are turned into type 100).
bool IsClaimedType(std::uint16_t type, std::uint32_t level, bool v8) {
  static const std::set<std::uint16_t> claimed = {13, 18, 19, 21, 22, 23, 24, 25,  26,  27,  28,  33, 36,
                                                  37, 38, 39, 87, 88, 90, 91, 100, 101, 102, 103, 105};
  if (claimed.contains(type)) return true;
  if (!v8) return (type == 5 && level == 9) || (type == 66 && level == 5);
  return false;
}

/// A tag's text is measured as the file's program measured it only in the tag's own font.
bool HasOwnFont(DgnDocument& document, const DgnGraphicElement& e) {
  std::uint32_t number = 0;
  if (const auto* tag = ElementCast<DgnAttributeTag2d>(&e)) {
    number = tag->GetBody().data.font;
  } else if (const auto* tag3 = ElementCast<DgnAttributeTag3d>(&e)) {
    number = tag3->GetBody().data.font;
  } else {
    return true;
  }
  const DgnFontRef font = document.Fonts().GetFont(number);
  return font && font->GetNumber() == number;
}

/// The stored box holds the drawn one, give or take a unit of resolution and the rounding of a stored range.
bool Contains(const std::array<std::int64_t, 6>& stored, const DgnRange& drawn, bool is3d) {
  const double low[3] = {double(stored[0]), double(stored[1]), double(stored[2])};
  const double got[2][3] = {{drawn.low.x, drawn.low.y, drawn.low.z}, {drawn.high.x, drawn.high.y, drawn.high.z}};
  const std::size_t axes = is3d ? 3 : 2;
  for (std::size_t axis = 0; axis < axes; ++axis) {
    const double high = low[axis] + double(stored[axis + 3]);
    const double slack = 2 + 1e-6 * std::max(std::fabs(low[axis]), std::fabs(high));
    for (const auto& corner : got) {
      if (corner[axis] < low[axis] - slack || corner[axis] > high + slack) return false;
    }
  }
  return true;
}

TEST_F(KindsInRealFiles, NoClaimedRecordStaysUnknownAndDrawingsLieInTheirRanges) {
  auto files = RealDrawings("dgn7");
  auto v8 = RealDrawings("dgn8");
  files.insert(files.end(), v8.begin(), v8.end());
  if (files.empty()) MBX_SHARED_MISSING("real drawings");
  std::size_t claimed = 0;
  std::size_t measured = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    ASSERT_TRUE(document.Open(file)) << file << ": " << document.LastError();
    auto walk = document.CreateComponentIterator(nullptr);
    ASSERT_TRUE(walk);
    walk->Filter().descend = true;
    while (DgnElement* e = walk->Next()) {
      if (!IsClaimedType(e->GetType(), e->GetLevel(), document.IsV8())) continue;
      ++claimed;
      EXPECT_EQ(ElementCast<DgnUnknownElement>(e), nullptr)
          << file.filename() << ": type " << e->GetType() << " level " << e->GetLevel() << " id " << e->GetElementId();
      auto* graphic = ElementCast<DgnGraphicElement>(e);
      if (graphic == nullptr || ElementCast<DgnUnknownElement>(e) != nullptr) continue;
      if (!HasOwnFont(document, *graphic)) continue;
      DgnRangeCollector range;
      graphic->Draw(nullptr, range);
      if (!range.GetRange().hasPoints) continue;
      ++measured;
      EXPECT_TRUE(Contains(graphic->RangeStorage(), range.GetRange(), graphic->Is3d()))
          << file.filename() << ": type " << e->GetType() << " id " << e->GetElementId() << " drawn x "
          << range.GetRange().low.x << ".." << range.GetRange().high.x << " y " << range.GetRange().low.y << ".."
          << range.GetRange().high.y;
    }
    delete companion;
  }
  std::printf("claimed records: %zu, drawn and measured: %zu\n", claimed, measured);
  EXPECT_GT(claimed, 0u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
