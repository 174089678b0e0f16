// The remaining kinds read their records, write them back byte for byte and draw what the record says.

#include <cmath>
#include <functional>

#include "dgn/elements/multiline.h"
#include "dgn/elements/point_string.h"
#include "kind_records.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

class ElementKinds : public LibraryTest {
 protected:
  DgnDocument& NewDocument() { return DgnCreateDocument()->Document(); }
};

/// Reads `record` into a new element of `Kind` and gives the element; the record must be read whole.
template <class Kind>
Kind& ReadInto(DgnDocument& document, const std::vector<std::uint8_t>& record) {
  auto& element = Kind::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  element.ReadHeader(cursor);
  return element;
}

template <class Kind>
std::vector<std::uint8_t> Written(Kind& element) {
  ByteWriter out;
  element.WriteHeader(out);
  return out.Release();
}

ByteWriter PointStringBody(bool is3d) {
  ByteWriter body;
  body.U32(2);
  body.U32(0xA5A5);  // the point string word
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    if (is3d || std::fmod(v, 3.0) != 0) body.F64(v * 100);
  }
  for (int i = 0; i < 8; ++i) body.F64(0.125 * (i + 1));
  return body;
}

ByteWriter MultilineBody() {
  ByteWriter body;
  body.F64(1.5);  // start cap angle
  body.F64(2.5);  // end cap angle
  body.U32(11);
  body.U16(3);  // nodes
  body.U8(12);
  body.U8(2);  // profiles
  body.U8(13);
  body.U8(1);   // breaks
  body.U16(1);  // closed
  for (std::uint8_t b : {14, 15, 16, 17}) body.U8(b);
  body.F64(18.5);
  body.U32(19), body.U32(20);
  body.F64(21.5);
  for (std::uint32_t s = 0; s < 15; ++s) body.U32(0x100 + s);  // three symbologies
  body.U32(22), body.U32(23), body.U32(24);
  body.F64(0), body.F64(0), body.F64(1);
  for (int i = 0; i < 2; ++i) {
    body.F64(-5.0 + 10 * i);
    for (std::uint32_t w = 0; w < 6; ++w) body.U32(0x200 + 10 * i + w);
  }
  for (int i = 0; i < 3; ++i) {
    body.F64(i * 100.0), body.F64(i * i * 50.0), body.F64(7.0 * i);
    body.U32(30 + i);
    body.U16(0), body.U16(i == 0 ? 1 : 0);
    body.F64(0.5 * i);
  }
  body.U32(1), body.U32(0), body.F64(20), body.F64(30), body.F64(40);
  return body;
}

TEST_F(ElementKinds, RecordsAreWrittenBackByteForByte) {
  struct Row {
    const char* kind;
    std::uint16_t type;
    std::uint16_t properties;
    ByteWriter body;
    std::function<std::vector<std::uint8_t>(DgnDocument&, const std::vector<std::uint8_t>&)> roundTrip;
  };
  auto through = [](auto tag) {
    using Kind = typename decltype(tag)::type;
    return [](DgnDocument& document, const std::vector<std::uint8_t>& record) {
      Kind& element = ReadInto<Kind>(document, record);
      element.CountComponents();  // sizes from the fields must be the stored ones
      return Written(element);
    };
  };
  std::vector<Row> rows;
  rows.push_back(
      {"2d point string", 22, 0x1000, PointStringBody(false), through(std::type_identity<DgnPointString2d>{})});
  rows.push_back(
      {"3d point string", 22, 0x1800, PointStringBody(true), through(std::type_identity<DgnPointString3d>{})});
  rows.push_back({"multiline", 36, 0x1800, MultilineBody(), through(std::type_identity<DgnMultiline>{})});
  for (Row& row : rows) {
    SCOPED_TRACE(row.kind);
    DgnDocument& document = NewDocument();
    const auto record = GraphicRecord(row.type, row.properties, row.body.Bytes());
    auto written = row.roundTrip(document, record);
    // The range is recomputed by the sizing; everything else is as read.
    for (std::size_t i = 60; i < 108; ++i) written[i] = record[i];
    EXPECT_EQ(written, record);
    delete document.GetCompanion();
  }
}

TEST_F(ElementKinds, PointStringRecordLengthAndDrawing) {
  DgnDocument& document = NewDocument();
  auto& twoD = ReadInto<DgnPointString2d>(document, GraphicRecord(22, 0, PointStringBody(false).Bytes()));
  EXPECT_EQ(twoD.GetWordsToAttributes(), 56u + 24 * 2);
  RecordingSink polyline;
  twoD.Draw(nullptr, polyline);  // properties 0: one polyline
  ASSERT_EQ(polyline.Count("polyline"), 1u);
  EXPECT_EQ(polyline.calls.back().points.size(), 2u);

  auto& threeD = ReadInto<DgnPointString3d>(document, GraphicRecord(22, 0x1800, PointStringBody(true).Bytes()));
  EXPECT_EQ(threeD.GetWordsToAttributes(), 56u + 28 * 2);
  RecordingSink points;
  threeD.Draw(nullptr, points);  // any property bit: one point per vertex
  ASSERT_EQ(points.Count("point"), 2u);
  EXPECT_EQ(points.calls.back().points[0], (Point3d{400, 500, 600}));

  // Vertices added without orientation values are written with zeros, four per vertex.
  threeD.MutableBody().points.push_back({1, 2, 3});
  threeD.CountComponents();
  EXPECT_EQ(Written(threeD).size(), 116u + 56 * 3);
  EXPECT_EQ(threeD.TypedCompanion().GetOrientation(3), nullptr);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, PointStringCountPastItsRecordIsRefused) {
  DgnDocument& document = NewDocument();
  ByteWriter body = PointStringBody(false);
  auto record = GraphicRecord(22, 0, body.Bytes());
  record[108] = 0xFF, record[109] = 0xFF, record[110] = 0xFF;  // count 16 million
  auto& element = DgnPointString2d::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  EXPECT_THROW(element.ReadHeader(cursor), FormatError);
  delete document.GetCompanion();
}

/// A multiline of `nodes` with profile lines at -5 and 5 about the path, normal +z.
DgnMultiline& Multiline(DgnDocument& document, std::vector<Point3d> nodes, double capAngle) {
  DgnMultiline& m = DgnMultiline::Create(document, 1, 0)->Element();
  auto& body = m.MutableBody();
  body.data.startCapAngle = body.data.endCapAngle = capAngle;
  for (const Point3d& p : nodes) body.nodes.push_back({p});
  body.profiles.push_back({-5.0});
  body.profiles.push_back({5.0});
  return m;
}

void ExpectLines(const RecordingSink& sink, const std::vector<Segment3d>& expected) {
  const auto lines = sink.Lines();
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    for (auto [got, want] : {std::pair{lines[i].start, expected[i].start}, std::pair{lines[i].end, expected[i].end}}) {
      EXPECT_NEAR(got.x, want.x, 1e-6);
      EXPECT_NEAR(got.y, want.y, 1e-6);
      EXPECT_NEAR(got.z, want.z, 1e-6);
    }
  }
}

TEST_F(ElementKinds, MultilineRightAngleMeetsAtItsMitres) {
  DgnDocument& document = NewDocument();
  DgnMultiline& m = Multiline(document, {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, kQuarterTurn);
  m.MutableBody().data.joint.flags = multiline_flag::kLine;
  RecordingSink sink;
  m.Draw(nullptr, sink);
  ExpectLines(sink, {{{0, -5, 0}, {105, -5, 0}},
                     {{105, -5, 0}, {105, 100, 0}},
                     {{0, 5, 0}, {95, 5, 0}},
                     {{95, 5, 0}, {95, 100, 0}},
                     {{105, -5, 0}, {95, 5, 0}}});  // the joint, outer mitre to inner
  delete document.GetCompanion();
}

TEST_F(ElementKinds, MultilineCapsAndBreaks) {
  struct Case {
    const char* name;
    double capAngle;
    std::uint32_t startCap;
    std::vector<DgnMultilineBreak> breaks;
    std::vector<Segment3d> lines;
    std::size_t arcs;
  };
  const Case cases[] = {
      {"square line cap",
       kQuarterTurn,
       multiline_flag::kLine,
       {},
       {{{0, -5, 0}, {100, -5, 0}}, {{0, 5, 0}, {100, 5, 0}}, {{0, -5, 0}, {0, 5, 0}}},
       0},
      {"cap angle 0 moves each start by its offset",
       0,
       multiline_flag::kLine,
       {},
       {{{-5, -5, 0}, {95, -5, 0}}, {{5, 5, 0}, {105, 5, 0}}, {{-5, -5, 0}, {5, 5, 0}}},
       0},
      {"arc cap", kQuarterTurn, multiline_flag::kArc, {}, {{{0, -5, 0}, {100, -5, 0}}, {{0, 5, 0}, {100, 5, 0}}}, 1},
      {"gap on line 0 only",
       kQuarterTurn,
       0,
       {{1, 0, 20, 30}},
       {{{0, -5, 0}, {20, -5, 0}}, {{50, -5, 0}, {100, -5, 0}}, {{0, 5, 0}, {100, 5, 0}}},
       0},
      {"gap to the end leaves no last line",
       kQuarterTurn,
       0,
       {{1, multiline_flag::kGapToEnd, 20, 30}},
       {{{0, -5, 0}, {20, -5, 0}}, {{0, 5, 0}, {100, 5, 0}}},
       0},
      {"gap from the start",
       kQuarterTurn,
       0,
       {{2, multiline_flag::kGapFromStart, 0, 30}},
       {{{0, -5, 0}, {100, -5, 0}}, {{30, 5, 0}, {100, 5, 0}}},
       0},
      {"breaks past the array are ignored",
       kQuarterTurn,
       0,
       {},
       {{{0, -5, 0}, {100, -5, 0}}, {{0, 5, 0}, {100, 5, 0}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DgnDocument& document = NewDocument();
    DgnMultiline& m = Multiline(document, {{0, 0, 0}, {100, 0, 0}}, c.capAngle);
    auto& body = m.MutableBody();
    body.data.startCap.flags = c.startCap;
    body.breaks = c.breaks;
    body.nodes[0].breakCount = static_cast<std::uint16_t>(c.breaks.empty() ? 3 : c.breaks.size());
    RecordingSink sink;
    m.Draw(nullptr, sink);
    ExpectLines(sink, c.lines);
    EXPECT_EQ(sink.Count("arc"), c.arcs);
    delete document.GetCompanion();
  }
}

TEST_F(ElementKinds, MultilineSizesFollowItsArraysAndWrappingCountsFailTheSave) {
  DgnDocument& document = NewDocument();
  DgnMultiline& m = Multiline(document, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0);
  m.MutableBody().breaks.push_back({});
  m.CountComponents();
  EXPECT_EQ(m.GetWordsToAttributes(), 236u);  // 256 + 64 + 120 + 32 bytes
  EXPECT_EQ(Written(m).size(), 476u);
  m.MutableBody().profiles.resize(256);
  ByteWriter out;
  EXPECT_THROW(m.WriteHeader(out), std::length_error);
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
