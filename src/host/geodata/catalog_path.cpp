#include "host/geodata/catalog_path.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {
namespace {

bool IsDatabase(std::string_view component) {
  const FileSystemPath p(component);
  return EqualsNoCase(p.Extension(), "gpkg") || EqualsNoCase(p.Extension(), "gdb");
}

FileSystemPath Prefix(const FileSystemPath& path, const std::vector<std::string>& parts, std::size_t count) {
  std::string text = path.IsAbsolute() ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += '/';
    text += parts[i];
  }
  return FileSystemPath(text);
}

// The files and folders a coverage consists of, and nothing else.
bool IsCoverageFolder(const FileSystemPath& path) {
  if (!path.IsDirectory() || !path.Join("prj.adf").IsFile() || !path.Join("coverage.gpkg").IsFile()) return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path.Text(), error)) {
    const std::string name = entry.path().filename().string();
    if (name != "prj.adf" && name.rfind("coverage.gpkg", 0) != 0) return false;
  }
  return !error;
}

/// Whether two datasets of folders share a file: "roads" and "lanes" are one when "lanes.shp" is a link of "roads.shp".
bool SameFolderDataset(const CatalogLocation& a, const CatalogLocation& b) {
  auto file = [](const CatalogLocation& location, std::string_view extension) {
    return location.workspace.Join(location.name).WithExtension(extension);
  };
  return std::ranges::any_of(std::array<std::string_view, 2>{"shp", "dbf"}, [&](std::string_view extension) {
    return SameFile(file(a, extension), file(b, extension));
  });
}

}  // namespace

CatalogLocation ParseCatalogPath(const FileSystemPath& path) {
  const auto parts = path.Components();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const FileSystemPath prefix = Prefix(path, parts, i + 1);
    // A coverage folder names its classes directly ("parcels/arc"); they live in its database.
    if (i + 2 == parts.size() && IsCoverageFolder(prefix)) return {prefix.Join("coverage.gpkg"), "", parts[i + 1]};
    if (!IsDatabase(parts[i]) && !(i + 1 < parts.size() && prefix.IsFile())) continue;
    CatalogLocation location{prefix, "", ""};
    const std::size_t rest = parts.size() - i - 1;
    if (rest == 1) location.name = parts[i + 1];
    if (rest == 2) {
      location.featureDataset = parts[i + 1];
      location.name = parts[i + 2];
    }
    if (rest > 2) throw GeodataError(Status::InvalidArgument, path.Text() + " has more levels than a database holds");
    return location;
  }
  const std::string extension = path.Extension();
  if (EqualsNoCase(extension, "shp") || EqualsNoCase(extension, "dbf")) {
    FileSystemPath folder = path.Parent();
    if (folder.IsEmpty()) folder = FileSystemPath(".");
    return {folder, "", path.BaseName()};
  }
  return {path, "", ""};
}

std::shared_ptr<Table> OpenTableAt(const FileSystemPath& catalogPath, OpenMode mode) {
  const CatalogLocation location = ParseCatalogPath(catalogPath);
  const auto workspace = OpenWorkspace(location.workspace, mode == OpenMode::CreateIfMissing ? OpenMode::Update : mode);
  if (location.name.empty() && workspace->Kind() != WorkspaceKind::ReadOnlySource)
    throw GeodataError(Status::InvalidArgument, catalogPath.Text() + " names a workspace, not a table");
  auto table = workspace->OpenTable(location.name);
  if (!location.featureDataset.empty() && !EqualsNoCase(table->FeatureDataset(), location.featureDataset))
    throw GeodataError(Status::FileNotFound, "There is no " + location.name + " in the feature dataset " +
                                                 location.featureDataset + " of " + location.workspace.Text());
  return table;
}

bool DatasetExists(const FileSystemPath& catalogPath) {
  const CatalogLocation location = ParseCatalogPath(catalogPath);
  if (!location.workspace.Exists()) return false;
  if (location.name.empty()) return true;
  try {
    const auto workspace = OpenWorkspace(location.workspace, OpenMode::ReadOnly);
    return workspace->FindDataset(location.name).has_value();
  } catch (const GeodataError&) {
    return false;
  }
}

void DeleteDatasetAt(const FileSystemPath& catalogPath, DatasetKind expected) {
  if (expected == DatasetKind::Raster || expected == DatasetKind::Drawing || expected == DatasetKind::Coverage) {
    // Whole files and folders: only of the kind the extension or contents promise.
    const std::string extension = catalogPath.Extension();
    bool matches = false;
    if (expected == DatasetKind::Raster)
      matches = catalogPath.IsFile() &&
                (EqualsNoCase(extension, "tif") || EqualsNoCase(extension, "tiff") || EqualsNoCase(extension, "img"));
    if (expected == DatasetKind::Drawing)
      matches = catalogPath.IsFile() &&
                (EqualsNoCase(extension, "dwg") || EqualsNoCase(extension, "dxf") || EqualsNoCase(extension, "dgn"));
    if (expected == DatasetKind::Coverage) matches = IsCoverageFolder(catalogPath);
    if (!catalogPath.Exists()) throw GeodataError(Status::FileNotFound, catalogPath.Text() + " does not exist");
    if (!matches)
      throw GeodataError(Status::InvalidArgument,
                         catalogPath.Text() + " is not the kind of dataset expected; it was left as it is");
    std::error_code error;
    if (expected == DatasetKind::Coverage) {
      std::filesystem::remove_all(catalogPath.Text(), error);
    } else {
      std::filesystem::remove(catalogPath.Text(), error);
      // A raster's side files (statistics, world file) go with it.
      for (const char* side : {".aux.xml", ".ovr"}) std::filesystem::remove(catalogPath.Text() + side, error);
      error.clear();
    }
    if (error) throw GeodataError(Status::Fail, "Unable to delete " + catalogPath.Text() + ": " + error.message());
    return;
  }
  const CatalogLocation location = ParseCatalogPath(catalogPath);
  if (location.name.empty())
    throw GeodataError(Status::InvalidArgument, catalogPath.Text() + " names a workspace, which is never deleted");
  const auto workspace = OpenWorkspace(location.workspace, OpenMode::Update);
  workspace->DeleteDataset(location.name, expected);
}

bool CatalogPathsOverlap(const FileSystemPath& output, const FileSystemPath& input) {
  const CatalogLocation out = ParseCatalogPath(output);
  const CatalogLocation in = ParseCatalogPath(input);
  const FileSystemPath outWorkspace = out.workspace.Resolved();
  const FileSystemPath inWorkspace = in.workspace.Resolved();
  const bool folder = !IsDatabase(out.workspace.FileName()) && out.workspace.IsDirectory();
  // A database file linked under a second name is the same database, and so are a folder's dataset files.
  if (outWorkspace == inWorkspace || SameFile(outWorkspace, inWorkspace)) {
    if (out.name.empty() || in.name.empty()) return true;
    // A folder's datasets are files, named as the file system names them; a database's names are case-blind.
    if (!folder) return EqualsNoCase(out.name, in.name);
    if (out.name == in.name) return true;
  }
  if (folder && !out.name.empty() && !in.name.empty() && SameFolderDataset(out, in)) return true;
  // One workspace inside the other (a database in a folder): only the outer side named as a whole workspace contains
  // the inner one; a shapefile beside a database holds nothing of it.
  if (PathsOverlap(outWorkspace, inWorkspace)) {
    const bool outputIsOuter = outWorkspace.Text().size() < inWorkspace.Text().size();
    return outputIsOuter ? out.name.empty() : in.name.empty();
  }
  return false;
}

}  // namespace mbx::host::geodata
