// B-spline curves and surfaces: the knots they are built with, what they draw, and the headers whose components do
// not match them.

#include <cmath>

#include "dgn/core/element_iterator.h"
#include "dgn/elements/bspline_curve.h"
#include "dgn/elements/bspline_surface.h"
#include "kind_records.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

class BSplines : public LibraryTest {};

// ASSERT_EQ needs a function returning void, and it leaves only this helper: after a size mismatch
// the calling test carries on, but the loop never indexes past the shorter list.
void ExpectKnots(std::span<const double> got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "knot " << i;
}

/// A curve header over 2D poles, with knots and weights when given.
DgnBSplineCurve& Curve(DgnDocument& document, std::uint32_t flags, std::vector<Point2d> poles,
                       std::optional<std::vector<double>> knots = std::nullopt,
                       std::optional<std::vector<double>> weights = std::nullopt) {
  auto& curve = DgnBSplineCurve::Create(document, 1, 0)->Element();
  // The low bits of the flags hold the order less two, so 2 asks for order 4 (a cubic) and 0 for
  // order 2 (straight pieces between poles).
  curve.SetCurveFlags(flags);
  auto* p = new DgnBSplinePoles2d();
  p->MutableBody().poles = std::move(poles);
  curve.AppendComponent(p);
  if (knots) {
    auto* k = new DgnBSplineKnots();
    k->MutableBody().values = *knots;
    curve.AppendComponent(k);
  }
  if (weights) {
    auto* w = new DgnBSplineWeights();
    w->MutableBody().values = *weights;
    curve.AppendComponent(w);
  }
  return curve;
}

// The points run counterclockwise from (radius, 0) and the first is not repeated at the end.
// Closing the curve is left to curve_flag::kClosed, so six poles stay six distinct poles.
std::vector<Point2d> Ring(int n, double radius) {
  std::vector<Point2d> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    ring.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return ring;
}

TEST_F(BSplines, CurveKnotsAreCompletedAsTheFlagsSay) {
  DgnDocument& document = NewDocument();
  const std::vector<Point2d> five = {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}};
  // Five poles of order 4 need 5 + 4 = 9 knots, of which 5 - 4 = 1 is interior. The stored 0.5 is
  // that one, and the build adds four zeros before it and four ones after it.
  auto& open = Curve(document, 2, five, std::vector<double>{0.5});  // order 4
  ASSERT_NE(open.BuildNurb2(), nullptr);
  ExpectKnots(open.BuildNurb2()->Knots(), {0, 0, 0, 0, 0.5, 1, 1, 1, 1});

  // With kFullKnots the component must already hold all nine knots, and they are used as they
  // stand: neither completed nor scaled to the range 0 to 1.
  const std::vector<double> full = {0, 0, 0, 0, 2, 4, 4, 4, 4};
  auto& stored = Curve(document, 2 | curve_flag::kFullKnots, five, full);
  ASSERT_NE(stored.BuildNurb2(), nullptr);
  ExpectKnots(stored.BuildNurb2()->Knots(), full);
  // Stored knots from 0 to 4 are stroked over the whole curve: it still ends at the last pole.
  const auto points = stored.BuildNurb2()->Stroke(8);
  EXPECT_NEAR(points.Points().back().x, 4, 1e-9);
  EXPECT_NEAR(points.Points().back().y, 0, 1e-9);

  // A closed uniform cubic of six poles: periodic knots from its five interior ones, the same at every build.
  auto& closed = Curve(document, 2 | curve_flag::kClosed, Ring(6, 10),
                       std::vector<double>{1 / 6., 2 / 6., 3 / 6., 4 / 6., 5 / 6.});
  // Thirteen knots serve six poles of degree 3: the five stored ones with 0 and 1 around them make
  // seven, and three more on each side repeat them one period away. For example 5/6 - 1 = -1/6
  // goes in front and 1/6 + 1 = 7/6 behind.
  const std::vector<double> periodic = {-1 / 2., -1 / 3., -1 / 6., 0,      1 / 6., 1 / 3., 1 / 2.,
                                        2 / 3.,  5 / 6.,  1,       7 / 6., 4 / 3., 3 / 2.};
  ExpectKnots(closed.BuildNurb2()->Knots(), periodic);
  ExpectKnots(closed.BuildNurb2()->Knots(), periodic);
  delete document.GetCompanion();
}

TEST_F(BSplines, ClosedNonUniformCurvesClose) {
  DgnDocument& document = NewDocument();
  for (int degree : {1, 2, 3}) {
    SCOPED_TRACE(degree);
    // The same five knots serve all three degrees, because a closed curve stores one interior knot
    // fewer than it has poles, whatever its order. The spacing is uneven, so knots wrapped round
    // with a wrong period would leave a gap between the ends.
    auto& curve = Curve(document, static_cast<std::uint32_t>(degree - 1) | curve_flag::kClosed, Ring(6, 10),
                        std::vector<double>{0.1, 0.3, 0.5, 0.6, 0.8});
    const CGNurb2* nurb = curve.BuildNurb2();
    ASSERT_NE(nurb, nullptr);
    const auto points = nurb->Stroke(64);
    const Point2d first = points.Points().front();
    const Point2d last = points.Points().back();
    EXPECT_NEAR(first.x, last.x, 1e-9);
    EXPECT_NEAR(first.y, last.y, 1e-9);
  }
  delete document.GetCompanion();
}

TEST_F(BSplines, CurvesDrawTheirStrokesOrNothing) {
  DgnDocument& document = NewDocument();
  const std::vector<Point2d> five = {{0, 0}, {1, 2}, {2, 0}, {3, 2}, {4, 0}};
  RecordingSink sink;
  // No knot component is given here, and the curve must still draw. Its 65 points bound 64 chords.
  Curve(document, 2, five).Draw(nullptr, sink);
  ASSERT_EQ(sink.Count("polyline"), 1u);
  EXPECT_EQ(sink.calls.back().points.size(), 65u);

  struct Case {
    const char* name;
    std::vector<Point2d> poles;
    std::optional<std::vector<double>> knots;
    std::optional<std::vector<double>> weights;
    std::uint32_t flags;
  };
  // Each case breaks one requirement: order 2 needs at least two poles, five poles of order 4 need
  // nine whole knots, a closed curve of five poles needs four interior knots, and weights must
  // match the poles in number.
  const Case cases[] = {
      {"one pole", {{1, 1}}, std::nullopt, std::nullopt, 0},
      {"too few whole knots", five, std::vector<double>{0, 0, 1}, std::nullopt, 2 | curve_flag::kFullKnots},
      {"too few closed knots", five, std::vector<double>{0.5}, std::nullopt, 2 | curve_flag::kClosed},
      {"fewer weights than poles", five, std::nullopt, std::vector<double>{1, 1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& curve = Curve(document, c.flags, c.poles, c.knots, c.weights);
    EXPECT_EQ(curve.BuildNurb2(), nullptr);
    RecordingSink none;
    curve.Draw(nullptr, none);
    // A curve sends its symbology even when it has nothing to stroke. An inconsistent surface
    // differs: InconsistentSurfacesDrawNothing expects no call at all.
    EXPECT_EQ(none.calls.size(), 3u);  // symbology only
  }
  delete document.GetCompanion();
}

TEST_F(BSplines, GatheringTakesCountsAndTheRationalBitFromTheComponents) {
  DgnDocument& document = NewDocument();
  auto& curve = Curve(document, 2, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, std::vector<double>{0.2, 0.4, 0.6},
                      std::vector<double>{1, 2, 2, 1});
  // A deliberately wrong count: gathering must replace it with the number of values in the knot
  // component, 3. The rational bit was not in the flags passed either, so it can only come from
  // the presence of weights.
  curve.MutableBody().knotCount = 7;
  curve.GatherComponents();
  EXPECT_EQ(curve.GetBody().knotCount, 3u);
  EXPECT_EQ(curve.GetBody().poleCount, 4u);
  EXPECT_NE(curve.GetCurveFlags() & curve_flag::kRational, 0u);
  EXPECT_TRUE(curve.BuildNurb2()->Rational());
  // A 3D header asks for 3D poles: the 2D ones give it nothing.
  curve.Set3d();
  EXPECT_EQ(curve.BuildNurb3(), nullptr);
  delete document.GetCompanion();
}

TEST_F(BSplines, V7HeadersTranslateTheirFlags) {
  // Builds a 36-byte V7 header followed by the given words. The level is in the low byte of the
  // first word and the type in its high byte; the second word counts the 16-bit words after the
  // first two, so the element is 4 + 2 * that count bytes long.
  auto v7 = [](std::uint8_t type, const std::vector<std::uint16_t>& words) {
    ByteWriter e;
    e.U16(static_cast<std::uint16_t>(1 | (type << 8)));
    e.U16(static_cast<std::uint16_t>((32 + 2 * words.size()) / 2));
    e.Zeros(32);
    for (std::uint16_t w : words) e.U16(w);
    return e.Release();
  };
  DgnDocument& document = NewDocument();
  auto& curve = DgnBSplineCurve::Create(document, 1, 0)->Element();
  const auto curveBytes = v7(27, {0, 0, 0x00D2, 5, 3});
  ByteCursor c1(curveBytes);
  curve.ReadV7Header(c1);
  // The flag word is translated, not copied. Its low digit, the order less two, stays 2, while the
  // other bits move to new places; 0x20 is a bit that a new curve has already, as
  // DumpsNameTheirParts shows.
  EXPECT_EQ(curve.GetCurveFlags(), 0x9A2u);
  EXPECT_EQ(curve.GetBody().poleCount, 5u);

  auto& surface = DgnBSplineSurface::Create(document, 1, 0)->Element();
  // The u direction comes first, with its flags in the third word, then the v direction with its
  // flags in the seventh. The rules of v and the surface word close the list, so a field read one
  // word off shows in the last two checks.
  const auto surfaceBytes = v7(24, {0, 0, 0x05D1, 6, 0, 2, 0x0142, 4, 0, 3, 9});
  ByteCursor c2(surfaceBytes);
  surface.ReadV7Header(c2);
  EXPECT_EQ(surface.Params().uFlags, 0xBA1u);
  EXPECT_EQ(surface.Params().vFlags, 0x62u);
  EXPECT_EQ(surface.Params().vRules, 3u);
  EXPECT_EQ(surface.Params().surfaceWord, 9u);

  // Knot values are fractions of 2^31 - 1, high word first.
  ByteWriter knots;
  knots.U16(static_cast<std::uint16_t>(1 | (26 << 8)));
  // The element is 36 header bytes and two 4-byte knots, less the first 4 bytes that the size word
  // leaves out: 40 bytes, or 20 words.
  knots.U16((36 + 8 - 4) / 2);
  knots.Zeros(32);
  knots.U16(0x4000), knots.U16(0), knots.U16(0x7FFF), knots.U16(0xFFFF);
  auto& k = DgnBSplineKnots::Create(document, 1, 0)->Element();
  ByteCursor c3(knots.Bytes());
  k.ReadV7Header(c3);
  ASSERT_EQ(k.Values().size(), 2u);
  // 0x40000000 divided by 2^31 would be exactly 0.5; divided by 2^31 - 1 it is about 2.3e-10 more.
  // The strict comparison tells the two divisors apart, which the tolerance on the next check
  // would not.
  EXPECT_GT(k.Values()[0], 0.5);
  EXPECT_NEAR(k.Values()[0], 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(k.Values()[1], 1.0);
  delete document.GetCompanion();
}

TEST_F(BSplines, OpenSurfaceKnotsAreCompleted) {
  struct Case {
    std::vector<double> stored;
    int degree;
    std::vector<double> want;
  };
  // With six poles there are 6 - degree - 1 interior knots. Degree 2 has three, so five stored
  // values include the ends 0 and 1, and each end is repeated twice more. Degree 1 has four, so
  // four stored values lack the ends. Four values at degree 2 fit neither form and come back
  // unchanged.
  const Case cases[] = {
      {{0, 0.25, 0.5, 0.75, 1}, 2, {0, 0, 0, 0.25, 0.5, 0.75, 1, 1, 1}},
      {{0.2, 0.4, 0.6, 0.8}, 1, {0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1}},
      {{0.1, 0.2, 0.3, 0.4}, 2, {0.1, 0.2, 0.3, 0.4}},
  };
  for (const Case& c : cases) ExpectKnots(CompleteOpenKnots(c.stored, c.degree, 6), c.want);
}

/// A surface of `rows` pole rows of `perRow` poles on the plane z = x + y, order 3 both ways.
DgnBSplineSurface& Surface(DgnDocument& document, std::uint32_t uPoles, std::uint32_t vPoles, std::size_t rows,
                           std::size_t perRow) {
  auto& surface = DgnBSplineSurface::Create(document, 1, 0)->Element();
  auto& p = surface.MutableParams();
  p.uFlags = p.vFlags = 1;
  p.uPoles = uPoles;
  p.vPoles = vPoles;
  // Each component is one row along u, and the rows follow each other along v. The announced
  // counts uPoles and vPoles are passed apart from the held ones, so that tests can make them
  // disagree.
  for (std::size_t j = 0; j < rows; ++j) {
    auto* row = new DgnBSplinePoles3d();
    for (std::size_t i = 0; i < perRow; ++i) {
      const double x = 10.0 * static_cast<double>(i), y = 10.0 * static_cast<double>(j);
      row->MutableBody().poles.push_back({x, y, x + y});
    }
    surface.AppendComponent(row);
  }
  return surface;
}

TEST_F(BSplines, SurfacesDrawTheirRuleLines) {
  DgnDocument& document = NewDocument();
  auto& surface = Surface(document, 3, 3, 3, 3);
  surface.MutableParams().uRules = 2;
  surface.MutableParams().vRules = 3;
  RecordingSink sink;
  surface.Draw(nullptr, sink);
  std::vector<std::size_t> lengths;
  for (const auto& c : sink.calls) {
    if (c.op != "polyline") continue;
    lengths.push_back(c.points.size());
    // Each surface point is a weighted mean of the poles, so it must lie on the plane that all the
    // poles share. This checks the evaluation without needing expected coordinates for each point.
    for (const Point3d& q : c.points) EXPECT_NEAR(q.z, q.x + q.y, 1e-9);  // on the plane of its poles
  }
  // Two u rules and three v rules give 2 + 1 lines followed by 3 + 1 lines. Each line takes eight
  // steps per rule of the other direction: 3 * 8 + 1 = 25 points for the first group and 2 * 8 + 1
  // = 17 for the second.
  EXPECT_EQ(lengths, (std::vector<std::size_t>{25, 25, 25, 17, 17, 17, 17}));

  // A rule count far past any drawing is capped.
  surface.MutableParams().uRules = 0xFFFFFFFF;
  RecordingSink capped;
  surface.Draw(nullptr, capped);
  EXPECT_EQ(capped.Count("polyline"), DgnBSplineSurface::kMaxRules + 1 + 4);  // 257 lines of v, 4 of u
  delete document.GetCompanion();
}

TEST_F(BSplines, FilledSurfacesAreQuadrilaterals) {
  DgnDocument& document = NewDocument();
  auto& surface = Surface(document, 3, 3, 3, 3);
  surface.MutableParams().uRules = 1;
  surface.MutableParams().vRules = 0;  // taken as 1
  RecordingSink sink;
  surface.DrawFilled(nullptr, sink);
  // One rule each way at eight steps per rule gives 8 * 8 = 64 facets. A v count of 0 used as it
  // stands would give none.
  EXPECT_EQ(sink.Count("polygon"), 64u);
  for (const auto& c : sink.calls) {
    if (c.op == "polygon") {
      EXPECT_EQ(c.points.front(), c.points.back());
    }
  }
  delete document.GetCompanion();
}

// The dump ends with a null line. A std::string must not be built from a null pointer, so the
// marker is kept as "<end>", which also lets the tests check that it comes last.
std::vector<std::string> DumpOf(const DgnElement& e) {
  std::vector<std::string> lines;
  e.Dump([&](const char* line) { lines.emplace_back(line != nullptr ? line : "<end>"); });
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(BSplines, DumpsNameTheirParts) {
  DgnDocument& document = NewDocument();
  auto& curve = DgnBSplineCurve::Create(document, 1, 0)->Element();
  const auto lines = DumpOf(curve);
  EXPECT_EQ(lines.front(), "B-Spline NURB curve");
  EXPECT_TRUE(Has(lines, "elements: 0, flags: 0x00000020"));
  EXPECT_TRUE(Has(lines, "nr. poles: 0, nr. knots: 0  order: 2"));
  EXPECT_TRUE(Has(lines, "store full knots = false"));
  EXPECT_EQ(lines.back(), "<end>");

  auto& poles = DgnBSplinePoles2d::Create(document, 1, 0)->Element();
  poles.MutableBody().poles = {{0, 0}, {10000, 0}};
  // Poles are numbered from 1 in a dump, but knots from 0, as the next check shows.
  EXPECT_TRUE(Has(DumpOf(poles), "pole: 1, at: 0,0"));
  auto& knots = DgnBSplineKnots::Create(document, 1, 0)->Element();
  knots.MutableBody().values = {0.25};
  EXPECT_TRUE(Has(DumpOf(knots), "index:0  knot:0.25"));
  auto& boundary = DgnBSplineBoundary::Create(document, 1, 0)->Element();
  boundary.MutableBody().number = 3;
  boundary.MutableBody().points.resize(5);
  EXPECT_EQ(DumpOf(boundary), (std::vector<std::string>{"BSpline Surface Boundary 3 - 5 points", "<end>"}));
  delete document.GetCompanion();
}

TEST_F(BSplines, InconsistentSurfacesDrawNothing) {
  struct Case {
    const char* name;
    std::uint32_t uPoles, vPoles;
    std::size_t rows, perRow;
  };
  // Announced and held counts must agree exactly, in both directions. Agreement alone is not
  // enough: the last case announces zero rows and holds zero, and must still build nothing.
  const Case cases[] = {
      {"more rows announced than held", 3, 4, 3, 3}, {"fewer rows announced than held", 3, 2, 3, 3},
      {"a row shorter than announced", 4, 3, 3, 3},  {"no poles per row", 0, 3, 3, 3},
      {"no rows announced nor held", 3, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DgnDocument& document = NewDocument();
    auto& surface = Surface(document, c.uPoles, c.vPoles, c.rows, c.perRow);
    EXPECT_EQ(surface.BuildNurbSurf(), nullptr);
    RecordingSink sink;
    surface.Draw(nullptr, sink);
    EXPECT_TRUE(sink.calls.empty());
    delete document.GetCompanion();
  }
  // A 2D pole element is no row of a surface, and a weight element before any row makes it inconsistent.
  DgnDocument& document = NewDocument();
  // Two good rows are held and three announced. The flat element would be a third row of the right
  // length, so its being 2D is the only thing that can stop the build.
  auto& surface = Surface(document, 3, 3, 2, 3);
  auto* flat = new DgnBSplinePoles2d();
  flat->MutableBody().poles = {{0, 0}, {1, 0}, {2, 0}};
  surface.AppendComponent(flat);
  EXPECT_EQ(surface.BuildNurbSurf(), nullptr);
  auto& early = DgnBSplineSurface::Create(document, 1, 0)->Element();
  early.MutableParams().uPoles = 1;
  early.AppendComponent(new DgnBSplineWeights());
  EXPECT_EQ(early.BuildNurbSurf(), nullptr);
  delete document.GetCompanion();
}

TEST_F(BSplines, RealSurfacesAllBuild) {
  const auto file = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7" / "dgnlib_samp4.dgn";
  MBX_REQUIRE_SHARED(file);
  DgnDocumentCompanion* companion = DgnCreateDocument();
  ASSERT_TRUE(companion->Document().Open(file));
  auto walk = companion->Document().CreateComponentIterator(nullptr);
  walk->Filter().descend = true;  // cells hold surfaces too
  std::size_t surfaces = 0, built = 0, rational = 0;
  while (DgnElement* e = walk->Next()) {
    auto* surface = ElementCast<DgnBSplineSurface>(e);
    if (surface == nullptr) continue;
    ++surfaces;
    built += surface->BuildNurbSurf() != nullptr ? 1 : 0;
    rational += (surface->Params().uFlags & surface_flag::kRational) != 0 ? 1 : 0;
  }
  delete companion;
  // The exact number matters: with no surfaces found, the comparison of built with found would
  // hold trivially. The check on rational surfaces likewise makes sure that weighted ones are
  // among those built.
  EXPECT_EQ(surfaces, 196u);
  EXPECT_EQ(built, surfaces);
  EXPECT_GT(rational, 0u);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
