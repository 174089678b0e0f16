#pragma once

// Surfaces: the modeler data of the shape, as a solid holds it, the isolines that draw it, and what each kind was
// made from: the sweep, loft, revolution or extrusion with its matrices, and the entities it swept, lofted or
// revolved, which the surface keeps as their own fields. Every list here is borne out by the 2004 drawings only:
// a surface is carried into another version only where the modeler data cannot go (it is left out there, with the
// reason) and refuses the save in the others, where no drawing shows how its own fields are laid out.

#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/objects/field_archive.h"

namespace mbx::kit::dwg {

using SurfaceMatrix = std::array<double, 16>;  ///< row by row
inline constexpr SurfaceMatrix kIdentityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

template <class A>
void MatrixFields(A& a, SurfaceMatrix& m) {
  for (double& v : m) a.BD(v);
}

/// An entity that a surface was made from (a profile, a path, a cross section), as the surface keeps it: the
/// entity's object type and its own fields, whose bits the surface stores with their count.
struct SourceEntity {
  std::uint32_t type = 0;
  std::uint32_t bitCount = 0;
  std::vector<std::uint8_t> bits;

  template <class A>
  void Fields(A& a) {
    a.BL(type), a.Count(bitCount, 1), a.Bits(bits, bitCount);
  }
  friend bool operator==(const SourceEntity&, const SourceEntity&) = default;
};

/// What every surface holds first: its shape, a second body where the bit after the shape's wireframe is clear,
/// and the isolines in each direction.
struct SurfaceFields {
  ModelerData shape, second;
  std::uint16_t uIsolines = 0, vIsolines = 0;

  template <class A>
  void Fields(A& a) {
    shape.Fields(a);
    second.empty = shape.empty || shape.emptyAfter;
    if (!second.empty) second.Body(a);
    a.BS(uIsolines), a.BS(vIsolines);
  }
  /// Leaves the surface out of a version that cannot hold its modeler data, and refuses any other change of
  /// version.
  void Translate(const KindTranslation& t) const {
    shape.Translate(t), second.Translate(t);
    if (t.to != t.from) {
      throw FormatError(fmt::format("no drawing bears out how a surface of a DWG {} drawing lays out its own fields",
                                    VersionName(t.to)));
    }
  }
  friend bool operator==(const SurfaceFields&, const SurfaceFields&) = default;
};

/// PLANESURFACE: the surface alone.
using PlaneSurfaceFields = SurfaceFields;

/// How a profile was swept along a path or a direction, shared by extruded and swept surfaces.
struct SweepOptions {
  double draftAngle = 0, draftStartDistance = 0, draftEndDistance = 0, twistAngle = 0, scaleFactor = 1, alignAngle = 0;
  bool solid = false;
  std::uint16_t alignment = 0;
  std::uint16_t alignmentMode = 2;  ///< 2 in every drawing read
  bool alignStart = false, bank = false, basePointSet = false;
  Point3 twistReference;
  bool sweepTransformComputed = false, pathTransformComputed = false;
  SurfaceMatrix sweepTransform = kIdentityMatrix, pathTransform = kIdentityMatrix;

  template <class A>
  void Fields(A& a) {
    a.BD(draftAngle), a.BD(draftStartDistance), a.BD(draftEndDistance), a.BD(twistAngle), a.BD(scaleFactor);
    a.BD(alignAngle), a.B(solid), a.BS(alignment), a.BS(alignmentMode), a.B(alignStart), a.B(bank);
    a.B(basePointSet), a.ThreeBD(twistReference), a.B(sweepTransformComputed), a.B(pathTransformComputed);
    MatrixFields(a, sweepTransform), MatrixFields(a, pathTransform);
  }
  friend bool operator==(const SweepOptions&, const SweepOptions&) = default;
};

/// EXTRUDEDSURFACE: a profile swept along a vector.
struct ExtrudedSurfaceFields : SurfaceFields {
  SweepOptions options;
  Point3 sweepVector;
  SurfaceMatrix transform = kIdentityMatrix;
  SourceEntity profile;

  template <class A>
  void Fields(A& a) {
    SurfaceFields::Fields(a);
    options.Fields(a), a.ThreeBD(sweepVector), MatrixFields(a, transform), profile.Fields(a);
  }
  friend bool operator==(const ExtrudedSurfaceFields&, const ExtrudedSurfaceFields&) = default;
};

/// SWEPTSURFACE: a profile swept along a path entity.
struct SweptSurfaceFields : SurfaceFields {
  SweepOptions options;
  SurfaceMatrix profileTransform = kIdentityMatrix, pathTransform = kIdentityMatrix;
  SourceEntity profile, path;

  template <class A>
  void Fields(A& a) {
    SurfaceFields::Fields(a);
    options.Fields(a), MatrixFields(a, profileTransform), MatrixFields(a, pathTransform);
    profile.Fields(a), path.Fields(a);
  }
  friend bool operator==(const SweptSurfaceFields&, const SweptSurfaceFields&) = default;
};

/// REVOLVEDSURFACE: a profile revolved about an axis.
struct RevolvedSurfaceFields : SurfaceFields {
  double draftAngle = 0, draftStartDistance = 0, draftEndDistance = 0, twistAngle = 0;
  bool solid = false, closeToAxis = false;
  Point3 axisPoint, axisDirection = kNormalZ;
  double revolveAngle = 0, startAngle = 0;
  SurfaceMatrix profileTransform = kIdentityMatrix;
  SourceEntity profile;

  template <class A>
  void Fields(A& a) {
    SurfaceFields::Fields(a);
    a.BD(draftAngle), a.BD(draftStartDistance), a.BD(draftEndDistance), a.BD(twistAngle), a.B(solid);
    a.B(closeToAxis), a.ThreeBD(axisPoint), a.ThreeBD(axisDirection), a.BD(revolveAngle), a.BD(startAngle);
    MatrixFields(a, profileTransform), profile.Fields(a);
  }
  friend bool operator==(const RevolvedSurfaceFields&, const RevolvedSurfaceFields&) = default;
};

/// LOFTEDSURFACE: a surface through cross sections, led by guide curves or a path.
struct LoftedSurfaceFields : SurfaceFields {
  SurfaceMatrix transform = kIdentityMatrix;
  bool hasPath = false;
  double startDraftAngle = 0, endDraftAngle = 0, startDraftMagnitude = 0, endDraftMagnitude = 0;
  bool arcLengthParameters = false, noTwist = true, alignDirection = true, simpleSurfaces = true;
  bool closedSurfaces = false, solid = false, ruledSurface = false, virtualGuide = false;
  std::uint16_t normals = 0;  ///< which sections the surface leaves at right angles
  std::vector<SourceEntity> crossSections, guides;
  SourceEntity path;

  template <class A>
  void Fields(A& a) {
    SurfaceFields::Fields(a);
    MatrixFields(a, transform);
    std::uint32_t sections = static_cast<std::uint32_t>(crossSections.size());
    std::uint32_t guideCount = static_cast<std::uint32_t>(guides.size());
    a.Count(sections, 4), a.Count(guideCount, 4);
    a.B(hasPath), a.BD(startDraftAngle), a.BD(endDraftAngle), a.BD(startDraftMagnitude), a.BD(endDraftMagnitude);
    a.B(arcLengthParameters), a.B(noTwist), a.B(alignDirection), a.B(simpleSurfaces), a.B(closedSurfaces);
    a.B(solid), a.B(ruledSurface), a.B(virtualGuide), a.BS(normals);
    crossSections.resize(sections), guides.resize(guideCount);
    for (SourceEntity& e : crossSections) e.Fields(a);
    for (SourceEntity& e : guides) e.Fields(a);
    if (hasPath) path.Fields(a);
  }
  friend bool operator==(const LoftedSurfaceFields&, const LoftedSurfaceFields&) = default;
};

}  // namespace mbx::kit::dwg
