// Prints a DGN drawing's entities as the drawing interface sees them, in master units, one entity a line:
//   MODEL TYPE COMPONENT x,y[,z] ...   (arcs by their two ends; texts as "T TEXT")
// Complex entities are followed by their children. The independent checks compare this with other readers.
// With --write OUT [SEED | --3d] it writes a small drawing instead: a point, a line, a line string and a shape on
// three levels (see check_export.py for the coordinates).

#include <cstdio>
#include <string_view>
#include <vector>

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

int WriteSample(const char* out, const char* seed) {
  CadDgnDrawing drawing(out, "DGN", "V8");
  if (seed != nullptr && std::string_view(seed) == "--3d") {
    drawing.SetSeed3d(true);
  } else if (seed != nullptr) {
    drawing.SetSeedFile(seed);
  }
  if (!drawing.CreateNew(out)) {
    std::fprintf(stderr, "%s: %s\n", out, drawing.LastError().c_str());
    return 1;
  }
  const std::vector<std::pair<const char*, geo::Geometry>> contents = {
      {"Roads", geo::Geometry::MakePoint({1250.5, 830.25})},
      {"Roads", geo::Geometry::MakePolyline({geo::Path({{1000, 800}, {1100, 850.5}})})},
      {"Rivers", geo::Geometry::MakePolyline({geo::Path({{1000, 900}, {1010, 905}, {1030, 902}, {1055, 930}})})},
      {"Fields", geo::Geometry::MakePolygon({geo::Path({{1200, 1200}, {1200, 1300}, {1300, 1300}, {1200, 1200}})})},
  };
  for (const auto& [layer, g] : contents) {
    std::unique_ptr<CadLayerRecord> level;
    drawing.CreateLayer(level);
    level->SetName(layer);
    std::unique_ptr<CadEntity> entity;
    if (!drawing.AddLayer(*level) || !drawing.CreateEntityByKind(drawing.GeometryTypeToEntityType(&g), entity))
      return 1;
    entity->SetLayer(layer);
    if (!entity->SetFromGeometry(g, nullptr, nullptr)) return 1;
    entity->StoreProperties(entity->GetType(), false);
  }
  if (!drawing.SaveDrawingAs(out)) {
    std::fprintf(stderr, "%s: %s\n", out, drawing.LastError().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string_view(argv[1]) == "--write") return WriteSample(argv[2], argc > 3 ? argv[3] : nullptr);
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
