#pragma once

// Catalog paths: a workspace on disk followed by names inside it ("city.gpkg/dataset/roads", "out/roads.shp").

#include <memory>
#include <optional>
#include <string>

#include "host/core/file_system_path.h"
#include "host/geodata/workspace.h"

namespace mbx::host::geodata {

struct CatalogLocation {
  FileSystemPath workspace;
  std::string featureDataset;  ///< "" for none
  std::string name;            ///< "" when the path names the workspace itself
};

/// Splits a catalog path at the first component that is a database (".gpkg", ".gdb"): what follows is an optional
/// feature dataset and a name. A ".shp" or ".dbf" file lies in its folder workspace under its base name; any other
/// existing file is a read-only source whose only or first layer is meant. Throws GeodataError when the path has
/// more levels than a store allows.
CatalogLocation ParseCatalogPath(const FileSystemPath& path);

/// The table named by a catalog path; throws GeodataError (FileNotFound) when it does not exist.
std::shared_ptr<Table> OpenTableAt(const FileSystemPath& catalogPath, OpenMode mode = OpenMode::ReadOnly);
/// Whether the catalog path names an existing dataset; opens nothing for writing.
bool DatasetExists(const FileSystemPath& catalogPath);
/// Deletes the dataset a catalog path names, only when it is of kind `expected`.
void DeleteDatasetAt(const FileSystemPath& catalogPath, DatasetKind expected);

/// True when the output and the input are the same dataset, or one contains the other (a workspace and a table in
/// it), comparing resolved paths and names case-blind inside databases.
bool CatalogPathsOverlap(const FileSystemPath& output, const FileSystemPath& input);

}  // namespace mbx::host::geodata
