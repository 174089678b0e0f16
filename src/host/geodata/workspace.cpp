/*
 * Decides which kind of store opens a path. OpenWorkspace refuses the in-memory name, then offers
 * the path to the registered openers, and last falls back on the extension and on what exists on
 * disk.
 */
#include "host/geodata/workspace.h"

#include <vector>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"

namespace mbx::host::geodata {
namespace {

// A function-local static is built on first use, so openers can be registered during static
// initialization in any order.
std::vector<WorkspaceOpener>& Openers() {
  static std::vector<WorkspaceOpener> openers;
  return openers;
}

}  // namespace

std::optional<DatasetEntry> Workspace::FindDataset(std::string_view name) {
  for (DatasetEntry& entry : Datasets())
    if (EqualsNoCase(entry.name, name)) return std::move(entry);
  return std::nullopt;
}

// Openers are tried in the order they were registered, and the first to return a workspace wins.
void RegisterWorkspaceOpener(WorkspaceOpener opener) { Openers().push_back(std::move(opener)); }

bool NamesInMemoryWorkspace(const FileSystemPath& path) {
  // Only the first component of a relative path counts, so an absolute path with that name in it
  // is not affected.
  if (path.IsAbsolute()) return false;
  const std::vector<std::string> components = path.Components();
  return !components.empty() && EqualsNoCase(components.front(), kInMemoryWorkspace);
}

std::shared_ptr<Workspace> OpenWorkspace(const FileSystemPath& path, OpenMode mode) {
  // A folder of that name would take what the caller means to lose with the run, and keep it.
  if (NamesInMemoryWorkspace(path)) throw GeodataError(Status::NotImplemented, std::string(kInMemoryRefusal));
  for (const WorkspaceOpener& opener : Openers())
    if (auto workspace = opener(path, mode)) return workspace;
  // Extensions go before the disk checks, so a .gdb directory is not taken for a plain folder.
  const std::string extension = path.Extension();
  if (EqualsNoCase(extension, "gpkg")) return OgrWorkspace::Open(path, WorkspaceKind::GeoPackage, mode);
  if (EqualsNoCase(extension, "gdb")) return OgrWorkspace::Open(path, WorkspaceKind::FileGeodatabase, mode);
  // Any other existing file opens read-only, whatever mode was asked for.
  if (path.IsFile()) return OgrWorkspace::Open(path, WorkspaceKind::ReadOnlySource, OpenMode::ReadOnly);
  if (path.IsDirectory() || mode == OpenMode::CreateIfMissing)
    return OgrWorkspace::Open(path, WorkspaceKind::Folder, mode);
  throw GeodataError(Status::FileNotFound, path.Text() + " does not exist");
}

}  // namespace mbx::host::geodata
