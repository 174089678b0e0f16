#pragma once

// Robust orientation. A plain floating-point determinant gives the wrong sign for nearly collinear points, and one
// wrong sign in the noder or in the ordering of edges around a node corrupts the whole face structure. The fast
// determinant is used when its error bound proves the sign; otherwise GEOS decides in extended precision.

#include <memory>

#include "host/topology/coordinate.h"

namespace mbx::host::topology {

/// A GEOS context for one build; GEOS is called only through it.
class GeosContext {
 public:
  GeosContext();
  ~GeosContext();
  GeosContext(const GeosContext&) = delete;
  GeosContext& operator=(const GeosContext&) = delete;

  void* Handle() const { return handle_; }

 private:
  void* handle_;
};

/// +1 when c lies to the left of the directed line from a to b, -1 to the right, 0 on it.
int Orientation(const GeosContext& geos, Coordinate a, Coordinate b, Coordinate c);

/// Orders directions around a common origin counter-clockwise, starting from the positive x axis.
/// True when the direction towards `p` comes strictly before the direction towards `q`.
bool AngleLess(const GeosContext& geos, Coordinate origin, Coordinate p, Coordinate q);

}  // namespace mbx::host::topology
