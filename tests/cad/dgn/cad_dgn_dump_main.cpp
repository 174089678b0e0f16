// Prints a DGN drawing's entities as the drawing interface sees them, in master units, one entity a line:
//   MODEL TYPE COMPONENT x,y[,z] ...   (arcs by their two ends; texts as "T TEXT")
// Complex entities are followed by their children. The independent checks compare this with other readers.

#include <cstdio>

#include "cad/dgn/cad_dgn_drawing.h"
#include "cad/dgn/cad_dgn_entity.h"
#include "cad/type_names.h"

namespace {

using namespace mbx::cad;
namespace geo = mbx::host::geometry;

constexpr int kArc = 16;
constexpr int kText = 17;

void PrintPoint(const geo::Point& p) {
  if (p.HasZValue()) {
    std::printf(" %.10g,%.10g,%.10g", p.x, p.y, p.z);
  } else {
    std::printf(" %.10g,%.10g", p.x, p.y);
  }
}

void Print(CadEntity& entity, bool component) {
  const int type = entity.GetType() - kDgnTypeBase;
  auto& dgnEntity = static_cast<CadDgnEntity&>(entity);
  if (type == kText) {
    std::printf("T %s\n", dgnEntity.GetRefName().c_str());
  } else {
    geo::Geometry g(geo::GeometryType::Polyline);
    geo::Geometry point(geo::GeometryType::Point);
    if (!entity.ToGeometry(g, nullptr) && entity.GetInsertionPoint(point, nullptr)) {
      // A point, kept as a line whose ends coincide.
      std::printf("%d %d %d", entity.GetModelIndex(), type, component ? 1 : 0);
      PrintPoint(point.Points().front());
      if (type == 3) PrintPoint(point.Points().front());
      std::printf("\n");
    } else if (!g.IsEmpty()) {
      for (const geo::Path& path : g.Parts()) {
        std::printf("%d %d %d", entity.GetModelIndex(), type, component ? 1 : 0);
        const auto vertices = path.Vertices();
        if (type == kArc && vertices.size() > 1) {
          PrintPoint(vertices.front());
          PrintPoint(vertices.back());
        } else {
          for (const geo::Point& p : vertices) PrintPoint(p);
        }
        std::printf("\n");
        if (entity.IsComplex()) break;  // the children print their own parts
      }
    }
  }
  if (!entity.IsComplex()) return;
  std::unique_ptr<CadEntity> child;
  for (bool more = entity.GetFirstChild(child, nullptr); more; more = entity.GetNextChild(child, nullptr)) {
    Print(*child, true);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DRAWING\n", argv[0]);
    return 2;
  }
  CadDgnDrawing drawing(argv[1]);
  if (!drawing.IsOpen()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], drawing.LastError().c_str());
    return 1;
  }
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) Print(*entity, false);
  return 0;
}
