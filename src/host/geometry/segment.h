#pragma once

// The curved segments a path can hold. A segment's end points are the path's vertices; a curve descriptor says only
// how the segment bends between them, so that straight runs stay a flat array of coordinates.

#include <cstdint>
#include <variant>

#include "host/core/envelope.h"

namespace mbx::host::geometry {

/// Numbered as the host's segment type codes.
enum class SegmentKind : std::uint8_t { Line = 13, CircularArc = 14, Bezier = 15, EllipticArc = 16 };

/// A circular arc from the segment's start point around `centre`. The central angle is signed, counter-clockwise
/// positive, and may reach ±2π for a full circle (start and end are then the same vertex): the centre is what makes
/// a full circle well defined, since three points on it do not.
struct CircularArc {
  WKSPoint centre;
  double centralAngle = 0.0;
  friend bool operator==(const CircularArc&, const CircularArc&) = default;
};

/// An elliptic arc. The ellipse is centre + semi-major axis `semiMajor` along `rotation` (radians from +X) with the
/// minor axis `semiMajor * minorRatio`. The arc runs between two parametric angles (not polar angles: a point is
/// centre + R(rotation)·(a·cos t, b·sin t)) in the direction given, because the parameters alone cannot tell a short
/// arc from its complement.
struct EllipticArc {
  WKSPoint centre;
  double semiMajor = 0.0;
  double minorRatio = 1.0;
  double rotation = 0.0;
  double fromParameter = 0.0;
  double toParameter = 0.0;
  bool counterClockwise = true;
  /// The signed parametric sweep, in (0, 2π] counter-clockwise or [-2π, 0) clockwise; equal parameters give a full
  /// turn.
  double Sweep() const;
  WKSPoint PointAt(double parameter) const;
  friend bool operator==(const EllipticArc&, const EllipticArc&) = default;
};

/// A cubic Bézier segment with its two inner control points; the end points are the path's vertices.
struct BezierCurve {
  WKSPoint control1;
  WKSPoint control2;
  friend bool operator==(const BezierCurve&, const BezierCurve&) = default;
};

using Curve = std::variant<CircularArc, EllipticArc, BezierCurve>;

inline SegmentKind KindOf(const Curve& curve) {
  switch (curve.index()) {
    case 0:
      return SegmentKind::CircularArc;
    case 1:
      return SegmentKind::EllipticArc;
    default:
      return SegmentKind::Bezier;
  }
}

/// A curve descriptor for segment `segment` of a path (segment i runs from vertex i to vertex i + 1).
struct CurveSegment {
  std::uint32_t segment = 0;
  Curve curve;
  friend bool operator==(const CurveSegment&, const CurveSegment&) = default;
};

}  // namespace mbx::host::geometry
