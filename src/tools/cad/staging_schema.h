#pragma once

// The staging geodatabase that drawings are imported into: seven tables and the feature dataset "CADStaging" with
// the feature classes "Area", "Line", "Point" and "CadDoc", each with the fields of its staging table in order.
//
// The import's row writers find every column by the position its field has in the staging table, so a class is
// created with exactly those fields and never reshaped: a class that already exists is left as it is.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cad/schema_names.h"
#include "host/core/file_system_path.h"
#include "host/geodata/field.h"
#include "host/geodata/workspace.h"
#include "host/geometry/spatial_reference.h"

namespace mbx::tools::cad {

inline constexpr std::string_view kStagingDatasetName = "CADStaging";

struct StagingClassDef {
  std::string_view name;
  const std::vector<mbx::cad::CadFieldDef>& (*fields)();
  /// Null for a table.
  host::geometry::GeometryType geometryType = host::geometry::GeometryType::Null;
  bool IsFeatureClass() const { return geometryType != host::geometry::GeometryType::Null; }
};

/// The seven tables in the order they are created: "Entity", "CadLayer", "Attrib", "XData", "XtrProp", "MSLink",
/// "TxtProp".
std::span<const StagingClassDef> StagingTables();
/// The feature classes of "CADStaging": "Area" (polygons), "Line" (polylines), "Point" and "CadDoc" (polygons).
std::span<const StagingClassDef> StagingFeatureClasses();

/// The fields of a staging class as a store creates them. Shapes carry Z (drawings are three-dimensional) and the
/// reference given; no alias, default or nullability is set.
host::geodata::Fields StagingFields(const StagingClassDef& definition,
                                    const host::geometry::SpatialReference& reference);

/// The store that a staging geodatabase path selects by its extension (any case): ".gdb" a folder geodatabase,
/// ".gpkg" a GeoPackage. Nullopt for anything else, the single-file ".mdb" included, which nothing here can write;
/// the caller refuses such a path before it deletes or creates anything.
std::optional<host::geodata::WorkspaceKind> StagingStoreKind(const host::FileSystemPath& path);

/// Opens the geodatabase at `path`, creating it when it does not exist, and creates in it every staging class that
/// is missing, tables first: the feature dataset with `reference` (its unset precisions completed with the defaults),
/// an index on "EntID" of every class that has the field, a spatial index on every feature class. Throws GeodataError
/// naming the class when a creation fails (the classes made before it stay); throws InvalidArgument for a path that
/// StagingStoreKind refuses.
std::shared_ptr<host::geodata::Workspace> CreateStagingGeodatabase(const host::FileSystemPath& path,
                                                                   const host::geometry::SpatialReference& reference);

}  // namespace mbx::tools::cad
