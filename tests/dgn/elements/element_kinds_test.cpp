// The remaining kinds read their records, write them back byte for byte and draw what the record says.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include "base/number_text.h"
#include "dgn/core/linkage.h"
#include "dgn/elements/bspline_curve.h"
#include "dgn/elements/bspline_surface.h"
#include "dgn/elements/cell_header.h"
#include "dgn/elements/cone_element.h"
#include "dgn/elements/dimension_element.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/matrix_elements.h"
#include "dgn/elements/mesh_header.h"
#include "dgn/elements/multiline.h"
#include "dgn/elements/opaque_conic.h"
#include "dgn/elements/point_string.h"
#include "dgn/elements/raster_element.h"
#include "dgn/elements/raster_element_reference.h"
#include "dgn/elements/store_elements.h"
#include "dgn/elements/surface_headers.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/tag_set_definition.h"
#include "kind_records.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

using namespace std::string_view_literals;

class ElementKinds : public LibraryTest {};

/// Reads `record` into a new element of `Kind` and gives the element; the record must be read whole.
template <class Kind>
Kind& ReadInto(DgnDocument& document, const std::vector<std::uint8_t>& record) {
  // Create hands back the companion, and Element() the element it belongs to. Callers get a
  // reference, so it must not be used after the document's companion is deleted at the end of a
  // test.
  auto& element = Kind::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  element.ReadHeader(cursor);
  return element;
}

// Counterpart of ReadInto: WriteHeader produces the record from its first byte, so the result can
// be compared directly with the bytes that were read.
template <class Kind>
std::vector<std::uint8_t> Written(Kind& element) {
  ByteWriter out;
  element.WriteHeader(out);
  return out.Release();
}

// Two vertices, (100, 200, 300) and (400, 500, 600), followed by four orientation values for each.
// With the 8 leading bytes the body takes 120 bytes in 3D and 104 in 2D.
ByteWriter PointStringBody(bool is3d) {
  ByteWriter body;
  body.U32(2);
  body.U32(0xA5A5);  // the point string word
  for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
    // The values 3 and 6 are the z coordinates. Their remainder by 3 is zero, so the 2D form
    // leaves them out and keeps (100, 200) and (400, 500).
    if (is3d || std::fmod(v, 3.0) != 0) body.F64(v * 100);
  }
  // The orientation block is as long in 2D as in 3D: 0.125 to 1.0, four doubles for vertex 0 and
  // then four for vertex 1.
  for (int i = 0; i < 8; ++i) body.F64(0.125 * (i + 1));
  return body;
}

// The counts near the front must agree with what follows: 3 nodes of 40 bytes, 2 profiles of 32
// and 1 break of 32 after 152 fixed bytes. That makes 368 bytes, or 476 with the 108 bytes that
// stand before the body. Change a count and its loop together.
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
  // Five words go to each symbology, numbered 0x100 to 0x10E, so a word that is dropped or swapped
  // shows up in the comparison.
  for (std::uint32_t s = 0; s < 15; ++s) body.U32(0x100 + s);  // three symbologies
  body.U32(22), body.U32(23), body.U32(24);
  body.F64(0), body.F64(0), body.F64(1);
  for (int i = 0; i < 2; ++i) {
    // The profile's offset from the path, -5 and then 5. Its six words start at 0x200 for the
    // first profile and at 0x20A for the second, so the two never share a value.
    body.F64(-5.0 + 10 * i);
    for (std::uint32_t w = 0; w < 6; ++w) body.U32(0x200 + 10 * i + w);
  }
  // Nodes at (0, 0, 0), (100, 50, 7) and (200, 200, 14). The second halfword is 1 for node 0 and 0
  // for the others, in step with the single break that ends the body.
  for (int i = 0; i < 3; ++i) {
    body.F64(i * 100.0), body.F64(i * i * 50.0), body.F64(7.0 * i);
    body.U32(30 + i);
    body.U16(0), body.U16(i == 0 ? 1 : 0);
    body.F64(0.5 * i);
  }
  // The one break: line mask 1, flags 0, then three doubles. The mask has a bit for each profile
  // line, as the cases of the caps and breaks test show.
  body.U32(1), body.U32(0), body.F64(20), body.F64(30), body.F64(40);
  return body;
}

// One body serves both the 2D and the 3D dimension, because the points are stored with three
// coordinates in either. Nearly every field has a value of its own, so that two exchanged fields
// cannot cancel out.
ByteWriter DimensionBody() {
  ByteWriter body;
  for (std::uint32_t w : {1u, 2u, 3u, 4u}) body.U32(w);
  body.F64(5.5);
  body.U32(6);
  for (std::uint8_t b : {7, 1, 9, 2, 11, 12}) body.U8(b);  // kind 1 and two points among them
  body.U16(13);
  for (std::uint32_t w : {14u, 15u, 16u}) body.U32(w);
  body.F64(17.5), body.F64(18.5);
  body.U32(19), body.U32(20), body.U32(21);
  for (std::uint16_t h : {22, 23, 24, 25}) body.U16(h);
  body.U32(26);
  for (int i = 0; i < 9; ++i) body.F64(27.5 + i);
  body.U32(36), body.U32(37);
  body.F64(1), body.F64(0), body.F64(0), body.F64(0);
  // Each point takes 48 bytes: three coordinates, two more doubles, two halfwords and a word. The
  // second halfword is 0 for point 0 and 2 for point 1, the value that makes a point relative to
  // point 0.
  for (int i = 0; i < 2; ++i) {
    body.F64(38.0 + i), body.F64(40.0 + i), body.F64(42.0 + i), body.F64(44.0 + i), body.F64(46.0 + i);
    body.U16(static_cast<std::uint16_t>(48 + i)), body.U16(static_cast<std::uint16_t>(2 * i));
    body.U32(static_cast<std::uint32_t>(50 + i));
  }
  // The points end before these five bytes. They must still be kept and written back, or the byte
  // comparison fails.
  for (std::uint8_t b : {0xD1, 0xD2, 0xD3, 0xD4, 0xD5}) body.U8(b);  // trailing bytes, odd in number
  return body;
}

/// A tag's data block and its string value "xyz": every field a value of its own.
ByteWriter TagBody() {
  // The string value comes last and its length field counts the closing NUL, hence 4 for "xyz". A
  // longer value needs a new length as well.
  ByteWriter body;
  for (int i = 0; i < 6; ++i) body.F64(0.5 + i);
  body.U16(3), body.U16(0x0003);  // kept word, tag flags
  body.U32(41);
  for (int i = 0; i < 6; ++i) body.F64(100.0 * (i + 1));  // origin, offset
  body.U16(7), body.U16(1);                               // tag id, string
  body.U16(42), body.U16(43);
  for (int i = 0; i < 3; ++i) body.F64(44.5 + i);
  body.F64(20000), body.F64(30000);
  body.F64(1), body.F64(0.25), body.F64(0.5), body.F64(0.75);
  body.U32(51), body.U32(52), body.U32(53);
  body.U32(3);  // font
  body.U16(6);  // justification
  body.U8(54), body.U8(55);
  body.U32(56);
  body.U16(4);  // value length
  body.U16(57);
  body.U32(58);
  // The sv suffix keeps the NUL inside the view. Made from a plain pointer, the view would stop at
  // three characters and no longer match the stored length of 4.
  body.Append("xyz\0"sv);
  return body;
}

/// A tag set's fixed words and a block of two definitions, with the block's own checksum.
ByteWriter TagSetBody() {
  // The block is built first because the fixed words ahead of it hold its checksum and its size,
  // which are known only once both definitions are complete.
  ByteWriter block;
  block.Append("pipe\0"sv), block.U16(1), block.Append("Size?\0"sv);
  // This definition closes with a 32-bit integer default, -12. The default's form changes from one
  // definition to the next, so a reader has to go by the definition's fields to find where the
  // next one begins.
  block.U16(3), block.U16(4), block.U16(9), block.U8(0), block.I32(-12);
  block.Append("kind\0"sv), block.U16(2), block.Append("\0"sv);
  // Here the default is a NUL-ended string of 3 bytes in place of the 4-byte integer. The first
  // definition takes 24 bytes and this one 18, so the block has 42.
  block.U16(1), block.U16(2), block.U16(0), block.U8(0), block.Append("ab\0"sv);
  ByteWriter body;
  body.U32(5), body.U32(61);
  body.Append(std::string_view("teSt"));
  // The checksum is taken over the finished bytes, so an edit to the definitions above needs no
  // new constant here.
  body.U32(62), body.U32(TagBlockChecksum(block.Bytes()));
  // Two sizes are stored, 48 and 42 for this block: the first counts 6 bytes more than the block
  // itself.
  body.U32(static_cast<std::uint32_t>(block.Size() + 6)), body.U32(static_cast<std::uint32_t>(block.Size()));
  body.Append(block.Bytes());
  return body;
}

/// `count` distinct little-endian values of `T`, starting at `first`.
template <class T>
ByteWriter Values(int count, double first) {
  // The sum is formed in double and then cast, so one helper serves integers and reals:
  // Values<std::int32_t>(6, -3) gives -3 to 2, and Values<double>(3, 0.25) gives 0.25, 1.25 and
  // 2.25. Keep first + count - 1 within the range of T.
  ByteWriter body;
  for (int i = 0; i < count; ++i) body.Write(static_cast<T>(first + i));
  return body;
}

// Joins the parts in list order with no padding between them, so the list reads like the record's
// layout. Elements of an initializer_list are const, which is why their bytes are appended and not
// moved.
ByteWriter Concat(std::initializer_list<ByteWriter> parts) {
  ByteWriter out;
  for (const ByteWriter& p : parts) out.Append(p.Bytes());
  return out;
}

// Two tables are needed because the kinds have different headers: graphic records carry properties
// and a range, control records are built from a type and a body alone. Each row names its element
// class itself, so the type number plays no part in choosing it.
TEST_F(ElementKinds, RecordsAreWrittenBackByteForByte) {
  struct Row {
    const char* kind;
    std::uint16_t type;
    std::uint16_t properties;
    ByteWriter body;
    // Erases the element class, so that rows for unrelated classes fit in one vector.
    std::function<std::vector<std::uint8_t>(DgnDocument&, const std::vector<std::uint8_t>&)> roundTrip;
  };
  // Takes the class as the type of an empty argument, since a generic lambda has no convenient
  // syntax for an explicit template argument. It returns a captureless function that reads, sizes
  // and writes one record of that class.
  auto through = [](auto tag) {
    using Kind = typename decltype(tag)::type;
    return [](DgnDocument& document, const std::vector<std::uint8_t>& record) {
      Kind& element = ReadInto<Kind>(document, record);
      element.CountComponents();  // sizes from the fields must be the stored ones
      return Written(element);
    };
  };
  std::vector<Row> rows;
  // The 2D rows and their 3D twins differ in property bit 0x0800, which is set for 3D. The body
  // has to be built for the same dimension as the properties and the class.
  rows.push_back(
      {"2d point string", 22, 0x1000, PointStringBody(false), through(std::type_identity<DgnPointString2d>{})});
  rows.push_back(
      {"3d point string", 22, 0x1800, PointStringBody(true), through(std::type_identity<DgnPointString3d>{})});
  rows.push_back({"2d dimension", 33, 0x1000, DimensionBody(), through(std::type_identity<DgnDimension2d>{})});
  rows.push_back({"3d dimension", 33, 0x1800, DimensionBody(), through(std::type_identity<DgnDimension3d>{})});
  rows.push_back({"cone", 23, 0x0800, Concat({Values<std::uint16_t>(4, 61), Values<double>(12, 71)}),
                  through(std::type_identity<DgnCone>{})});
  rows.push_back({"surface header", 18, 0x1800, Concat({Values<std::uint32_t>(2, 0), Values<std::uint16_t>(4, 81)}),
                  through(std::type_identity<DgnSurfaceHeader>{})});
  rows.push_back({"solid header", 19, 0x1800, Concat({Values<std::uint32_t>(2, 0), Values<std::uint16_t>(4, 91)}),
                  through(std::type_identity<DgnSolidHeader>{})});
  rows.push_back(
      {"mesh header", 105, 0x1800, Values<std::uint32_t>(2, 0), through(std::type_identity<DgnMeshHeader>{})});
  rows.push_back({"raster data", 88, 0x1000,
                  Concat({Values<std::uint32_t>(1, 0x10), Values<std::uint8_t>(2, 3), Values<std::uint16_t>(3, 5),
                          Values<std::uint8_t>(5, 1)}),
                  through(std::type_identity<DgnRasterData>{})});
  rows.push_back({"raster header", 87, 0x1000,
                  Concat({Values<std::uint32_t>(2, 0), Values<std::uint8_t>(2, 7), Values<std::uint16_t>(3, 9),
                          Values<double>(5, 12.5), Values<std::uint32_t>(1, 2), Values<std::uint32_t>(1, 77),
                          Values<double>(4, -8)}),
                  through(std::type_identity<DgnRasterHeader>{})});
  rows.push_back({"multiline", 36, 0x1800, MultilineBody(), through(std::type_identity<DgnMultiline>{})});
  rows.push_back({"conic", 13, 0x1800, Values<std::uint8_t>(9, 3), through(std::type_identity<DgnConic>{})});
  // The leading count is of poles, not of doubles: 3 poles of two coordinates make the six doubles
  // here, and 2 poles of three make the six in the 3D row.
  rows.push_back({"2d poles", 21, 0x1000,
                  Concat({Values<std::uint32_t>(1, 3), Values<std::uint32_t>(1, 0xA5A5), Values<double>(6, 1.5)}),
                  through(std::type_identity<DgnBSplinePoles2d>{})});
  rows.push_back({"3d poles", 21, 0x1800,
                  Concat({Values<std::uint32_t>(1, 2), Values<std::uint32_t>(1, 0xA5A6), Values<double>(6, 2.5)}),
                  through(std::type_identity<DgnBSplinePoles3d>{})});
  rows.push_back(
      {"curve header", 27, 0x1800,
       Concat({Values<std::uint32_t>(1, 3), Values<std::uint32_t>(1, 0x8000122), Values<std::uint32_t>(2, 5)}),
       through(std::type_identity<DgnBSplineCurve>{})});
  rows.push_back({"surface header", 24, 0x1800, Concat({Values<std::uint32_t>(1, 4), Values<std::uint32_t>(9, 0x101)}),
                  through(std::type_identity<DgnBSplineSurface>{})});
  rows.push_back({"2d attribute tag", 37, 0x1000, TagBody(), through(std::type_identity<DgnAttributeTag2d>{})});
  rows.push_back({"3d attribute tag", 37, 0x1800, TagBody(), through(std::type_identity<DgnAttributeTag3d>{})});
  struct ControlRow {
    const char* kind;
    std::uint16_t type;
    ByteWriter body;
    std::function<std::vector<std::uint8_t>(DgnDocument&, const std::vector<std::uint8_t>&)> roundTrip;
  };
  std::vector<ControlRow> controls;
  controls.push_back(
      {"matrix header", 101,
       Concat({Values<std::uint32_t>(1, 0), Values<std::uint16_t>(36, 101), Values<std::uint32_t>(5, 141)}),
       through(std::type_identity<DgnMatrixHeader>{})});
  controls.push_back(
      {"matrix integers", 102,
       Concat({Values<std::uint16_t>(36, 151), Values<std::uint32_t>(4, 191), Values<std::int32_t>(6, -3)}),
       through(std::type_identity<DgnMatrixIntData>{})});
  controls.push_back({"matrix doubles", 103,
                      Concat({Values<std::uint16_t>(36, 201), Values<std::uint32_t>(4, 241), Values<double>(3, 0.5)}),
                      through(std::type_identity<DgnMatrixDoubleData>{})});
  controls.push_back({"store component", 38,
                      Concat({Values<std::uint32_t>(1, 251), Values<std::uint32_t>(1, 0), Values<std::uint32_t>(5, 253),
                              Values<std::uint8_t>(7, 1)}),
                      through(std::type_identity<DgnStoreComponent>{})});
  // The ten bytes after the first two words are too few for the five words (20 bytes) of the row
  // above, so they have to come back as plain data.
  controls.push_back({"store component without its optional words", 38,
                      Concat({Values<std::uint32_t>(2, 5), Values<std::uint8_t>(10, 9)}),
                      through(std::type_identity<DgnStoreComponent>{})});
  controls.push_back({"store header", 39,
                      Concat({Values<std::uint32_t>(2, 0), Values<std::uint8_t>(4, 65), Values<std::uint32_t>(4, 261),
                              Values<std::uint8_t>(3, 20)}),
                      through(std::type_identity<DgnStoreHeader>{})});
  controls.push_back({"raster reference header", 90,
                      Concat({Values<std::uint32_t>(1, 0), Values<std::uint16_t>(2, 301), Values<std::uint32_t>(6, 311),
                              Values<double>(6, 0.25), Values<std::uint32_t>(2, 321)}),
                      through(std::type_identity<DgnRasterRefHeader>{})});
  controls.push_back({"knots", 26, Values<double>(3, 0.25), through(std::type_identity<DgnBSplineKnots>{})});
  controls.push_back({"weights", 28, Values<double>(4, 1.5), through(std::type_identity<DgnBSplineWeights>{})});
  controls.push_back({"surface boundary", 25,
                      Concat({Values<std::uint32_t>(1, 3), Values<std::uint32_t>(1, 2), Values<double>(4, 0.125)}),
                      through(std::type_identity<DgnBSplineBoundary>{})});
  // Type 39 is also the store header's type a few rows up. The two classes lay out their bodies
  // differently, so each needs a row of its own.
  controls.push_back({"tag set definition", 39, TagSetBody(), through(std::type_identity<DgnTagSetDefinition>{})});
  controls.push_back({"raster reference component", 91, Values<std::uint8_t>(9, 40),
                      through(std::type_identity<DgnRasterRefComponent>{})});
  for (ControlRow& row : controls) {
    SCOPED_TRACE(row.kind);
    DgnDocument& document = NewDocument();
    const auto record = ControlRecord(row.type, row.body.Bytes());
    // Compared over its whole length: unlike the graphic rows below, a control record has no range
    // that sizing would recompute.
    EXPECT_EQ(row.roundTrip(document, record), record);
    // The document goes with its companion. The reference is dead from here on, so this has to
    // stay the last use in the loop body.
    delete document.GetCompanion();
  }
  for (Row& row : rows) {
    SCOPED_TRACE(row.kind);
    DgnDocument& document = NewDocument();
    const auto record = GraphicRecord(row.type, row.properties, row.body.Bytes());
    // Not const, because bytes 60 to 107, the six 64-bit values of the range, are overwritten with
    // the ones that were read. The comparison therefore says nothing about the range.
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
  // Lengths count 16-bit words and leave out the record's first 4 bytes. A 2D vertex takes 16
  // bytes of coordinates and 32 of orientation, 24 words; two of them and the fixed 56 make 104
  // words, or 208 of the 212 bytes.
  EXPECT_EQ(twoD.GetWordsToAttributes(), 56u + 24 * 2);
  RecordingSink polyline;
  twoD.Draw(nullptr, polyline);  // properties 0: one polyline
  ASSERT_EQ(polyline.Count("polyline"), 1u);
  EXPECT_EQ(polyline.calls.back().points.size(), 2u);

  auto& threeD = ReadInto<DgnPointString3d>(document, GraphicRecord(22, 0x1800, PointStringBody(true).Bytes()));
  // A 3D vertex has 8 bytes more than a 2D one, 56 in all, and so 28 words.
  EXPECT_EQ(threeD.GetWordsToAttributes(), 56u + 28 * 2);
  RecordingSink points;
  threeD.Draw(nullptr, points);  // any property bit: one point per vertex
  ASSERT_EQ(points.Count("point"), 2u);
  // The last call belongs to the second vertex, which shows that the points come in stored order.
  EXPECT_EQ(points.calls.back().points[0], (Point3d{400, 500, 600}));

  // Vertices added without orientation values are written with zeros, four per vertex.
  threeD.MutableBody().points.push_back({1, 2, 3});
  threeD.CountComponents();
  // The fixed part is 116 bytes, 108 of header and 8 of body, so three vertices make 284. A
  // shorter result would mean that the added vertex was written without its orientation.
  EXPECT_EQ(Written(threeD).size(), 116u + 56 * 3);
  // Indexes count from 0, so with three vertices 3 is the first one past the end, and the answer
  // is null.
  EXPECT_EQ(threeD.TypedCompanion().GetOrientation(3), nullptr);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, PointStringCountPastItsRecordIsRefused) {
  DgnDocument& document = NewDocument();
  ByteWriter body = PointStringBody(false);
  auto record = GraphicRecord(22, 0, body.Bytes());
  // The count is the first word of the body, at byte 108, in little-endian order. 02 00 00 00
  // becomes FF FF FF 00, which is 16777215 vertices of 48 bytes, against the 96 bytes that follow
  // the two leading words.
  record[108] = 0xFF, record[109] = 0xFF, record[110] = 0xFF;  // count 16 million
  auto& element = DgnPointString2d::Create(document, 1, 0)->Element();
  ByteCursor cursor(record);
  // The count has to be checked against the bytes left in the record, and the failure has to
  // arrive as a FormatError, not as a failed allocation or a read past the end.
  EXPECT_THROW(element.ReadHeader(cursor), FormatError);
  delete document.GetCompanion();
}

/// A multiline of `nodes` with profile lines at -5 and 5 about the path, normal +z.
DgnMultiline& Multiline(DgnDocument& document, const std::vector<Point3d>& nodes, double capAngle) {
  DgnMultiline& m = DgnMultiline::Create(document, 1, 0)->Element();
  auto& body = m.MutableBody();
  // Both ends get the same angle: a quarter turn cuts the lines square to the path, while 0 shifts
  // each line along it by its own offset.
  body.data.startCapAngle = body.data.endCapAngle = capAngle;
  for (const Point3d& p : nodes) body.nodes.push_back({p});
  body.profiles.push_back({-5.0});
  body.profiles.push_back({5.0});
  return m;
}

// Compares in drawing order and with direction, so a segment drawn from its other end fails. A
// failed ASSERT leaves only this helper; the calling test carries on.
void ExpectLines(const RecordingSink& sink, const std::vector<Segment3d>& expected) {
  const auto lines = sink.Lines();
  // Has to stop here on a mismatch, since the loop indexes both vectors with one counter.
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
    // Flags for the start cap alone. The end cap keeps its default, so no case expects a line or
    // an arc at x = 100.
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
    // Cases without breaks still claim three, so each of them also checks that the drawing stops
    // at the end of the array and does not trust the node's count.
    body.nodes[0].breakCount = static_cast<std::uint16_t>(c.breaks.empty() ? 3 : c.breaks.size());
    RecordingSink sink;
    m.Draw(nullptr, sink);
    ExpectLines(sink, c.lines);
    // Arcs are counted apart because the segment list does not hold them: the arc cap case expects
    // just its two long lines there and one arc here.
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
  // Four bytes more than the 472 that the 236 words stand for, because the length leaves out the
  // first 4 bytes of the record.
  EXPECT_EQ(Written(m).size(), 476u);
  // The record keeps the number of profiles in one byte, where 256 would wrap to 0 and the
  // profiles written after it would be read as something else. Writing must throw instead.
  m.MutableBody().profiles.resize(256);
  ByteWriter out;
  EXPECT_THROW(m.WriteHeader(out), std::length_error);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, ConeOutlinesLieBesideItsAxis) {
  DgnDocument& document = NewDocument();
  DgnCone& cone = DgnCone::Create(document, 1, 0)->Element();
  // After two members left at their defaults come the first centre with radius 2 and the second
  // centre with radius 1. The axis runs along x, so the outlines go from y = -2 to -1 and from y =
  // 2 to 1.
  cone.MutableBody() = {{}, {}, {0, 0, 0}, 2, {10, 0, 0}, 1};
  RecordingSink sink;
  cone.Draw(nullptr, sink);
  EXPECT_EQ(sink.Count("ellipse"), 2u);
  ExpectLines(sink, {{{0, -2, 0}, {10, -1, 0}}, {{0, 2, 0}, {10, 1, 0}}});
  Matrix4 scale = MatrixSetIdentity();
  MatrixScale(scale, 2, 2, 2);
  ASSERT_TRUE(cone.Transform(scale));
  EXPECT_EQ(cone.GetBody().center2, (Point3d{20, 0, 0}));
  // The scale doubles the centre from 10 to 20, while the radius is expected to stay as stored.
  EXPECT_EQ(cone.GetBody().radius2, 1);
  delete document.GetCompanion();
}

// A cell draws with its own symbology, inside one fill bracket when a component is a hole and another has a fill (and
// the header none), gives its origin as key point 0, and takes its box from its components when they move.
TEST_F(ElementKinds, CellsDrawTheirFillAndFollowTheirComponents) {
  DgnDocument& document = NewDocument();
  DgnCellHeader2d& cell = DgnCellHeader2d::Create(document, 1, 0)->Element();
  cell.MutableBody().origin = {5, 6};
  cell.SetColor(4);
  auto square = [&](double at, bool hole, bool filled) {
    auto& shape = DgnShape2d::Create(document, 1, 0)->Element();
    shape.MutableBody().points = {{at, 0}, {at + 10, 0}, {at + 10, 10}, {at, 10}, {at, 0}};
    if (hole) shape.SetProperties(static_cast<std::uint16_t>(shape.GetProperties() | property_bit::kHole));
    if (filled) shape.MutableLinkages().Append(std::make_unique<DgnSolidFillLinkage>(3));
    // A shape made with Create is taken out of its place before it becomes a component of the
    // cell. Components made with plain new, as in the mesh test, are appended without this step.
    shape.Unlink();
    cell.AppendComponent(&shape);
    shape.CountComponents();
    // Comes after the fill linkage has been appended, so that the shape's fill settings reflect it
    // when the cell is drawn.
    shape.RefreshFillSettings();
  };
  square(0, false, true);
  square(20, true, false);
  // Gives the cell its box from its components: squares at x = 0..10 and 20..30 make {0, 0, 30,
  // 10}, in the order low x, low y, high x, high y.
  cell.CountComponents();
  RecordingSink sink;
  cell.Draw(nullptr, sink);
  ASSERT_FALSE(sink.calls.empty());
  EXPECT_EQ(sink.calls.front().op, "colour");
  EXPECT_EQ(sink.Count("fill"), 2u);  // the cell's bracket around the filled component's own
  EXPECT_EQ(sink.calls.back().op, "endfill");
  // Components follow their header in the element chain, so the first Next is the filled square
  // and the second the hole.
  auto* hole = ElementCast<DgnShape2d>(cell.Next()->Next());
  ASSERT_NE(hole, nullptr);
  // Clears the hole bit alone. The cast is needed because the bitwise operators promote the 16-bit
  // value to int.
  hole->SetProperties(static_cast<std::uint16_t>(hole->GetProperties() & ~property_bit::kHole));
  RecordingSink plain;
  cell.Draw(nullptr, plain);
  EXPECT_EQ(plain.Count("fill"), 1u);  // without a hole, only the component's own
  EXPECT_NE(plain.calls.back().op, "endfill");
  Point3d key;
  EXPECT_TRUE(cell.GetKeyPoint(0, 0, key));
  EXPECT_EQ(key, (Point3d{5, 6, 0}));
  EXPECT_FALSE(cell.GetKeyPoint(1, 0, key));
  EXPECT_EQ(cell.GetBody().range, (std::array<double, 4>{0, 0, 30, 10}));
  Matrix4 move = MatrixSetIdentity();
  MatrixTranslate(move, 100, 0, 0);
  ASSERT_TRUE(cell.Transform(move));
  EXPECT_EQ(cell.GetBody().origin, (Point2d{5, 6}));  // the header's own placement stays
  // The box is taken from the moved components again: 0..30 becomes 100..130 in x, although the
  // origin has not changed.
  cell.CountComponents();
  EXPECT_EQ(cell.GetBody().range, (std::array<double, 4>{100, 0, 130, 10}));
  delete document.GetCompanion();
}

TEST_F(ElementKinds, MeshDrawsFromItsMatrixComponentsAtAnyDepth) {
  DgnDocument& document = NewDocument();
  DgnMeshHeader& mesh = DgnMeshHeader::Create(document, 1, 0)->Element();
  // The matrices hang two levels below the mesh, under this header and not directly under the
  // mesh, so the search for them has to descend.
  auto* header = new DgnMatrixHeader();
  mesh.AppendComponent(header);
  auto* indices = new DgnMatrixIntData();
  // Indexes count vertices from 1, a negative one hides the edge that starts at its vertex, and 0
  // ends the face. Edges 1-2 and 2-3 are shown and 3-1 is not, which gives the two lines counted
  // below.
  indices->MutableBody().values = {1, 2, -3, 0};  // one triangle whose last edge is hidden
  header->AppendComponent(indices);
  auto* vertices = new DgnMatrixDoubleData();
  vertices->MutableBody().values = {0, 0, 0, 10, 0, 0, 0, 10, 0};
  header->AppendComponent(vertices);
  RecordingSink sink;
  mesh.Draw(nullptr, sink);
  EXPECT_EQ(sink.Count("object"), 1u);
  ASSERT_NE(mesh.GetMesh(), nullptr);
  RecordingSink edges;
  mesh.GetMesh()->Draw(edges, 1);
  EXPECT_EQ(edges.Lines().size(), 2u);
  Matrix4 identity = MatrixSetIdentity();
  EXPECT_FALSE(mesh.Transform(identity));  // its matrices do not move with it

  mesh.MutableBody().meshType = 6;  // a quad grid is never built
  DgnMeshHeader grid;
  grid.CopyOwnFields(mesh);
  RecordingSink none;
  grid.Draw(nullptr, none);
  EXPECT_TRUE(none.calls.empty());
  delete document.GetCompanion();
}

TEST_F(ElementKinds, RasterDecodesItsRunsAndMeasuresWithoutDecoding) {
  DgnDocument& document = NewDocument();
  DgnRasterHeader& raster = DgnRasterHeader::Create(document, 1, 0)->Element();
  auto& f = raster.MutableBody().fields;
  // The format is held from bit 3 upwards, so 2 << 3 selects format 2, the one decoded here. The 8
  // << 3 further down is the format that is not.
  f.rasterFlags = 2 << 3;
  // Four by two pixels of 10 units each make the size of 40 by 20 that the range sink receives,
  // placed at the origin (100, 200).
  f.xPixels = 4, f.yPixels = 2, f.pixelSize = 10, f.origin = {100, 200, 0};
  auto* run = new DgnRasterData();
  // The run starts at column 2 of row 0. Its first two pixels fill columns 2 and 3, and the other
  // two continue at columns 0 and 1 of row 1.
  run->MutableBody().xofst = 2;
  run->MutableBody().nx = 5;  // one more than it holds
  run->MutablePixels() = {1, 2, 3, 4};
  raster.AppendComponent(run);

  RecordingSink range;
  // A sink of this kind is given only the raster's place and size, so measuring does not need the
  // pixels.
  range.kind = SinkKind::Range;
  raster.Draw(nullptr, range);
  ASSERT_EQ(range.Count("raster"), 1u);
  EXPECT_EQ(range.calls.back().points[0], (Point3d{100, 200, 0}));
  EXPECT_EQ(range.calls.back().values, (std::vector<double>{40, 20}));

  const DibBitmap* image = raster.GetImage();
  ASSERT_NE(image, nullptr);
  // Pixels are stored blue, green, red. This puts red in the lowest byte, the order in which
  // DgnColorIndexToRgb gives its colours. PixelOffset is dereferenced unchecked, so x and y must
  // lie inside the image.
  auto pixel = [&](int x, int y) {
    const auto at = *image->PixelOffset(x, y);
    const auto bits = image->GetBits();
    return std::uint32_t{bits[at + 2]} | std::uint32_t{bits[at + 1]} << 8 | std::uint32_t{bits[at]} << 16;
  };
  // Stored pixel values are one above the colour index: the run's 1, 2, 3, 4 are drawn in colours
  // 0, 1, 2, 3.
  EXPECT_EQ(pixel(2, 0), DgnColorIndexToRgb(0));
  EXPECT_EQ(pixel(3, 0), DgnColorIndexToRgb(1));
  EXPECT_EQ(pixel(0, 1), DgnColorIndexToRgb(2));
  EXPECT_EQ(pixel(1, 1), DgnColorIndexToRgb(3));

  // Another format is never decoded, and a later change of format does not bring it back.
  DgnRasterHeader& other = DgnRasterHeader::Create(document, 1, 0)->Element();
  other.MutableBody().fields.rasterFlags = 8 << 3;
  RecordingSink none;
  other.Draw(nullptr, none);
  EXPECT_TRUE(none.calls.empty());
  other.MutableBody().fields.rasterFlags = 2 << 3;
  EXPECT_EQ(other.GetImage(), nullptr);

  // A header whose sizes ask for 65535 by 65535 pixels (12.9 GB of image) with a run of four: no image is made for
  // what no record holds.
  DgnRasterHeader& huge = DgnRasterHeader::Create(document, 1, 0)->Element();
  auto& h = huge.MutableBody().fields;
  h.rasterFlags = 2 << 3;
  h.xPixels = h.yPixels = 65535, h.pixelSize = 1;
  auto* few = new DgnRasterData();
  few->MutableBody().nx = 4;
  few->MutablePixels() = {1, 2, 3, 4};
  huge.AppendComponent(few);
  RecordingSink drawn;
  huge.Draw(nullptr, drawn);
  EXPECT_TRUE(drawn.calls.empty());
  EXPECT_EQ(huge.GetImage(), nullptr);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, RasterReferenceFindsComponentsByDataType) {
  DgnDocument& document = NewDocument();
  DgnRasterRefHeader& header = DgnRasterRefHeader::Create(document, 1, 0)->Element();
  EXPECT_EQ(header.GetBody().fields.refLong7, 0xFFF00000u);
  std::vector<const std::uint8_t*> data;
  // The first byte of a component's data is its type. There are two of type 7, so the lookup below
  // must return the first of them, data[1].
  for (std::uint8_t type : {8, 7, 7}) {
    auto* component = new DgnRasterRefComponent();
    component->MutableData() = {type, 0, 1, 2};
    header.AppendComponent(component);
    // Keeps the address of the data itself, so the checks below compare identity and not content.
    // It holds as long as the component's data is not resized.
    data.push_back(component->Data().data());
  }
  header.AppendComponent(new DgnRasterRefComponent());  // too short to have a type
  EXPECT_EQ(header.TypedCompanion().FindComponentDataType7(), data[1]);
  EXPECT_EQ(header.TypedCompanion().FindComponentDataType8(), data[0]);
  EXPECT_EQ(header.TypedCompanion().FindComponentDataType10(), nullptr);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, V7DimensionAssociationsAreAllKeptAndMissingTargetsLeaveTheOrigin) {
  ByteWriter e;
  e.U16(static_cast<std::uint16_t>(1 | (33 << 8)));  // level 1, type 33
  // V7 lengths also count 16-bit words after the first 4 bytes: (176 - 4) / 2 = 86.
  e.U16((176 - 4) / 2);
  e.Zeros(24);  // range
  e.U16(0);     // graphic group
  // Counted in words from byte 32: (176 - 32) / 2 = 72, so no attribute data follows the points.
  e.U16(72);    // attributes start at the element's end
  e.U16(0), e.U16(0);
  e.Zeros(11);  // 36-46
  e.U8(1);      // kind: linear
  e.U8(0);
  e.U8(2);  // two points
  e.Zeros(116 - 50);
  e.I32(0);  // element id
  for (std::int32_t v : {2147483647, 0, 0, 2147483647}) e.I32(v);
  // Each point takes 20 bytes, from byte 136 to 176. The two differ in their vertex number, so
  // they are two separate associations to the same target.
  for (std::uint16_t vertex : {1, 2}) {
    e.I32(555);  // a target the drawing does not hold
    e.U16(vertex), e.U16(1), e.U16(2);
    e.U8(0), e.U8(1);  // association kind 1 in byte 11
    e.I32(0);
    e.U16(0), e.U16(1);  // associative
  }
  // Guards the layout written by hand above: one field too many or too few would shift all that
  // follows it.
  ASSERT_EQ(e.Size(), 176u);
  DgnDocument& document = NewDocument();
  auto& dimension = DgnDimension2d::Create(document, 1, 0)->Element();
  ByteCursor cursor(e.Bytes());
  dimension.ReadV7Header(cursor);
  ASSERT_EQ(dimension.GetBody().points.size(), 2u);
  EXPECT_EQ(dimension.GetBody().points[1].point, (Point3d{0, 0, 0}));
  std::size_t dependencies = 0;
  std::uint16_t roots = 0;
  for (const DgnLinkage* l = dimension.GetLinkages().Next(nullptr); l != nullptr; l = dimension.GetLinkages().Next(l)) {
    // The comma joins both steps under the one condition, so the root count is read only from a
    // dependency linkage.
    if (const auto* dependency = l->As<DgnDependencyLinkage>()) ++dependencies, roots = dependency->GetHead().rootCount;
  }
  // Both associations have to share one linkage with two roots, not have one each.
  EXPECT_EQ(dependencies, 1u);
  EXPECT_EQ(roots, 2u);  // the second association did not replace the first
  delete document.GetCompanion();
}

// A multiline holds up to 255 breaks, so a node's break bytes are unsigned: read as signed, the breaks past 127 of a
// node would be lost.
TEST_F(ElementKinds, V7MultilineNodesReachBreaksPast127) {
  // Header, one profile of 8 bytes, two nodes of 16 and 201 breaks of 12 come to 2560 bytes. The
  // length and attribute words below are derived from this, so they follow when a count changes.
  constexpr std::uint16_t kSize = 108 + 8 + 2 * 16 + 201 * 12;
  ByteWriter e;
  e.U16(static_cast<std::uint16_t>(1 | (36 << 8)));  // level 1, type 36
  e.U16((kSize - 4) / 2);
  e.Zeros(24);              // range
  e.U16(0);                 // graphic group
  e.U16((kSize - 32) / 2);  // attributes start at the element's end
  e.U16(0), e.U16(0);
  e.Zeros(16);  // cap angles
  e.U16(0), e.U8(0);
  e.U8(1);    // one profile
  e.U16(2);   // two nodes
  e.U8(201);  // breaks
  e.U8(0), e.U16(0), e.U16(0);
  e.Zeros(108 - 64);   // symbologies, normal and id
  e.I32(0), e.U32(0);  // the profile
  // Both values would go wrong as signed bytes: 200 would read as -56 and 150 as -106. The first
  // node puts the large value in its first break, the second in its break count.
  for (const auto& [count, first] : {std::pair{1, 200}, std::pair{150, 0}}) {
    e.Zeros(12), e.U16(0);
    e.U8(static_cast<std::uint8_t>(count)), e.U8(static_cast<std::uint8_t>(first));
  }
  e.Zeros(std::size_t{201} * 12);
  ASSERT_EQ(e.Size(), kSize);
  DgnDocument& document = NewDocument();
  auto& multiline = DgnMultiline::Create(document, 1, 0)->Element();
  ByteCursor cursor(e.Bytes());
  multiline.ReadV7Header(cursor);
  const auto& nodes = multiline.GetBody().nodes;
  ASSERT_EQ(nodes.size(), 2u);
  // Break 200 is the last of the 201, so this node reaches exactly to the end of the array.
  EXPECT_EQ(nodes[0].firstBreak, 200);
  EXPECT_EQ(nodes[0].breakCount, 1);
  EXPECT_EQ(nodes[1].breakCount, 150);
  EXPECT_EQ(multiline.GetBody().breaks.size(), 201u);
}

// The sink records a text as "text " followed by its content. The whole string is compared, so a
// text that merely contains the wanted one is not counted.
std::size_t CountTexts(const RecordingSink& sink, const std::string& text) {
  std::size_t n = 0;
  for (const auto& c : sink.calls) n += c.op == "text " + text ? 1 : 0;
  return n;
}

/// A dimension of `kind` through its settings block and points, as a creator fills one.
template <class Kind>
Kind& Dimension(DgnDocument& document, int kind, const std::vector<DgnDimensionPoint>& points) {
  Kind& dimension = Kind::Create(document, 1, 0)->Element();
  auto& body = dimension.MutableBody();
  body.data.kind = static_cast<std::int8_t>(kind);
  body.data.rotation = {1, 0, 0, 1};  // 2D: the identity matrix; 3D: w 1 and z 1, normalised below
  if constexpr (std::is_same_v<Kind, DgnDimension3d>) body.data.rotation = {1, 0, 0, 0};
  body.data.witnessOffset = 10;
  body.data.witnessExtension = 20;
  body.data.terminatorWidth = 10;
  body.data.terminatorHeight = 5;
  body.data.textWidth = body.data.textHeight = 30;
  body.data.textColour = 3;
  body.points = points;
  // Brings the element's sizes up to date with the points just assigned, so callers get a
  // dimension that is ready to draw.
  dimension.CountComponents();
  return dimension;
}

TEST_F(ElementKinds, LinearDimensionGivesItsLinesAndText) {
  DgnDocument& document = NewDocument();
  // The 100 after the first point is the distance from the measured points to the dimension line,
  // which is why the line is expected at y = 100.
  auto& twoD = Dimension<DgnDimension2d>(document, 1, {{{0, 0, 0}, 100}, {{1000, 0, 0}}});
  auto& threeD = Dimension<DgnDimension3d>(document, 1, {{{0, 0, 0}, 100}, {{1000, 0, 0}}});
  const std::string value = FormatGeneral(1000 / twoD.GetUorPerMaster(), 6);
  for (DgnGraphicElement* e : {static_cast<DgnGraphicElement*>(&twoD), static_cast<DgnGraphicElement*>(&threeD)}) {
    RecordingSink sink;
    e->Draw(nullptr, sink);
    const auto lines = sink.Lines();
    ASSERT_EQ(lines.size(), 7u);  // the dimension line, two extension lines, two arrows of two lines
    // Looks for a segment anywhere in the list but in the given direction, so the test does not
    // depend on the order in which the parts are drawn.
    auto has = [&](Segment3d s) {
      return std::ranges::any_of(lines, [&](const Segment3d& l) {
        return Distance3d(l.start, s.start) < 1e-6 && Distance3d(l.end, s.end) < 1e-6;
      });
    };
    EXPECT_TRUE(has({{0, 100, 0}, {1000, 100, 0}}));
    // An arrow line runs from the tip 10 back along the dimension line (the terminator width) and
    // 2.5 to one side (half its height of 5). Either side is accepted.
    EXPECT_TRUE(has({{1000, 100, 0}, {990, 102.5, 0}}) || has({{1000, 100, 0}, {990, 97.5, 0}}));
    EXPECT_TRUE(has({{0, 100, 0}, {10, 102.5, 0}}) || has({{0, 100, 0}, {10, 97.5, 0}}));
    EXPECT_EQ(CountTexts(sink, value), 1u);
  }
  // One point gives nothing past the symbology.
  RecordingSink sink;
  Dimension<DgnDimension2d>(document, 1, {{{0, 0, 0}}}).Draw(nullptr, sink);
  // These three calls set the symbology; a line or a text would make it more.
  EXPECT_EQ(sink.calls.size(), 3u);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, AngularAndRadiusDimensionsGiveTheirArcsLinesAndText) {
  DgnDocument& document = NewDocument();
  // Point 0 is the centre, and the other two lie 100 from it on the x and y axes. The arc
  // therefore has radius 100, starts at 0 and sweeps a quarter turn.
  auto& angular = Dimension<DgnDimension2d>(document, 5, {{{0, 0, 0}}, {{100, 0, 0}}, {{0, 100, 0}}});
  RecordingSink arcSink;
  angular.Draw(nullptr, arcSink);
  ASSERT_EQ(arcSink.Count("arc"), 1u);
  for (const auto& c : arcSink.calls) {
    if (c.op != "arc") continue;
    EXPECT_EQ(c.points[0], (Point3d{0, 0, 0}));
    EXPECT_DOUBLE_EQ(c.values[0], 100);
    EXPECT_NEAR(c.values[2], 0, 1e-12);
    EXPECT_NEAR(c.values[3], 1.5707963267948966, 1e-9);
  }
  EXPECT_EQ(arcSink.Lines().size(), 6u);  // two arrows and two extension lines
  // The degree sign is expected as the single byte B0, not as a UTF-8 pair.
  EXPECT_EQ(CountTexts(arcSink, "90\xB0"), 1u);

  // The text gives the distance from point 0 to point 1, which is 50, while the leader runs on
  // from point 1 to point 2.
  auto& radius = Dimension<DgnDimension3d>(document, 11, {{{0, 0, 0}}, {{50, 0, 0}}, {{100, 0, 0}}});
  RecordingSink radiusSink;
  radius.Draw(nullptr, radiusSink);
  const auto lines = radiusSink.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].start, (Point3d{50, 0, 0}));
  EXPECT_EQ(lines[0].end, (Point3d{100, 0, 0}));
  EXPECT_EQ(CountTexts(radiusSink, "R " + FormatGeneral(50 / radius.GetUorPerMaster(), 6)), 1u);
  delete document.GetCompanion();
}

TEST_F(ElementKinds, DimensionPointsResolveAndTransformRelativeToPointZero) {
  DgnDocument& document = NewDocument();
  // The closing 2 makes the second point relative to point 0: (10, 20, 0) + (5, 0, 0) = (15, 20,
  // 0). GetPoint gives this sum, whereas GetPointAt gives the stored (5, 0, 0).
  auto& d = Dimension<DgnDimension3d>(document, 1, {{{10, 20, 0}}, {{5, 0, 0}, 0, 0, 0, 2}});
  EXPECT_EQ(d.GetPoint(1), (Point3d{15, 20, 0}));
  EXPECT_EQ(d.TypedCompanion().GetPointAt(1)->point, (Point3d{5, 0, 0}));
  Matrix4 shift = MatrixSetIdentity();
  MatrixTranslate(shift, 100, 0, 0);
  ASSERT_TRUE(d.Transform(shift));
  // 110 + 5 = 115. Had the relative point been shifted as well as point 0, the sum would be 215.
  EXPECT_EQ(d.GetPoint(1), (Point3d{115, 20, 0}));  // moved once, not twice

  std::vector<std::string> dump;
  d.MutableBody().data.kind = -3;
  d.Dump([&](const char* line) {
    // The callback allows for a null line, from which a std::string must not be built.
    if (line != nullptr) dump.emplace_back(line);
  });
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump[0], "3d Dimension (type -3)");
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
