#include "cad/drawing_base.h"

namespace mbx::cad {

bool CadDrawingBase::GetExtent(host::WKSEnvelope& envelope, double& zMin, double& zMax) {
  DrawingExtent extent;
  if (!ComputeExtent(extent)) return false;
  return ExtentToEnvelope(extent, envelope, zMin, zMax);
}

bool CadDrawingBase::GetDrawingExtent(host::geometry::Geometry& g) {
  namespace geo = host::geometry;
  // Only line work takes the rectangle: the extent is not worked out for a geometry that could not hold it.
  if (g.Type() != geo::GeometryType::Polyline && g.Type() != geo::GeometryType::Polygon) return false;
  DrawingExtent extent;
  if (!ComputeExtent(extent)) return false;
  return AppendExtentRectangle(extent, g);
}

bool CadDrawingBase::ColorIndexToRgb(std::int16_t index, std::uint32_t& rgb) const {
  return ColorIndexToRgbIn(*tables_.palette, index, rgb);
}

std::int32_t CadDrawingBase::TypeNameToCode(std::string_view name) const { return tables_.typeNameToCode(name); }

std::int32_t CadDrawingBase::GeometryTypeToEntityType(const host::geometry::Geometry* g) const {
  return tables_.entityTypeOfGeometry(g);
}

}  // namespace mbx::cad
