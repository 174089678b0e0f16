#pragma once

// The coverage store: a coverage is a folder holding "prj.adf" (the coordinate system as WKT) and coverage.gpkg,
// whose layers are the coverage's classes: arc, node, polygon, label, point, and route.NAME, section.NAME,
// region.NAME and annotation.NAME subclasses.
//
// A coverage is written whole into a hidden folder beside the target and renamed over it only when every layer and
// the projection file are complete, so a failed or cancelled build leaves the old output (or nothing) in place.
// Writing the layers in place would leave a half coverage that the next run takes for a finished one.

#include <functional>
#include <string>
#include <vector>

#include "host/core/file_system_path.h"
#include "host/core/variant.h"
#include "host/geodata/field.h"
#include "host/geometry/geometry.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::host::geodata {

class Workspace;

inline constexpr std::string_view kCoverageDatabaseName = "coverage.gpkg";
inline constexpr std::string_view kCoverageProjectionName = "prj.adf";

struct CoverageRow {
  geometry::Geometry shape;
  std::vector<Variant> values;  ///< one per field of the layer
};

struct CoverageLayer {
  std::string name;  ///< "arc", "polygon", "region.NAME", ...
  geometry::GeometryType geometryType = geometry::GeometryType::Null;
  std::vector<Field> fields;  ///< without the object id and the shape
  std::vector<CoverageRow> rows;
  /// Rows made as they are written, after `rows`: fills the row and answers true, or answers false at the end. A
  /// layer of a large coverage is never held whole.
  std::function<bool(CoverageRow&)> nextRow;
};

/// Whether `path` is a folder that holds a coverage.
bool IsCoverage(const FileSystemPath& path);
/// Whether a field of a coverage class is one that the build computes (FNODE#, AREA, POLY#, NAME# and the like) rather
/// than an attribute that it carries. A region's or a route's NAME-ID, the id of its feature, is carried.
bool IsComputedCoverageField(std::string_view className, std::string_view fieldName);

/// Deletes the coverage at `path`, when there is one; anything else at `path` is refused. Throws GeodataError naming
/// the coverage and the cause.
void DeleteCoverage(const FileSystemPath& path);

/// Writes the coverage at `target`. An existing coverage there is replaced only after the new one is complete;
/// anything else at `target` is refused. A reference without WKT writes an empty projection file. Throws GeodataError
/// naming the coverage and the cause; `cancelled` is asked between layers and stops with GeodataError
/// (Cancelled) before anything is renamed.
/// `addClasses`, when given, writes further classes (annotation subclasses) into the new coverage's database after
/// the layers; what it throws fails the write like a failed layer.
void WriteCoverage(const FileSystemPath& target, const std::vector<CoverageLayer>& layers,
                   const geometry::SpatialReference& reference, const std::function<bool()>& cancelled = {},
                   const std::function<void(Workspace&)>& addClasses = {});

}  // namespace mbx::host::geodata
