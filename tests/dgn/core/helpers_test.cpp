/*
 * Feeds small hand-made inputs to the helpers for paths, wildcards and text coding, then to the
 * bitmap and the mesh drawing, and compares the results with literals. The text tests go from
 * stored bytes to UTF-8 and back, so a change in one direction shows up in the other. The drawing
 * tests read their results back through small adapters: Rows turns a bitmap into numbers, and
 * MeshRecorder catches the callbacks of a mesh.
 */
#include <gtest/gtest.h>

#include "dgn/core/bitmap.h"
#include "dgn/core/helpers_path.h"
#include "dgn/core/helpers_text.h"
#include "dgn/core/range_collector.h"

namespace mbx::dgn {
namespace {

TEST(Helpers, PathParts) {
  EXPECT_EQ(GetFileNamePart("C:\\dir\\file.dgn"), "file.dgn");
  EXPECT_EQ(GetFileNamePart("file.dgn"), "file.dgn");
  // A colon ends the folder part just as a slash or backslash does, so only "x" is left.
  EXPECT_EQ(GetFileNamePart("dir/sub:x"), "x");
  EXPECT_EQ(ReplaceFileName("C:\\a\\b.dgn", "c.dgn"), "C:\\a\\c.dgn");
  EXPECT_EQ(StripFileName("/a/b.dgn"), "/a/");
  EXPECT_EQ(GetExtensionPart("/a.b/c.dgn"), ".dgn");
  // The dot belongs to the folder "a.b"; only a dot after the last separator starts an extension.
  EXPECT_EQ(GetExtensionPart("/a.b/c"), "");
  EXPECT_EQ(MakeFullPath(""), "");
  EXPECT_EQ(MakeFullPath("/abs/x"), "/abs/x");
  // A drive letter is enough to leave a path as it is, even with no slash behind the colon.
  EXPECT_EQ(MakeFullPath("c:x"), "c:x");
  EXPECT_FALSE(GetModulePath().empty());
}

TEST(Helpers, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  // The last pattern has no match but very many ways to spread its stars over the run of a's, so a
  // matcher that retries every combination would seem to hang here.
  for (const Case c :
       {Case{"*.DGN", "plan.dgn", true}, Case{"a?c", "ac", false}, Case{"a*", "a", true}, Case{"*", "", true},
        Case{"a*b*c", "aXbYc", true}, Case{"a*b*c", "aXbY", false}, Case{"?", "", false},
        Case{"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}}) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(Helpers, CodePageText) {
  EXPECT_EQ(AnsiToWide("caf\xE9"), u"caf\u00E9");
  EXPECT_EQ(WideToAnsi(u"caf\u00E9"), "caf\xE9");
  // The length is given because the text holds a zero byte, and the literal is split because "ab"
  // would otherwise be read as more hex digits of \x00. The six bytes from FF to 00 are the
  // prefix.
  EXPECT_EQ(SkipTextPrefix(std::string_view("\xFF\x01\x02\x03\xFE\x00"
                                            "ab",
                                            8)),
            "ab");
  EXPECT_EQ(SkipTextPrefix("ab"), "ab");
  // Fonts draw 8-bit codes: marked 8-bit text as it stands, UTF-16 text in the code page.
  EXPECT_EQ(FontCharacters(std::string_view("\xFF\xFE\x01\x00"
                                            "ab",
                                            6)),
            "ab");
  EXPECT_EQ(FontCharacters(std::string_view("\xFF\xFEh\0\xE9\0", 6)), "h\xE9");
  EXPECT_EQ(FontCharacters("plain"), "plain");
}

// Names and strings in every form design files keep them, and back: 8-bit where the code page holds every character,
// else UTF-16 behind FF FE.
TEST(Helpers, DgnTextInEveryForm) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view stored;
    std::string_view text;
  } forms[] = {
      {"Stra\xDF"
       "e"sv,
       "Straße"},
      {"\xFF\xFE\x01\x00M\xFChle"sv, "Mühle"},
      {"\xFF\xFE\x14\x04\x3E\x04\x40\x04\x3E\x04\x33\x04\x38\x04"sv, "Дороги"},
      {"\xFF\xFDh\0:\0\\\0\x53\x90\xEF\x8DP\0\0\0junk"sv, "h:\\道路P"},
      {"\xFF\xFE\x53\x90\xEF\x8D"sv, "道路"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.text);
    // The FF FD form ends at its zero unit, so "junk" must not reach the text.
    EXPECT_EQ(DecodeDgnText(form.stored), form.text);
    // Only the text has to survive, not the bytes: the FF FD form, for one, is not what the
    // encoder writes for wide text.
    EXPECT_EQ(DecodeDgnText(EncodeDgnText(form.text)), form.text);
  }
  EXPECT_EQ(EncodeDgnText("Straße"),
            "Stra\xDF"
            "e");
  EXPECT_EQ(EncodeDgnText("道路"), "\xFF\xFE\x53\x90\xEF\x8D"sv);
}

TEST(Bitmap, StrideAndPixels) {
  // Three bytes a pixel, rounded up to a multiple of four: 1 pixel gives 3 and so 4, 4 give 12, 5
  // give 15 and so 16.
  for (const auto& [width, stride] : {std::pair{1, 4u}, std::pair{4, 12u}, std::pair{5, 16u}}) {
    EXPECT_EQ(DibBitmap::StrideFor(width), stride);
  }
  DibBitmap bitmap(1, 2);
  bitmap.SetPixel(0, 0, 0x0000FF);
  const auto bits = bitmap.GetBits();
  // Rows are stored bottom up, so the top row of two starts one stride in. The colour's low byte
  // lands in the pixel's third byte.
  EXPECT_EQ(bits[bitmap.GetStride() + 0], 0);
  EXPECT_EQ(bits[bitmap.GetStride() + 1], 0);
  EXPECT_EQ(bits[bitmap.GetStride() + 2], 255);
  bitmap.SetPixel(5, 5, 1);  // outside: nothing
  EXPECT_FALSE(bitmap.PixelOffset(1, 0));
}

// The rows of a device as colour numbers 1-4 for the source's pixels and 0 for untouched ones.
std::vector<std::vector<int>> Rows(const DibBitmap& device) {
  std::vector<std::vector<int>> rows(static_cast<std::size_t>(device.Height()));
  for (int y = 0; y < device.Height(); ++y) {
    for (int x = 0; x < device.Width(); ++x) rows[static_cast<std::size_t>(y)].push_back(int(device.GetPixel(x, y)));
  }
  return rows;
}

TEST(Bitmap, DrawsAndStretchesOntoADevice) {
  DibBitmap source(2, 2);  // 1 2 / 3 4
  source.SetPixel(0, 0, 1);
  source.SetPixel(1, 0, 2);
  source.SetPixel(0, 1, 3);
  source.SetPixel(1, 1, 4);
  struct Case {
    int x, y, width, height;
    std::vector<std::vector<int>> rows;
  };
  // Sampling goes by pixel centres: for width 3 from 2 the centres fall at 0.33, 1 and 1.67, which
  // gives columns 0, 1, 1. A width of -2 at x = 3 fills columns 1 and 2, with the source's first
  // column at 2.
  const Case cases[] = {
      {1, 1, 2, 2, {{0, 0, 0}, {0, 1, 2}, {0, 3, 4}}},   // drawn as it is
      {2, 2, 2, 2, {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}}},   // cut at the device's edge
      {0, 0, 3, 4, {{1, 2, 2}, {1, 2, 2}, {3, 4, 4}}},   // each target pixel takes its nearest source pixel
      {3, 0, -2, 2, {{0, 2, 1}, {0, 4, 3}, {0, 0, 0}}},  // a negative width mirrors
      {0, 2, 2, -2, {{3, 4, 0}, {1, 2, 0}, {0, 0, 0}}},  // and so does a negative height
  };
  for (const Case& c : cases) {
    DibBitmap device(3, 3);
    if (c.width == 2 && c.height == 2) {
      source.DrawTo(device, c.x, c.y);
    } else {
      source.StretchTo(device, c.x, c.y, c.width, c.height);
    }
    EXPECT_EQ(Rows(device), c.rows) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
  DibBitmap empty(0, 0);
  DibBitmap device(3, 3);
  empty.StretchTo(device, 0, 0, 3, 3);
  EXPECT_EQ(Rows(device), (std::vector<std::vector<int>>(3, std::vector<int>(3, 0))));
}

class MeshRecorder final : public DgnRangeCollector {
 public:
  // With x equal to the vertex number, a recorded pair reads as the two vertices of an edge.
  void Line3d(const Segment3d& s) override { lines.emplace_back(int(s.start.x), int(s.end.x)); }
  void Polygon3d(std::span<const Point3d> points) override { polygons.push_back(points.size()); }
  std::vector<std::pair<int, int>> lines;
  std::vector<std::size_t> polygons;
};

TEST(ObjectPair, FacesAndVisibleEdges) {
  // Vertex v lies at x = v.
  std::vector<double> vertices;
  for (int v = 1; v <= 4; ++v) vertices.insert(vertices.end(), {double(v), 0, 0});
  struct Case {
    std::vector<std::int32_t> indices;
    std::vector<std::pair<int, int>> lines;
  };
  // Indices count from 1 and 0 ends a face. A negative index hides the edge that leaves its
  // vertex, so -3 drops the closing edge 3-1. Index 9 has no vertex, and both edges that touch it
  // are left out.
  for (const Case& c : {Case{{1, 2, -3, 0}, {{1, 2}, {2, 3}}}, Case{{1, 2, 3, 0}, {{1, 2}, {2, 3}, {1, 3}}},
                        Case{{1, 2, 9, 0}, {{1, 2}}}}) {
    MeshRecorder recorder;
    recorder.DrawObject(DgnObjectPair(1, c.indices, vertices), 1);
    EXPECT_EQ(recorder.lines, c.lines);
  }
  MeshRecorder faces;
  // Mode 0 hands out faces instead of edges. The lone 2 after the last 0 makes no face.
  faces.DrawObject(DgnObjectPair(1, {1, 2, 3, 0, 3, 4, 1, 0, 2}, vertices), 0);
  EXPECT_EQ(faces.polygons, (std::vector<std::size_t>{3, 3}));
}

}  // namespace
}  // namespace mbx::dgn
