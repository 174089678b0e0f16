#pragma once

// Moving the placement of texts, ellipses and arcs by a 4x4 matrix.
//
// A placement is not a set of points, so it cannot be multiplied directly: each transform builds the points that
// the parameters describe (origin and a point at the text size, centre and the ends of the axes, the arc's ends),
// moves those, and measures the parameters again. A scale that differs per axis thus changes the axes' lengths and
// the rotation as the drawn shape changes.

#include "dgn/core/arc_stroke_params.h"
#include "dgn/core/rotation.h"
#include "dgn/core/text_layout.h"

namespace mbx::dgn {

/// Height, rotation and origin; multipliers, length and characters stay.
void TransformText2dPlacement(const Matrix4& matrix, Text2dParams& text);
void TransformText3dPlacement(const Matrix4& matrix, Text3dParams& text);
void TransformEllipse2d(const Matrix4& matrix, Ellipse2dParams& ellipse);
void TransformEllipse3d(const Matrix4& matrix, Ellipse3dParams& ellipse);
/// The sweep comes back in [0, 2pi): a full turn as 0, a clockwise sweep as its complement.
void TransformArc2d(const Matrix4& matrix, Arc2dParams& arc);
/// Start and sweep are measured in the arc's own frame and stay.
void TransformArc3d(const Matrix4& matrix, Arc3dParams& arc);

}  // namespace mbx::dgn
