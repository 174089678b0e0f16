// Prints the lines, line strings and shapes of a drawing in master units, one element a line:
//   MODEL-NUMBER TYPE COMPONENT x,y[,z] x,y[,z] ...
// for the independent checks of real drawings.

#include <cmath>
#include <cstdio>

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/session.h"
#include "dgn/elements/conic_elements.h"
#include "dgn/elements/factory_table.h"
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
  if (auto* t = ElementCast<DgnText2d>(&e)) return static_cast<void>(std::printf("T %s\n", t->Utf8().c_str()));
  if (auto* t = ElementCast<DgnText3d>(&e)) return static_cast<void>(std::printf("T %s\n", t->Utf8().c_str()));
  if (auto* a = ElementCast<DgnArc2d>(&e)) return PrintArcEnds(e, *a);
  if (auto* l = ElementCast<DgnLine2d>(&e)) return Print(e, std::vector{l->GetBody().start, l->GetBody().end});
  if (auto* l = ElementCast<DgnLine3d>(&e)) return Print(e, std::vector{l->GetBody().start, l->GetBody().end});
  if (auto* s = ElementCast<DgnLineString2d>(&e)) return Print(e, s->GetBody().points);
  if (auto* s = ElementCast<DgnLineString3d>(&e)) return Print(e, s->GetBody().points);
  if (auto* s = ElementCast<DgnShape2d>(&e)) return Print(e, s->GetBody().points);
  if (auto* s = ElementCast<DgnShape3d>(&e)) return Print(e, s->GetBody().points);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DRAWING\n", argv[0]);
    return 2;
  }
  DgnLibraryInit(kDgnLibraryVersion, 0);
  int status = 0;
  {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    if (!document.Open(argv[1])) {
      std::fprintf(stderr, "%s: %s\n", argv[1], document.LastError().c_str());
      status = 1;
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
