#include "host/topology/overlay_base.h"

#include <gtest/gtest.h>

namespace mbx::host::topology {
namespace {

/// Counts what an overlay does to it.
class CountedObject final : public IUnknown {
 public:
  Status QueryInterface(const InterfaceId&, void**) override { return Status::NoInterface; }
  std::uint32_t AddRef() override { return ++added, ++count; }
  std::uint32_t Release() override { return ++released, --count; }
  int count = 1;
  int added = 0;
  int released = 0;
};

TEST(OverlayBase, CopiesCountEveryObjectOnceAndAssignmentOnlyWhatChanges) {
  CountedObject extent, first, second;
  {
    OverlayBase overlay;
    overlay.overlayExtent = Ref<IUnknown>::Share(&extent);
    overlay.overlayObjects[2] = Ref<IUnknown>::Share(&first);
    overlay.engineGraph = 7;
    overlay.overlaySettings = {1.5, 2.5, 3.5};
    overlay.overlayFlags[1] = true;
    EXPECT_EQ(extent.count, 2);

    OverlayBase copy(overlay);
    EXPECT_EQ(extent.count, 3);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(copy.engineGraph, 7u);
    EXPECT_EQ(copy.overlaySettings[2], 3.5);
    EXPECT_TRUE(copy.overlayFlags[1]);

    // Itself, or an overlay holding the same objects: no count is touched.
    const int added = extent.added, released = extent.released;
    const OverlayBase& itself = copy;
    copy = itself;
    copy = overlay;
    EXPECT_EQ(extent.added, added);
    EXPECT_EQ(extent.released, released);

    // A different object: one reference to the new, the old one given back.
    OverlayBase other;
    other.overlayObjects[2] = Ref<IUnknown>::Share(&second);
    copy = other;
    EXPECT_EQ(second.count, 3);
    EXPECT_EQ(first.count, 2);
    EXPECT_FALSE(copy.overlayExtent);
    EXPECT_EQ(extent.count, 2);
    EXPECT_EQ(copy.engineGraph, 0u);

    // An overlay without objects copies without counting anything.
    const int before = second.added + first.added + extent.added;
    OverlayBase empty;
    OverlayBase emptyCopy(empty);
    emptyCopy = empty;
    EXPECT_EQ(second.added + first.added + extent.added, before);
  }
  EXPECT_EQ(extent.count, 1);
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 1);
}

}  // namespace
}  // namespace mbx::host::topology
