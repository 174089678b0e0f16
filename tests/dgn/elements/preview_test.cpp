// The preview picture of real drawings, and thumbnails that do not fit giving none.

#include "dgn/core/compound_storage.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

// Draws the preview of each real V8 drawing onto a screen bitmap and compares sample pixels, then
// shortens the summary stream of one drawing to check that it still opens, only without a preview.
// The fixture adds nothing to LibraryTest.
class Preview : public LibraryTest {};

TEST_F(Preview, RealDrawingsShowTheirThumbnail) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  std::size_t shown = 0;
  std::size_t pictured = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    ASSERT_TRUE(document.Open(file)) << file;
    const DibBitmap* preview = document.GetPreviewBitmap();
    if (file.filename() == "dsisnero_seed2d.dgn") {
      EXPECT_EQ(preview, nullptr);  // its thumbnail header is empty
    } else {
      ASSERT_NE(preview, nullptr) << file;
      EXPECT_GT(preview->Width(), 100) << file;
      EXPECT_GT(preview->Height(), 50) << file;
      // A drawing with something in it does not show one flat colour: the palette and the bits were both read.
      const auto bits = preview->GetBits();
      // The search stops at the first two neighbouring bytes that differ and reaches the end only
      // when all bytes are equal. A blank picture is allowed for a single drawing, so this is
      // counted here and checked after the loop.
      pictured += std::adjacent_find(bits.begin(), bits.end(), std::not_equal_to<>()) != bits.end() ? 1 : 0;
      DibBitmap screen(400, 300);
      document.DrawPreview(screen, 10, 20);
      // Both ends of row 0 and the middle of the last row. Moved by 10 and 20, they stay on the
      // 400 by 300 screen for previews up to 390 by 280.
      for (auto [x, y] : {std::pair{0, 0}, {preview->Width() - 1, 0}, {preview->Width() / 2, preview->Height() - 1}}) {
        const auto from = preview->PixelOffset(x, y);
        const auto to = screen.PixelOffset(10 + x, 20 + y);
        ASSERT_TRUE(from && to);
        EXPECT_TRUE(std::equal(bits.begin() + static_cast<std::ptrdiff_t>(*from),
                               bits.begin() + static_cast<std::ptrdiff_t>(*from + 3),
                               screen.GetBits().begin() + static_cast<std::ptrdiff_t>(*to)))
            << file << " at " << x << ", " << y;
      }
      ++shown;
    }
    delete companion;
  }
  EXPECT_GT(shown, 5u);
  EXPECT_GT(pictured, 5u);
}

TEST_F(Preview, ACutThumbnailGivesNoPreview) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  auto root = ReadCompoundFile(files.front(), nullptr);
  ASSERT_TRUE(root);
  StorageEntry* summary = root->Find("\x05SummaryInformation");
  ASSERT_NE(summary, nullptr);
  const auto cut = ScratchPath("cut_thumbnail.dgn");
  // The sizes must fall, because each round shortens the same entry further and resize would pad
  // with zeros if it grew. The first size is taken before the loop starts: 5000 bytes give 4900,
  // then 60, then 10.
  for (std::size_t keep : {summary->bytes.size() - 100, std::size_t{60}, std::size_t{10}}) {
    summary->bytes.resize(keep);
    ASSERT_TRUE(WriteCompoundFile(cut, *root, nullptr));
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Document().Open(cut)) << keep;  // the drawing itself is whole
    EXPECT_EQ(companion->Document().GetPreviewBitmap(), nullptr) << keep;
    DibBitmap screen(10, 10);
    companion->Document().DrawPreview(screen, 0, 0);
    delete companion;
  }
  std::filesystem::remove(cut);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
