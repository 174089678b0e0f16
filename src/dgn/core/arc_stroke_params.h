#pragma once

// The geometry blocks that arc, ellipse, line and curve kinds keep in place and hand to sinks and stroking.

#include "dgn/core/rotation.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

struct Ellipse2dParams {
  double primary = 0;
  double secondary = 0;
  double rotation = 0;
  Point2d centre;
};

struct Arc2dParams {
  double start = 0;
  double sweep = 0;
  double primary = 0;
  double secondary = 0;
  double rotation = 0;
  Point2d centre;
};

struct Ellipse3dParams {
  double primary = 0;
  double secondary = 0;
  Quaternion orientation;
  Point3d centre;
};

struct Arc3dParams {
  double start = 0;
  double sweep = 0;
  double primary = 0;
  double secondary = 0;
  Quaternion orientation;
  Point3d centre;
};

}  // namespace mbx::dgn
