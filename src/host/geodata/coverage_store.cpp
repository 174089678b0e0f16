/*
 * Builds a coverage folder, holding a database and a projection file, and swaps it into place as a
 * whole. The classes are written to a temporary folder, and only a finished one is renamed to the
 * target, so a failed or cancelled build leaves an existing coverage untouched. Replacing and
 * deleting both refuse an existing path that does not pass IsCoverage. A separate lookup tells
 * which fields of a class are computed.
 */
#include "host/geodata/coverage_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "base/replace_file.h"
#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"

namespace mbx::host::geodata {
namespace {

namespace fs = std::filesystem;

/// Removes a hidden folder on every way out unless the build kept it.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFolder() {
    std::error_code ignored;
    // The error code overload keeps the destructor from throwing, also while another exception is
    // on its way.
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const fs::path& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// The object id and the shape take positions 0 and 1, so the layer's own field i lies at i + 2.
// WriteLayer counts on that offset.
Fields LayerFields(const CoverageLayer& layer, const geometry::SpatialReference& reference) {
  Fields fields;
  Field id;
  id.name = "OBJECTID";
  id.type = FieldType::ObjectId;
  id.nullable = false;
  fields.Append(id);
  Field shape;
  shape.name = "Shape";
  shape.type = FieldType::Geometry;
  shape.geometryDef = GeometryDef{layer.geometryType, false, false, reference};
  fields.Append(shape);
  for (const Field& field : layer.fields) fields.Append(field);
  return fields;
}

void WriteLayer(Workspace& workspace, const CoverageLayer& layer, const geometry::SpatialReference& reference) {
  const auto table = workspace.CreateTable(layer.name, LayerFields(layer, reference));
  InsertCursor cursor = table->Insert();
  Row row = cursor.NewRow();
  const auto insert = [&](const CoverageRow& source) {
    // The row is reused, so a source with fewer values than the one before must not inherit the
    // rest.
    row.Clear();
    for (std::size_t i = 0; i < source.values.size(); ++i) row.SetValue(i + 2, source.values[i]);
    row.SetShape(source.shape);
    cursor.Insert(row);
  };
  for (const CoverageRow& source : layer.rows) insert(source);
  if (layer.nextRow) {
    // `made` is not reset between calls: whatever `nextRow` leaves unset is written again with the
    // next row.
    CoverageRow made;
    while (layer.nextRow(made)) insert(made);
  }
  cursor.Commit();
}

void WriteProjection(const fs::path& folder, const geometry::SpatialReference& reference) {
  // A coverage without a coordinate system still gets its projection file, empty: the file is what marks the folder
  // as a coverage, and without it no tool could open the classes.
  const std::string wkt = reference.IsUnknown() ? std::string() : reference.Wkt();
  std::ofstream out(folder / std::string(kCoverageProjectionName), std::ios::binary);
  out << wkt;
  // Closing flushes the buffer, so a write error such as a full disk can show up only now; the
  // test has to follow it.
  out.close();
  if (!out) throw GeodataError("cannot write " + std::string(kCoverageProjectionName));
}

}  // namespace

// This is the guard before a folder is replaced or deleted. It asks for the database alone, not
// the projection file.
bool IsCoverage(const FileSystemPath& path) { return path.IsDirectory() && path.Join(kCoverageDatabaseName).IsFile(); }

// The fixed class names are looked up first; other names are split at the first dot into a kind
// and a name. For "region.parks" the computed field is "parks#", while "section.bus" has "bus#",
// "bus-ID" and the fixed section fields. A class of neither form has none.
bool IsComputedCoverageField(std::string_view className, std::string_view fieldName) {
  static const std::map<std::string, std::vector<std::string>, std::less<>> kComputed{
      {"arc", {"FNODE#", "TNODE#", "LPOLY#", "RPOLY#", "LENGTH"}},
      {"node", {"NODE#"}},
      {"polygon", {"AREA", "PERIMETER", "POLY#"}},
      {"label", {"POLY#"}},
  };
  const auto is = [fieldName](std::string_view name) { return EqualsNoCase(fieldName, name); };
  if (const auto found = kComputed.find(FoldCase(className)); found != kComputed.end()) {
    return std::ranges::any_of(found->second, is);
  }
  const auto dot = className.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view kind = className.substr(0, dot);
  const std::string name(className.substr(dot + 1));
  if (EqualsNoCase(kind, "section")) {
    return std::ranges::any_of(std::initializer_list<std::string>{"ROUTELINK#", "ARCLINK#", "F-MEAS", "T-MEAS",
                                                                  "DIRECTION", name + "#", name + "-ID"},
                               is);
  }
  return (EqualsNoCase(kind, "region") || EqualsNoCase(kind, "route")) && is(name + "#");
}

// A missing path counts as already deleted.
void DeleteCoverage(const FileSystemPath& path) {
  if (!path.Exists()) return;
  if (!IsCoverage(path)) throw GeodataError(Status::AccessDenied, path.Text() + " exists and is not a coverage");
  std::error_code error;
  fs::remove_all(fs::path(path.Text()), error);
  if (error) throw GeodataError(Status::Fail, "Cannot delete the coverage " + path.Text() + ": " + error.message());
}

void WriteCoverage(const FileSystemPath& target, const std::vector<CoverageLayer>& layers,
                   const geometry::SpatialReference& reference, const std::function<bool()>& cancelled,
                   const std::function<void(Workspace&)>& addClasses) {
  const fs::path targetPath(target.Text());
  const bool replacing = target.Exists();
  if (replacing && !IsCoverage(target)) {
    throw GeodataError(Status::AccessDenied, target.Text() + " exists and is not a coverage");
  }
  try {
    // A rename cannot move a folder across file systems, so the staging folder has to lie beside
    // the target.
    TemporaryFolder staging(SiblingTemporaryPath(targetPath));
    fs::create_directory(staging.Path());
    {
      // The enclosing block lets go of the workspace before the folder is renamed, because Windows
      // refuses to rename a folder with open files in it. `addClasses` must therefore not hold on
      // to it.
      const auto workspace = OpenWorkspace(
          FileSystemPath((staging.Path() / std::string(kCoverageDatabaseName)).string()), OpenMode::CreateIfMissing);
      for (const CoverageLayer& layer : layers) {
        // Asked between layers only, so a layer that has begun is written to its end.
        if (cancelled && cancelled()) throw GeodataError(Status::Abort, "the build was cancelled");
        WriteLayer(*workspace, layer, reference);
      }
      if (addClasses) addClasses(*workspace);
    }
    WriteProjection(staging.Path(), reference);
    // The last chance to cancel: the swap that follows is not interrupted.
    if (cancelled && cancelled()) throw GeodataError(Status::Abort, "the build was cancelled");
    if (replacing) {
      // The old coverage goes aside first, so that a failed rename leaves it where it was.
      TemporaryFolder old(SiblingTemporaryPath(targetPath));
      // If this rename fails, the target is still in place and `old` has nothing to remove. After
      // a successful swap, the destructor of `old` deletes the former coverage.
      fs::rename(targetPath, old.Path());
      try {
        RenameOver(staging.Path(), targetPath);
      } catch (...) {
        std::error_code ignored;
        fs::rename(old.Path(), targetPath, ignored);
        // Releases the folder even if moving it back failed, since the destructor would otherwise
        // delete the only copy of the old coverage.
        old.Release();
        throw;
      }
    } else {
      RenameOver(staging.Path(), targetPath);
    }
    staging.Release();
  } catch (const GeodataError& error) {
    // Keeps the status, so callers can still tell a cancelled build (Abort) from a failed one.
    throw GeodataError(error.GetStatus(), "Cannot write the coverage " + target.Text() + ": " + error.what());
  } catch (const std::exception& error) {
    throw GeodataError(Status::Fail, "Cannot write the coverage " + target.Text() + ": " + error.what());
  }
}

}  // namespace mbx::host::geodata
