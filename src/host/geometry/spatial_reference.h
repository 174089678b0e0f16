#pragma once

// Coordinate reference systems and transformations between them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mbx::host::geometry {

class Geometry;

/// The resolution (grid step), origin and tolerance of one coordinate kind. A store that snaps coordinates to a grid
/// is given these, because its own default grid (0.0001 for a folder geodatabase) silently loses precision.
struct Precision {
  bool isSet = false;
  double origin = 0.0;
  double resolution = 0.0;
  double tolerance = 0.0;
  friend bool operator==(const Precision&, const Precision&) = default;
};

/// A coordinate reference system as WKT, with the XY, Z and M precision a store needs. An empty reference means
/// "unknown". Copies share the parsed definition, so attaching one to every geometry of a cursor costs a count.
class SpatialReference {
 public:
  SpatialReference() = default;

  /// Parses WKT, "EPSG:n", a PROJ string or any definition PROJ accepts. Throws GeometryError when PROJ cannot.
  static SpatialReference FromDefinition(std::string_view definition);
  static SpatialReference FromEpsg(int code);

  bool IsUnknown() const { return !definition_; }
  /// WKT (version 1, as the stores write it); "" when unknown.
  std::string Wkt() const;
  std::optional<int> EpsgCode() const;
  std::string Name() const;
  bool IsGeographic() const;
  /// The same system, ignoring names and axis-order metadata.
  bool IsEquivalentTo(const SpatialReference& other) const;

  Precision xy, z, m;
  /// Fills unset precisions with the defaults: 1e-9 degrees or 0.0001 units for XY (tolerance ten times that), and
  /// 0.0001 for Z and M, with origins far enough below any coordinate (-400 degrees, -2^31 units).
  void SetDefaultPrecisions();

 private:
  struct Definition;
  std::shared_ptr<const Definition> definition_;
  friend class CoordinateTransform;
};

/// A transformation from one reference to another, created once per cursor. Circular arcs are carried as arcs
/// through their start, midpoint and end; elliptic arcs and Béziers are densified first, because they are not
/// preserved by a change of projection.
class CoordinateTransform {
 public:
  /// Throws GeometryError when either side is unknown or PROJ finds no operation.
  CoordinateTransform(const SpatialReference& from, const SpatialReference& to, double maxDeviation = 0.0);
  ~CoordinateTransform();
  CoordinateTransform(CoordinateTransform&&) noexcept;
  CoordinateTransform& operator=(CoordinateTransform&&) noexcept;

  /// Transforms in place and sets the target reference; throws GeometryError naming the first coordinate that fails.
  void Transform(Geometry& geometry) const;
  /// X and Y (and Z when not NaN) in place; false when the point cannot be transformed.
  bool TransformPoint(double& x, double& y, double& z) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mbx::host::geometry
