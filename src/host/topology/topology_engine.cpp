/*
 * Turns features into a noded planar graph and gives each bounded face an interior point and the
 * lowest id among the polygons that cover it. Feature parts become line work, which is noded,
 * chained into arcs and faces, and then labelled through a box tree over the polygons. One GEOS
 * context serves all steps and outlives every geometry made with it.
 */
#include "host/topology/topology_engine.h"

#include <geos_c.h>
#include <malloc.h>

#include <memory>
#include <stdexcept>

#include "host/topology/packed_rtree.h"

namespace mbx::host::topology {
namespace {

Coordinate Rounded(Coordinate c, bool singlePrecision) {
  return singlePrecision ? Coordinate{RoundedToSingle(c.x), RoundedToSingle(c.y)} : c;
}

std::vector<LineWork> CollectLineWork(std::span<const TopologyFeature> features, bool singlePrecision) {
  std::vector<LineWork> lines;
  for (const TopologyFeature& feature : features) {
    for (const auto& part : feature.parts) {
      // Each part becomes its own line work under the feature's id, so a polygon's outer ring and
      // holes are noded separately but share one source.
      LineWork line{feature.id, feature.kind == FeatureKind::Line, {}};
      line.vertices.reserve(part.size());
      for (Coordinate c : part) {
        line.vertices.push_back(Rounded(c, singlePrecision));
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The reentrant GEOS destroy call needs the context that made the geometry, so the deleter carries
// it.
struct GeosGeometryDeleter {
  GEOSContextHandle_t context;
  void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(context, geometry); }
};
using GeosGeometry = std::unique_ptr<GEOSGeometry, GeosGeometryDeleter>;

// The linear ring takes ownership of the sequence. The ring comes back as a raw pointer because
// the caller passes it on to a polygon.
GEOSGeometry* MakeRing(GEOSContextHandle_t context, const std::vector<Coordinate>& ring) {
  GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(context, static_cast<unsigned>(ring.size()), 2);
  for (unsigned i = 0; i < ring.size(); ++i) {
    GEOSCoordSeq_setXY_r(context, sequence, i, ring[i].x, ring[i].y);
  }
  return GEOSGeom_createLinearRing_r(context, sequence);
}

// A point inside the face, away from its boundary where the face allows.
Coordinate InteriorPoint(const GeosContext& geos, const PlanarGraph& graph, const TopologyFace& face) {
  auto* const context = static_cast<GEOSContextHandle_t>(geos.Handle());
  GEOSGeometry* shell = MakeRing(context, graph.BoundaryRing(face.outer));
  std::vector<GEOSGeometry*> holes;
  for (const Boundary& hole : face.holes) {
    holes.push_back(MakeRing(context, graph.BoundaryRing(hole)));
  }
  // The polygon takes over the shell and the hole rings, so only the polygon is held by a smart
  // pointer; destroying the rings as well would free them twice.
  GeosGeometry polygon(GEOSGeom_createPolygon_r(context, shell, holes.data(), static_cast<unsigned>(holes.size())),
                       {context});
  // A null polygon leads to a null point, so the one check below reports a failure of either step.
  GeosGeometry point(polygon ? GEOSPointOnSurface_r(context, polygon.get()) : nullptr, {context});
  Coordinate c;
  if (!point || GEOSGeomGetX_r(context, point.get(), &c.x) != 1 || GEOSGeomGetY_r(context, point.get(), &c.y) != 1) {
    throw std::runtime_error("cannot find a point inside a face");
  }
  return c;
}

// Each ring that contains the point flips the result: inside an outer ring and one of its holes
// gives true, then false. The order and direction of the rings do not matter.
bool EvenOddContains(const TopologyFeature& feature, Coordinate p) {
  bool inside = false;
  for (const auto& ring : feature.parts) inside = inside != RingContains(ring, p);
  return inside;
}

std::vector<FaceLabel> LabelFaces(const GeosContext& geos, const PlanarGraph& graph,
                                  std::span<const TopologyFeature> features, const std::function<void()>& checkpoint) {
  std::vector<std::uint32_t> polygons;
  std::vector<Box> boxes;
  for (std::uint32_t i = 0; i < features.size(); ++i) {
    if (features[i].kind != FeatureKind::Polygon) {
      continue;
    }
    Box box;
    for (const auto& ring : features[i].parts) {
      for (Coordinate c : ring) {
        box.Include(c);
      }
    }
    // Lines get no box, so box k belongs to features[polygons[k]], not to features[k]; both
    // vectors must grow together.
    polygons.push_back(i);
    boxes.push_back(box);
  }
  const PackedRTree tree(boxes);

  std::vector<FaceLabel> labels(graph.faces.size());
  // Starts at 1 because face 0 is the outside, whose label keeps source -1.
  for (std::size_t f = 1; f < graph.faces.size(); ++f) {
    if (f % 1024 == 0 && checkpoint) checkpoint();
    FaceLabel& label = labels[f];
    label.point = InteriorPoint(geos, graph, graph.faces[f]);
    tree.Query(Box::Of(label.point, label.point), [&](std::uint32_t k) {
      const TopologyFeature& feature = features[polygons[k]];
      // The id test comes first to save ring tests. If 7, 3 and 9 all cover the point and arrive
      // in that order, 7 is taken, 3 replaces it and 9 is dropped untested.
      if ((label.sourceId < 0 || feature.id < label.sourceId) && EvenOddContains(feature, label.point)) {
        label.sourceId = feature.id;
      }
      return true;
    });
  }
  return labels;
}

}  // namespace

void ReleaseFreedMemory() { malloc_trim(0); }

Topology BuildTopology(std::span<const TopologyFeature> features, const TopologyOptions& options) {
  const GeosContext geos;
  NodingResult noded;
  {
    // The block ends the life of the line work before the memory release that follows, which can
    // only hand back what is already freed.
    const std::vector<LineWork> lines = CollectLineWork(features, options.singlePrecision);
    NodingOptions noding;
    noding.tolerance = options.tolerance;
    noding.singlePrecision = options.singlePrecision;
    noding.checkpoint = options.checkpoint;
    noded = NodeLineWork(geos, lines, noding);
  }
  ReleaseFreedMemory();
  Topology topology;
  topology.nodingPasses = noded.passes;
  // Taken before noded is moved from. GraphOptions holds only a span over these ends, so this
  // local must live until the graph is built.
  const auto lineEnds = noded.lineEnds;
  topology.graph = BuildPlanarGraph(geos, std::move(noded), {lineEnds, true, options.checkpoint});
  ReleaseFreedMemory();
  topology.labels = LabelFaces(geos, topology.graph, features, options.checkpoint);
  // Rounded only now, so the search for covering polygons has used the point at full double
  // precision.
  for (FaceLabel& label : topology.labels) label.point = Rounded(label.point, options.singlePrecision);
  return topology;
}

}  // namespace mbx::host::topology
