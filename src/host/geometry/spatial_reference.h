#pragma once

// Coordinate reference systems and transformations between them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/envelope.h"

namespace mbx::host::geometry {

class Geometry;

/// A degree of longitude at the equator of the earth's ellipsoid, in metres: what one degree of a geographic system
/// counts for wherever a length in metres and one in degrees meet (distances, tolerances, text sizes).
inline constexpr double kMetresPerDegree = 111319.490793;

/// The resolution (grid step), origin and tolerance of one coordinate kind. A store that snaps coordinates to a grid
/// is given these, because its own default grid (0.0001 for a folder geodatabase) silently loses precision.
struct Precision {
  bool isSet = false;
  double origin = 0.0;
  double resolution = 0.0;
  double tolerance = 0.0;
  /// The Y origin of an XY grid that starts Y elsewhere than X; unset, `origin` serves both.
  std::optional<double> originY;
  double OriginY() const { return originY.value_or(origin); }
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
  /// The length of the system's linear unit in metres; nothing for an unknown or a geographic system (whose degree
  /// is taken as `kMetresPerDegree` where a length must be had).
  std::optional<double> MetresPerUnit() const;
  /// The same system, ignoring names and axis-order metadata.
  bool IsEquivalentTo(const SpatialReference& other) const;

  Precision xy, z, m;
  /// Fills unset precisions with the defaults: XY resolution 1e-9 degrees from -400, or 1e-6 units from -2^31; Z and
  /// M 1e-9 from -100000; tolerances of about a millimetre. One origin serves X and Y.
  void SetDefaultPrecisions();
  /// Sets the XY origin just below `extent` and the finest resolution (down to 1e-9) that a double can count over
  /// it, for stores that snap coordinates to a grid; Z and M as SetDefaultPrecisions.
  void SetPrecisionForExtent(const WKSEnvelope& extent);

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
  CoordinateTransform(CoordinateTransform&& other) noexcept;
  CoordinateTransform& operator=(CoordinateTransform&& other) noexcept;

  /// Transforms in place and sets the target reference; throws GeometryError naming the first coordinate that fails.
  void Transform(Geometry& geometry) const;
  /// X and Y (and Z when not NaN) in place; false when the point cannot be transformed.
  bool TransformPoint(double& x, double& y, double& z) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mbx::host::geometry
