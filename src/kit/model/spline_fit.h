#pragma once
// Control points for a spline given only by fit points, so that writers can store it as every reader expects.
#include "kit/model/curve_entities.h"

namespace mbx::kit {

/// Replaces the control points, knots and weights with the curve of the spline's degree (at most 3) that passes
/// through its fit points, parameterised by chord length, with clamped ends. Keeps the fit points. Two fit points
/// give a line; none or one leave the spline unchanged.
void FitSplineControlPoints(Spline& spline);

}  // namespace mbx::kit
