#pragma once

// The model's dimensions, leaders, hatches, multilines, shapes, images, embedded objects and proxies as the field
// lists that write them. The model names what these refer to; the writer turns names into handles.

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/dwg/fields/dimension_fields.h"
#include "kit/dwg/fields/hatch_fields.h"
#include "kit/dwg/fields/mesh_fields.h"
#include "kit/dwg/fields/name_lookup.h"
#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/model/area_entities.h"
#include "kit/model/block_entities.h"
#include "kit/model/curve_entities.h"
#include "kit/model/other_entities.h"
#include "kit/model/text_entities.h"

namespace mbx::kit::dwg {

/// The kinds of POLYLINE that a drawing stores apart, each with fields and vertices of its own.
enum class PolylineForm { Flat, Spatial, Polyface, Mesh };
PolylineForm FormOf(const kit::Polyline& p);
/// Whether a vertex of a polyface mesh is one of its faces rather than a point of it.
bool IsFaceRecord(const kit::Polyline& p, const kit::Vertex& v);
/// A polyface mesh counts the points and faces among its vertices.
PolyfaceFields PolyfaceOf(const kit::Polyline& p);
PolygonMeshFields PolygonMeshOf(const kit::Polyline& p);
FaceRecordFields FaceRecordOf(const kit::Vertex& v);
/// A point of a polyface or polygon mesh, flagged as one whatever the model's flags say.
Vertex3dFields MeshVertexOf(const kit::Polyline& p, const kit::Vertex& v);

LineFields LineOf(const kit::Line& l);
PointFields PointOf(const kit::PointEntity& p);
CircleFields CircleOf(const kit::Circle& c);
ArcFields ArcOf(const kit::Arc& arc);
EllipseFields EllipseOf(const kit::Ellipse& e);
/// SOLID and TRACE, whose corners share the first one's elevation.
SolidFields SolidOf(const std::array<kit::Point3, 4>& corners, double thickness, const kit::Vector3& normal);
Face3dFields Face3dOf(const kit::Face3d& face);
TextFields TextOf(const kit::TextData& t, const NameLookup& names);
/// The text with its background, which a text read from DXF keeps among its unknown tags.
kit::MText WithBackgroundOfTags(const kit::MText& text);
MTextFields MTextOf(const kit::MText& text, const NameLookup& names);
LwPolylineFields LwPolylineOf(const kit::LwPolyline& polyline);
SplineFields SplineOf(const kit::Spline& spline);

/// The object type of a dimension of the model, by its kind.
ObjectType DimensionType(const kit::Dimension& d);

DimensionFields DimensionOf(const kit::Dimension& d, const NameLookup& names);
LeaderFields LeaderOf(const kit::Leader& l, const NameLookup& names);
HatchFields HatchOf(const kit::Hatch& h);
MLineFields MLineOf(const kit::MLine& m, const NameLookup& names);
ShapeFields ShapeOf(const kit::Shape& s, const NameLookup& names);
ImageFields ImageOf(const kit::Image& i);
Ole2FrameFields Ole2FrameOf(const kit::Ole2Frame& o);
ProxyFields ProxyOf(const kit::Proxy& p);

}  // namespace mbx::kit::dwg
