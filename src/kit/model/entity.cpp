/*
 * Supplies the DXF names of entity kinds, the subclass name of a polyline and the matrix that
 * places a block's contents for one cell of an insert.
 */
#include "kit/model/entity.h"

#include "kit/model/block_entities.h"
#include "kit/model/curve_entities.h"

namespace mbx::kit {

// The result is never null: Unknown, and a value outside the enumeration, give an empty string.
const char* EntityKindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::Line:
      return "LINE";
    case EntityKind::Point:
      return "POINT";
    case EntityKind::Circle:
      return "CIRCLE";
    case EntityKind::Arc:
      return "ARC";
    case EntityKind::Ellipse:
      return "ELLIPSE";
    case EntityKind::Spline:
      return "SPLINE";
    case EntityKind::Text:
      return "TEXT";
    case EntityKind::MText:
      return "MTEXT";
    case EntityKind::Insert:
      return "INSERT";
    case EntityKind::Attrib:
      return "ATTRIB";
    case EntityKind::AttDef:
      return "ATTDEF";
    case EntityKind::LwPolyline:
      return "LWPOLYLINE";
    case EntityKind::Polyline:
      return "POLYLINE";
    case EntityKind::MLine:
      return "MLINE";
    case EntityKind::Dimension:
      return "DIMENSION";
    case EntityKind::Hatch:
      return "HATCH";
    case EntityKind::Face3d:
      return "3DFACE";
    case EntityKind::Solid:
      return "SOLID";
    case EntityKind::Trace:
      return "TRACE";
    case EntityKind::Leader:
      return "LEADER";
    case EntityKind::Ray:
      return "RAY";
    case EntityKind::XLine:
      return "XLINE";
    case EntityKind::Shape:
      return "SHAPE";
    case EntityKind::Image:
      return "IMAGE";
    case EntityKind::Ole2Frame:
      return "OLE2FRAME";
    case EntityKind::Proxy:
      return "ACAD_PROXY_ENTITY";
    case EntityKind::Unknown:
      return "";
  }
  return "";
}

// The order of the tests settles which name wins when several flags are set: polyface before mesh,
// mesh before 3-D.
const char* Polyline::SubclassName() const {
  if (flags & IsPolyface) return "AcDbPolyFaceMesh";
  if (flags & Is3dMesh) return "AcDbPolygonMesh";
  if (flags & Is3d) return "AcDb3dPolyline";
  return "AcDb2dPolyline";
}

// Row and column count from zero, so 0, 0 is the cell at the insertion point itself.
Matrix3d Insert::BlockTransform(const Point3& basePoint, int row, int column) const {
  // Block coordinates: shift the base point to the origin, scale, rotate, offset the cell, move to the insertion
  // point, all in the insert's object coordinates; then to the world.
  const Matrix3d toOrigin = Matrix3d::Translation(basePoint * -1.0);
  const Matrix3d scaling = Matrix3d::Scaling(scale.x, scale.y, scale.z);
  // The offset is applied after scaling and before rotation, so the spacing is not scaled but the
  // grid turns with the insert. Column 2 at spacing 10, rotated by 90 degrees, lands 20 units
  // along the object Y axis.
  const Matrix3d cell = Matrix3d::Translation({column * columnSpacing, row * rowSpacing, 0});
  const Matrix3d rotate = Matrix3d::RotationZ(rotation);
  const Matrix3d place = Matrix3d::Translation(insertion);
  // The product acts from right to left, so the base point ends up exactly on the insertion point
  // in cell 0, 0.
  return Matrix3d::FromOcs(normal) * place * rotate * cell * scaling * toOrigin;
}

}  // namespace mbx::kit
