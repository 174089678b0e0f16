// Tags, tag sets, B-splines and conics as the readers meet them: records back to back in a V8 stream, elements in a
// V7 design file. Each is built as its own kind, and the complex headers own their components.

#include <functional>
#include <string_view>

#include "dgn/core/element_iterator.h"
#include "dgn/elements/bspline_curve.h"
#include "dgn/elements/bspline_surface.h"
#include "dgn/elements/opaque_conic.h"
#include "dgn/elements/tag_element.h"
#include "dgn/elements/tag_set_definition.h"
#include "kind_records.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

using namespace std::string_view_literals;

class NewKindsInFiles : public LibraryTest {};

template <class T>
std::vector<std::uint8_t> Bytes(std::initializer_list<T> values) {
  ByteWriter out;
  for (T v : values) out.Write(v);
  return out.Release();
}

/// A V7 element of `type` on `level`: the 18 header words (no range, no attributes), then `own`.
std::vector<std::uint8_t> V7Element(std::uint8_t type, std::uint8_t level, std::span<const std::uint8_t> own,
                                    bool complexComponent = false) {
  ByteWriter e;
  e.U8(static_cast<std::uint8_t>(level | (complexComponent ? 0x80 : 0)));
  e.U8(type);
  e.U16(static_cast<std::uint16_t>((32 + own.size() + own.size() % 2) / 2));
  e.Zeros(32);
  e.Append(own);
  if (own.size() % 2 != 0) e.U8(0);
  return e.Release();
}

std::vector<std::uint8_t> V7Words(std::initializer_list<std::uint16_t> words) { return Bytes<std::uint16_t>(words); }

/// A V7 32-bit value, high word first.
void V7Long(ByteWriter& out, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  out.U16(static_cast<std::uint16_t>(u >> 16));
  out.U16(static_cast<std::uint16_t>(u));
}

TEST_F(NewKindsInFiles, AV8StreamReadsEveryKind) {
  struct Record {
    std::vector<std::uint8_t> bytes;
    std::function<bool(DgnElement*)> is;
  };
  auto poles = [](std::uint16_t props, int dims) {
    ByteWriter b;
    b.U32(2), b.U32(0);
    for (int i = 0; i < 2 * dims; ++i) b.F64(i);
    return GraphicRecord(21, props, b.Bytes());
  };
  ByteWriter tag;
  tag.Zeros(216);
  const std::vector<Record> records = {
      {GraphicRecord(13, 0x1800, Bytes<std::uint32_t>({1, 2, 3})),
       [](DgnElement* e) { return ElementCast<DgnConic>(e); }},
      {poles(0x1000, 2), [](DgnElement* e) { return ElementCast<DgnBSplinePoles2d>(e); }},
      {poles(0x1800, 3), [](DgnElement* e) { return ElementCast<DgnBSplinePoles3d>(e); }},
      {ControlRecord(26, Bytes<double>({0.5})), [](DgnElement* e) { return ElementCast<DgnBSplineKnots>(e); }},
      {ControlRecord(28, Bytes<double>({1, 2})), [](DgnElement* e) { return ElementCast<DgnBSplineWeights>(e); }},
      {GraphicRecord(27, 0x1000, Bytes<std::uint32_t>({0, 2, 2, 1})),
       [](DgnElement* e) { return ElementCast<DgnBSplineCurve>(e); }},
      {GraphicRecord(24, 0x1800, Bytes<std::uint32_t>({0, 1, 2, 0, 4, 1, 2, 0, 4, 0})),
       [](DgnElement* e) { return ElementCast<DgnBSplineSurface>(e); }},
      {ControlRecord(25, Bytes<std::uint32_t>({1, 0})),
       [](DgnElement* e) { return ElementCast<DgnBSplineBoundary>(e); }},
      {GraphicRecord(37, 0x1000, tag.Bytes()), [](DgnElement* e) { return ElementCast<DgnAttributeTag2d>(e); }},
      {GraphicRecord(37, 0x1800, tag.Bytes()), [](DgnElement* e) { return ElementCast<DgnAttributeTag3d>(e); }},
      {ControlRecord(39, Bytes<std::uint32_t>({0, 0, 0x74536574, 0, 0, 0, 0})),
       [](DgnElement* e) { return ElementCast<DgnTagSetDefinition>(e); }},
  };
  ByteWriter stream;
  for (const Record& r : records) stream.Append(r.bytes);
  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.ReadRecords(stream.Bytes(), static_cast<std::uint32_t>(records.size()), 1, 0))
      << document.LastError();
  DgnElement* e = document.Next();
  for (std::size_t i = 0; i < records.size(); ++i, e = e->Next()) {
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(records[i].is(e)) << "record " << i << " type " << e->GetType();
    ByteWriter out;
    ASSERT_TRUE(e->WriteRecord(out));
    EXPECT_EQ(out.Bytes(), records[i].bytes) << "record " << i;
  }
  delete document.GetCompanion();
}

TEST_F(NewKindsInFiles, AV7FileReadsEveryKindAndItsComponents) {
  ByteWriter file;
  file.Append(V7Element(9, 8, std::vector<std::uint8_t>(4, 0)));  // a design file begins with its header
  // A closed linear curve: header, three poles, two interior knots.
  ByteWriter poles;
  poles.U16(3);
  for (int v : {0, 0, 1000, 0, 0, 1000}) V7Long(poles, v);
  ByteWriter knots;
  for (int v : {715827882, 1431655765}) V7Long(knots, v);
  const auto polesElement = V7Element(21, 1, poles.Bytes(), true);
  auto knotsElement = V7Element(26, 1, std::vector<std::uint8_t>(8, 0), true);
  std::copy(knots.Bytes().begin(), knots.Bytes().end(), knotsElement.begin() + 36);  // after words 14-17
  // The complex length counts the words after itself: the rest of the header and the components.
  ByteWriter fixedCurve;
  V7Long(fixedCurve, static_cast<std::int32_t>((6 + polesElement.size() + knotsElement.size()) / 2));
  fixedCurve.U16(0x0080), fixedCurve.U16(3), fixedCurve.U16(2);
  file.Append(V7Element(27, 1, fixedCurve.Bytes()));
  file.Append(polesElement);
  file.Append(knotsElement);
  // A boundary, a tag set and a tag that refers to it by id 1 (the set's entity id).
  file.Append(V7Element(25, 1, V7Words({4, 1, 0x4000, 0, 0x2000, 0})));
  ByteWriter set;
  set.Zeros(2), set.U32(3969), set.Zeros(2), set.U16(1), set.Zeros(2);
  set.Append("pipes\0"sv), set.U8(0);
  set.Append("size\0"sv), set.U16(1), set.Append("Size?\0"sv), set.U16(3);
  set.Zeros(5), V7Long(set, 42);
  auto setElement = V7Element(66, 24, set.Bytes());
  ByteWriter tagOwn;
  tagOwn.U32(77), tagOwn.U16(0), tagOwn.U16(0), tagOwn.I32(0);
  tagOwn.Zeros(20);  // origin and offset, and the word after them
  tagOwn.U32(500), tagOwn.U16(1), tagOwn.U16(3);
  tagOwn.Zeros(32), tagOwn.I32(1000), tagOwn.I32(1000);
  tagOwn.Zeros(28), tagOwn.U8(0), tagOwn.U8(2), tagOwn.Zeros(4), tagOwn.U16(4), tagOwn.Zeros(2), tagOwn.I32(-5);
  file.Append(V7Element(37, 1, tagOwn.Bytes()));
  file.Append(setElement);
  file.U16(0xFFFF);

  DgnDocument& document = DgnCreateDocument()->Document();
  ASSERT_TRUE(document.OpenV7Bytes(file.Bytes())) << document.LastError();
  std::vector<DgnElement*> top;
  auto walk = document.CreateComponentIterator(nullptr);  // the top level only
  while (DgnElement* e = walk->Next()) {
    if (e->GetType() != 9) top.push_back(e);
  }
  ASSERT_EQ(top.size(), 4u);
  auto* c = ElementCast<DgnBSplineCurve>(top[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetComponentCount(), 2u);
  ASSERT_NE(c->BuildNurb2(), nullptr);  // closed, period 1 from its two interior knots
  const auto knotsBuilt = c->BuildNurb2()->Knots();
  ASSERT_EQ(knotsBuilt.size(), 6u);  // four poles with the wrap-around one, order 2
  EXPECT_NEAR(knotsBuilt[0], -1 / 3.0, 1e-9);
  EXPECT_NEAR(knotsBuilt[5], 4 / 3.0, 1e-9);
  const auto stroke = c->BuildNurb2()->Stroke(12);
  EXPECT_NEAR(stroke.Points().front().x, stroke.Points().back().x, 1e-6);
  EXPECT_NEAR(stroke.Points().front().y, stroke.Points().back().y, 1e-6);
  auto* boundary = ElementCast<DgnBSplineBoundary>(top[1]);
  ASSERT_NE(boundary, nullptr);
  ASSERT_EQ(boundary->Points().size(), 1u);
  EXPECT_NEAR(boundary->Points()[0].x, 0.5, 1e-9);
  auto* tag = ElementCast<DgnAttributeTag2d>(top[2]);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetElementId(), 77u);
  EXPECT_EQ(tag->GetValueText(), "-5");
  auto* set2 = ElementCast<DgnTagSetDefinition>(top[3]);
  ASSERT_NE(set2, nullptr);
  EXPECT_EQ(set2->GetType(), 39);
  EXPECT_EQ(set2->GetSetName(), "pipes");
  ASSERT_NE(set2->FindTagDefinition(1), nullptr);
  delete document.GetCompanion();
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
