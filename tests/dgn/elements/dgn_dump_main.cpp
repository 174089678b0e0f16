// Prints the lines, line strings and shapes of a drawing in master units, one element a line:
//   MODEL-NUMBER TYPE COMPONENT x,y[,z] x,y[,z] ...
// for the independent checks of real drawings. With --rewrite-tables DRAWING OUT it instead saves the drawing with
// every line-style table entry written anew from its fields.

#include <cmath>
#include <cstdio>
#include <string_view>

#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/session.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/factory_table.h"
#include "dgn/elements/line_style_entries.h"
#include "dgn/elements/linear_elements.h"
#include "dgn/elements/text_element.h"

namespace {

using namespace mbx::dgn;
using namespace mbx::dgn::elements;

template <class Point>
void Print(const DgnElement& e, const std::vector<Point>& points) {
  const DgnDocument& document = *e.GetDocument();
  std::printf("%u %u %d", e.GetModel(), e.GetType(), (e.GetFlags() & element_flag::kComplex) != 0 ? 1 : 0);
  for (const Point& p : points) {
    Point3d q;
    q.x = p.x;
    q.y = p.y;
    if constexpr (std::is_same_v<Point, Point3d>) q.z = p.z;
    document.ModelToMasterUnits3d(e.GetModel(), q);
    if constexpr (std::is_same_v<Point, Point3d>) {
      std::printf(" %.10g,%.10g,%.10g", q.x, q.y, q.z);
    } else {
      std::printf(" %.10g,%.10g", q.x, q.y);
    }
  }
  std::printf("\n");
}

// An arc as its two end points (a 2D arc's by its rotation; a 3D arc's only when it lies unrotated).
template <class Arc>
void PrintArcEnds(const DgnElement& e, const Arc& arc) {
  const auto& p = arc.Params();
  double rotation = 0;
  if constexpr (requires { p.rotation; }) rotation = p.rotation;
  auto at = [&](double t) {
    const double x = p.primary * std::cos(t);
    const double y = p.secondary * std::sin(t);
    return Point2d{p.centre.x + x * std::cos(rotation) - y * std::sin(rotation),
                   p.centre.y + x * std::sin(rotation) + y * std::cos(rotation)};
  };
  Print(e, std::vector{at(p.start), at(p.start + p.sweep)});
}

void PrintElement(const DgnElement& e) {
  // Texts print as "T TEXT" so that their blanks do not split them.
  if (const auto* t = ElementCast<DgnText2d>(&e)) return static_cast<void>(std::printf("T %s\n", t->Utf8().c_str()));
  if (const auto* t = ElementCast<DgnText3d>(&e)) return static_cast<void>(std::printf("T %s\n", t->Utf8().c_str()));
  if (const auto* a = ElementCast<DgnArc2d>(&e)) return PrintArcEnds(e, *a);
  if (const auto* l = ElementCast<DgnLine2d>(&e)) return Print(e, std::vector{l->GetBody().start, l->GetBody().end});
  if (const auto* l = ElementCast<DgnLine3d>(&e)) return Print(e, std::vector{l->GetBody().start, l->GetBody().end});
  if (const auto* s = ElementCast<DgnLineString2d>(&e)) return Print(e, s->GetBody().points);
  if (const auto* s = ElementCast<DgnLineString3d>(&e)) return Print(e, s->GetBody().points);
  if (const auto* s = ElementCast<DgnShape2d>(&e)) return Print(e, s->GetBody().points);
  if (const auto* s = ElementCast<DgnShape3d>(&e)) return Print(e, s->GetBody().points);
}

// Drops the read record of every line-style entry, so that saving writes them through their field lists.
int RewriteTables(DgnDocument& document, const char* out) {
  std::size_t entries = 0;
  const DgnElement* end = document.EndElement();
  for (DgnElement* e = document.Next(); e != nullptr && e != end; e = e->Next()) {
    if (auto* name = ElementCast<DgnLineStyleNameEntry>(e)) {
      name->MutableBody();
      ++entries;
    } else if (auto* definition = ElementCast<DgnLineStyleDefEntry>(e)) {
      definition->MutableBody();
      ++entries;
    }
  }
  if (!document.Save(out)) {
    std::fprintf(stderr, "%s: %s\n", out, document.LastError().c_str());
    return 1;
  }
  std::printf("%zu\n", entries);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool rewrite = argc == 4 && std::string_view(argv[1]) == "--rewrite-tables";
  if (argc != 2 && !rewrite) {
    std::fprintf(stderr, "usage: %s DRAWING | --rewrite-tables DRAWING OUT\n", argv[0]);
    return 2;
  }
  const char* input = rewrite ? argv[2] : argv[1];
  DgnLibraryInit(kDgnLibraryVersion, 0);
  int status = 0;
  {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    if (!document.Open(input)) {
      std::fprintf(stderr, "%s: %s\n", input, document.LastError().c_str());
      status = 1;
    } else if (rewrite) {
      status = RewriteTables(document, argv[3]);
    } else {
      auto walk = document.CreateComponentIterator(nullptr);
      walk->Filter().descend = true;
      while (DgnElement* e = walk->Next()) PrintElement(*e);
    }
    delete companion;
  }
  DgnLibraryTerm();
  return status;
}
