/*
 * Turns a Geometry into well-known text and parses such text back. ToWkt picks the outer keyword
 * from the geometry type, the number of parts and the presence of curves, and appends the body
 * through one Writer, whose z and m flags fix how many numbers each point gets. FromWkt runs a
 * recursive-descent Reader over the text: Tagged reads the outer keyword and hands over to the
 * curve and polygon bodies, which share one cursor and one set of dimension flags.
 */
#include "host/geometry/wkt.h"

#include <algorithm>
#include <cctype>

#include "base/number_text.h"
#include "base/utf8.h"
#include "host/geometry/curve_pieces.h"
#include "host/geometry/operations.h"

namespace mbx::host::geometry {
namespace {

// ---- writing

struct Writer {
  bool z, m;
  double maxDeviation;
  std::string out;

  // The tag tells what a third number means: "1 2 7" with only M needs the " M" in front, since
  // Reader takes an untagged third number for Z. Only the outer keyword gets a tag; nested curves
  // and polygons rely on it.
  void Dimension() {
    if (z && m)
      out += " ZM";
    else if (z)
      out += " Z";
    else if (m)
      out += " M";
  }
  void Coordinates(const Point& p) {
    out += FormatShortest(p.x);
    out += ' ';
    out += FormatShortest(p.y);
    if (z) out += ' ' + FormatShortest(p.z);
    if (m) out += ' ' + FormatShortest(p.m);
  }
  void List(std::span<const Point> points) {
    out += '(';
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i) out += ", ";
      Coordinates(points[i]);
    }
    out += ')';
  }
  // A curve inside a collection: a plain list when it is straight, else tagged.
  void Curve(const Path& path, bool tagStraight) {
    // Several pieces become a compound in which only the circular ones carry a keyword, for
    // instance "COMPOUNDCURVE ((0 0, 2 0), CIRCULARSTRING (2 0, 3 1, 4 0))".
    const auto pieces = ToCurvePieces(path, maxDeviation);
    if (pieces.size() == 1 && !pieces[0].circular) {
      if (tagStraight) out += "LINESTRING ";
      List(pieces[0].points);
    } else if (pieces.size() == 1) {
      out += "CIRCULARSTRING ";
      List(pieces[0].points);
    } else {
      out += "COMPOUNDCURVE (";
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i) out += ", ";
        if (pieces[i].circular) out += "CIRCULARSTRING ";
        List(pieces[i].points);
      }
      out += ')';
    }
  }
  void Rings(const std::vector<const Path*>& rings, bool curved) {
    out += '(';
    for (std::size_t i = 0; i < rings.size(); ++i) {
      if (i) out += ", ";
      if (curved) {
        Curve(*rings[i], false);
      } else {
        List(rings[i]->Vertices());
      }
    }
    out += ')';
  }
};

bool AnyCurve(const std::vector<const Path*>& rings) {
  return std::ranges::any_of(rings, [](const Path* p) { return p->HasCurves(); });
}

// ---- reading

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Geometry Read() {
    Geometry g = Tagged();
    Skip();
    if (pos_ != text_.size()) Fail("unexpected text after the geometry");
    return g;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool z_ = false, m_ = false, dimensionKnown_ = false;

  [[noreturn]] void Fail(const std::string& what) const {
    throw GeometryError("Bad WKT at character " + std::to_string(pos_) + ": " + what);
  }
  void Skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  std::string Word() {
    Skip();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    return ToUpper(text_.substr(start, pos_ - start));
  }
  bool Peek(char c) {
    Skip();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  void Expect(char c) {
    if (!Peek(c)) Fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  bool PeekWord() {
    Skip();
    return pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]));
  }
  double Number() {
    Skip();
    const std::size_t start = pos_;
    // The token takes letters and signs as well as digits, so that "1e-9" is cut out whole;
    // ParseDouble decides whether it is a number. "1-2" is therefore one token and not two
    // numbers.
    while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                   text_[pos_] == '-' || text_[pos_] == '+'))
      ++pos_;
    const auto value = ParseDouble(text_.substr(start, pos_ - start));
    if (!value) {
      pos_ = start;
      Fail("expected a number");
    }
    return *value;
  }
  // The optional dimension tag after a keyword, and EMPTY.
  bool DimensionAndEmpty() {
    // A word that is neither a tag nor EMPTY belongs to the caller, so the cursor goes back in
    // front of it. After a tag the next word is likewise only tried: "Z EMPTY" is consumed whole,
    // while "Z (" leaves the cursor right behind the Z.
    const std::size_t save = pos_;
    std::string word = PeekWord() ? Word() : std::string();
    if (word == "Z" || word == "M" || word == "ZM") {
      SetDimension(word == "Z" || word == "ZM", word == "M" || word == "ZM");
      const std::size_t afterTag = pos_;
      word = PeekWord() ? Word() : std::string();
      if (word == "EMPTY") return true;
      pos_ = afterTag;
      return false;
    }
    if (word == "EMPTY") return true;
    pos_ = save;
    return false;
  }
  void SetDimension(bool z, bool m) {
    // Dimensions belong to the whole text, because the geometry has one pair of flags. A nested
    // tag may repeat the outer one or be left out, but "MULTICURVE Z (LINESTRING M (" fails here.
    if (dimensionKnown_ && (z != z_ || m != m_)) Fail("mixed dimensions");
    z_ = z, m_ = m, dimensionKnown_ = true;
  }
  Point Coordinate() {
    // Braces guarantee evaluation from left to right, so x is read before y; as arguments in
    // parentheses the two calls could run in either order.
    Point p{Number(), Number()};
    // Reading stops after three extras, one more than a point can have, which is enough for the
    // count check to fail: an untagged "1 2 3 4 5" ends in "expected 4 numbers per point".
    std::vector<double> extra;
    while (!Peek(',') && !Peek(')') && extra.size() < 3) extra.push_back(Number());
    // Without a tag the first point of the text decides: "1 2" is XY, "1 2 3" adds Z, and "1 2 3
    // 4" adds Z and M. Later points must match it, so "LINESTRING (0 0, 1 1 5)" is refused at its
    // second point.
    if (!dimensionKnown_) SetDimension(!extra.empty(), extra.size() >= 2);
    const std::size_t wanted = (z_ ? 1u : 0u) + (m_ ? 1u : 0u);
    if (extra.size() != wanted) Fail("expected " + std::to_string(2 + wanted) + " numbers per point");
    std::size_t k = 0;
    if (z_) p.z = extra[k++];
    if (m_) p.m = extra[k++];
    return p;
  }
  std::vector<Point> List() {
    Expect('(');
    std::vector<Point> points{Coordinate()};
    while (Peek(',')) {
      ++pos_;
      points.push_back(Coordinate());
    }
    Expect(')');
    return points;
  }
  template <class F>
  void Items(F item) {
    Expect('(');
    item();
    while (Peek(',')) {
      ++pos_;
      item();
    }
    Expect(')');
  }
  // A curve: "(...)" straight, or LINESTRING, CIRCULARSTRING, COMPOUNDCURVE.
  Path Curve() {
    if (!PeekWord()) return Path(List());
    const std::string word = Word();
    DimensionAndEmpty();
    return CurveBody(word);
  }
  // The body of a curve whose keyword `word` has been read.
  Path CurveBody(const std::string& word) {
    if (word == "LINESTRING") return Path(List());
    if (word == "CIRCULARSTRING") {
      const CurvePiece piece{true, List()};
      return FromCurvePieces(std::span(&piece, 1));
    }
    if (word == "COMPOUNDCURVE") {
      std::vector<CurvePiece> pieces;
      Items([&] {
        if (!PeekWord()) {
          pieces.push_back({false, List()});
          return;
        }
        const std::string inner = Word();
        DimensionAndEmpty();
        if (inner != "LINESTRING" && inner != "CIRCULARSTRING") Fail("a compound curve holds " + inner);
        pieces.push_back({inner == "CIRCULARSTRING", List()});
      });
      return FromCurvePieces(pieces);
    }
    Fail("expected a curve, found " + word);
  }
  // Rings are appended to what `rings` already holds. The rings of all members of a MULTIPOLYGON
  // thus end up in one list, with no mark where one polygon ends; ToWkt works out the grouping
  // again from the nesting.
  void PolygonBody(std::vector<Path>& rings, bool curved) {
    Items([&] { rings.push_back(curved ? Curve() : Path(List())); });
  }
  Geometry Tagged() {
    const std::string word = Word();
    if (word.empty()) Fail("expected a geometry keyword");
    const bool empty = DimensionAndEmpty();
    Geometry g;
    if (word == "POINT") {
      g = Geometry(GeometryType::Point);
      if (!empty) {
        Expect('(');
        g.MutablePoints().push_back(Coordinate());
        Expect(')');
      }
    } else if (word == "MULTIPOINT") {
      g = Geometry(GeometryType::Multipoint);
      if (!empty)
        Items([&] {
          if (Peek('(')) {
            ++pos_;
            g.MutablePoints().push_back(Coordinate());
            Expect(')');
          } else {
            g.MutablePoints().push_back(Coordinate());
          }
        });
    } else if (word == "LINESTRING" || word == "CIRCULARSTRING" || word == "COMPOUNDCURVE") {
      g = Geometry(GeometryType::Polyline);
      if (!empty) g.MutableParts().push_back(CurveBody(word));
    } else if (word == "MULTILINESTRING" || word == "MULTICURVE") {
      g = Geometry(GeometryType::Polyline);
      if (!empty) Items([&] { g.MutableParts().push_back(word == "MULTICURVE" ? Curve() : Path(List())); });
    } else if (word == "POLYGON" || word == "CURVEPOLYGON") {
      g = Geometry(GeometryType::Polygon);
      if (!empty) PolygonBody(g.MutableParts(), word == "CURVEPOLYGON");
    } else if (word == "MULTIPOLYGON" || word == "MULTISURFACE") {
      g = Geometry(GeometryType::Polygon);
      if (!empty)
        Items([&] {
          // A member without a keyword is a plain polygon, which is how ToWkt writes the straight
          // ones. In a MULTIPOLYGON no keyword is looked for, so one there fails at the '(' that
          // PolygonBody expects.
          if (word == "MULTISURFACE" && PeekWord()) {
            const std::string inner = Word();
            DimensionAndEmpty();
            if (inner != "POLYGON" && inner != "CURVEPOLYGON") Fail("a surface collection holds " + inner);
            PolygonBody(g.MutableParts(), inner == "CURVEPOLYGON");
          } else {
            PolygonBody(g.MutableParts(), false);
          }
        });
    } else {
      Fail("unknown geometry keyword " + word);
    }
    // The flags are set last because an untagged text settles them only when its first point is
    // read.
    g.SetHasZ(z_);
    g.SetHasM(m_);
    return g;
  }
};

}  // namespace

std::string ToWkt(const Geometry& g, double maxDeviation) {
  Writer w{g.HasZ(), g.HasM(), maxDeviation, {}};
  // Writes the keyword with its tag and answers whether a body has to follow. An empty geometry is
  // finished here, as in "POINT Z EMPTY", so a body may be appended only on true.
  auto keyword = [&](const char* name) {
    w.out += name;
    w.Dimension();
    if (g.IsEmpty()) {
      w.out += " EMPTY";
      return false;
    }
    w.out += ' ';
    return true;
  };
  switch (g.Type()) {
    case GeometryType::Null:
      return "GEOMETRYCOLLECTION EMPTY";
    case GeometryType::Point:
      if (keyword("POINT")) w.List(g.Points());
      break;
    case GeometryType::Multipoint:
      if (keyword("MULTIPOINT")) {
        w.out += '(';
        for (std::size_t i = 0; i < g.Points().size(); ++i) {
          if (i) w.out += ", ";
          w.List(g.Points().subspan(i, 1));
        }
        w.out += ')';
      }
      break;
    case GeometryType::Polyline: {
      const auto parts = g.Parts();
      if (parts.empty()) {
        keyword("LINESTRING");
        break;
      }
      if (parts.size() == 1) {
        // Writer::Curve cannot serve a single part: here the keyword is the outer one and has to
        // take the dimension tag, as in "COMPOUNDCURVE Z (", which Curve leaves out.
        const auto pieces = ToCurvePieces(parts[0], maxDeviation);
        if (pieces.size() == 1 && !pieces[0].circular) {
          if (keyword("LINESTRING")) w.List(pieces[0].points);
        } else if (pieces.size() == 1) {
          if (keyword("CIRCULARSTRING")) w.List(pieces[0].points);
        } else if (keyword("COMPOUNDCURVE")) {
          w.out += '(';
          for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i) w.out += ", ";
            if (pieces[i].circular) w.out += "CIRCULARSTRING ";
            w.List(pieces[i].points);
          }
          w.out += ')';
        }
        break;
      }
      const bool curved = g.HasCurves();
      if (keyword(curved ? "MULTICURVE" : "MULTILINESTRING")) {
        w.out += '(';
        for (std::size_t i = 0; i < parts.size(); ++i) {
          if (i) w.out += ", ";
          w.Curve(parts[i], false);
        }
        w.out += ')';
      }
      break;
    }
    case GeometryType::Polygon: {
      const auto groups = GroupRingsByNesting(g.Parts());
      std::vector<std::vector<const Path*>> polygons;
      for (const auto& group : groups) {
        polygons.emplace_back();
        for (std::size_t index : group) polygons.back().push_back(&g.Parts()[index]);
      }
      const bool curved = g.HasCurves();
      if (polygons.size() <= 1) {
        if (keyword(curved ? "CURVEPOLYGON" : "POLYGON")) w.Rings(polygons.front(), curved);
        break;
      }
      if (keyword(curved ? "MULTISURFACE" : "MULTIPOLYGON")) {
        w.out += '(';
        for (std::size_t i = 0; i < polygons.size(); ++i) {
          if (i) w.out += ", ";
          // The outer keyword depends on the whole geometry, but each member is tagged by its own
          // rings: a square beside a disc gives "MULTISURFACE (((...)), CURVEPOLYGON
          // (CIRCULARSTRING (...)))".
          const bool ringsCurved = AnyCurve(polygons[i]);
          if (ringsCurved) w.out += "CURVEPOLYGON ";
          w.Rings(polygons[i], ringsCurved);
        }
        w.out += ')';
      }
      break;
    }
  }
  // A member of a local object is not moved implicitly on return, so without std::move the text
  // would be copied.
  return std::move(w.out);
}

Geometry FromWkt(std::string_view text) { return Reader(text).Read(); }

}  // namespace mbx::host::geometry
