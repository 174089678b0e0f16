#pragma once

// The host's geometry value: a point, a multipoint, a polyline of paths or a polygon of rings.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/envelope.h"
#include "host/geometry/path.h"
#include "host/geometry/point.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::geometry {

/// Numbered as the host's geometry type codes.
enum class GeometryType : std::uint8_t { Null = 0, Point = 1, Multipoint = 2, Polyline = 3, Polygon = 4 };

/// Bad geometry input (malformed text or bytes, an impossible construction), naming where it went wrong.
class GeometryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A geometry of one type. A polygon is a flat list of rings: exterior rings run clockwise and holes counter-clockwise,
/// so which ring is a hole can be told from the ring alone, as the shape record layout and the CAD writers expect.
/// Z and M awareness are flags of the geometry, not of its vertices: a Z-aware geometry may still hold NaN Z values
/// (missing), which the writers replace or interpolate as the caller decides.
class Geometry {
 public:
  Geometry() = default;
  explicit Geometry(GeometryType type) : type_(type) {}

  static Geometry MakePoint(const Point& point);
  static Geometry MakePolyline(std::vector<Path> paths);
  static Geometry MakePolygon(std::vector<Path> rings);

  GeometryType Type() const { return type_; }
  bool IsEmpty() const { return points_.empty() && parts_.empty(); }
  /// Keeps the type and awareness, drops all coordinates.
  void SetEmpty();

  bool HasZ() const { return hasZ_; }
  bool HasM() const { return hasM_; }
  void SetHasZ(bool hasZ) { hasZ_ = hasZ; }
  void SetHasM(bool hasM) { hasM_ = hasM; }
  /// Makes the geometry Z-aware and M-aware as asked; a vertex without a Z or M value then gets `fill`, since a
  /// store that keeps Z or M has no way to write a missing one.
  void SetAwareness(bool hasZ, bool hasM, double fill = 0.0);
  const SpatialReference& GetSpatialReference() const { return spatialReference_; }
  void SetSpatialReference(SpatialReference reference) { spatialReference_ = std::move(reference); }

  /// A point's single vertex, or a multipoint's points.
  std::span<const Point> Points() const { return points_; }
  std::vector<Point>& MutablePoints() { return points_; }
  /// A polyline's paths, or a polygon's rings.
  std::span<const Path> Parts() const { return parts_; }
  std::vector<Path>& MutableParts() { return parts_; }
  bool HasCurves() const;

  WKSEnvelope Envelope() const;
  /// A polyline's length or a polygon's perimeter; 0 for points.
  double Length() const;
  /// A polygon's area (exteriors minus holes, whatever their orientation); 0 for other types.
  double Area() const;
  /// Curves replaced by chords within `maxDeviation`.
  Geometry Densified(double maxDeviation) const;

  friend bool operator==(const Geometry& a, const Geometry& b);

 private:
  GeometryType type_ = GeometryType::Null;
  bool hasZ_ = false;
  bool hasM_ = false;
  std::vector<Point> points_;
  std::vector<Path> parts_;
  SpatialReference spatialReference_;
};

}  // namespace mbx::host::geometry
