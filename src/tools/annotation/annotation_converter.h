#pragma once

// The conversion of text sources into one annotation class: the output's fields, its classes and symbols, and the
// annotations themselves with their boxes, sizes at the reference scale and attributes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/status.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/workspace.h"

namespace mbx::tools::annotation {

/// Numbers the levels (layer texts) in the order they are first met; equal texts, compared exactly, share one.
class LevelClassHash {
 public:
  std::optional<std::int32_t> Find(const std::string& key) const;
  /// 1 when the key was present and its value replaced, 0 when added.
  int Insert(const std::string& key, std::int32_t value);
  /// The key's index, a new one for a key not met before.
  std::int32_t IndexOf(const std::string& key);
  void Clear() { map_.clear(); }
  std::size_t Size() const { return map_.size(); }

 private:
  std::unordered_map<std::string, std::int32_t> map_;
  std::int32_t next_ = 0;
};

/// How a tool reads an input's levels and which of its attributes it carries.
class LevelRules {
 public:
  virtual ~LevelRules() = default;
  /// Whether the attribute at `position` is carried, and under which name (`name` comes in as the field's own).
  virtual bool FilterAttributeField(std::size_t position, std::string& name) const = 0;
  virtual std::string_view LevelFieldName() const = 0;
  /// The class key of a level value; -1 when the value cannot serve as a level.
  virtual std::int32_t ClassIndex(const host::Variant& level) = 0;
  /// The class name of a level value; nothing when it cannot serve as one.
  virtual std::optional<std::string> ClassName(const host::Variant& level) const = 0;
};

/// One usable input of a run.
struct AnnotationInput {
  std::string catalogPath;
  std::string name;         ///< the short name for messages and the error file
  std::string whereClause;  ///< "" for every text
  std::shared_ptr<host::geodata::AnnotationTextSource> source;
  std::map<std::size_t, std::size_t> fieldMap;  ///< attribute position -> output field position
};

struct ConversionOptions {
  double referenceScale = 0.0;
  bool classesFromLevels = true;
  bool matchSymbols = false;
  bool requireSymbol = false;
  bool autoCreate = true;
  bool autoUpdate = true;
  std::string linkedClass;     ///< "" when not feature-linked
  std::string featureDataset;  ///< "" for a class in the workspace itself
  std::string configKeyword;
  host::geometry::SpatialReference spatialReference;
  std::filesystem::path errorFolder;  ///< where the reject logs go
};

/// The metres of one unit of a coordinate system: 1 for none, 111,319.49 for a degree, the linear unit otherwise.
double UnitFactor(const host::geometry::SpatialReference& reference);

/// The input's short name: the last named component before the class, without its extension ("plan" for
/// "data/plan.dxf/Annotation"); either separator splits, and a bare name is its own parent.
std::string GetNameFromPath(std::string path);

/// A name that can be part of a file name: separators, dots at the start and control characters become "_".
std::string SanitiseFileName(std::string_view name);

/// Writes the inputs into a new annotation class `outputName` of `workspace`, stores its properties, indexes its class
/// ids and statuses and gives it its subtypes. The class keeps what was converted before a cancel, and the subtypes
/// added before it (none when it came during the conversion). Throws GeodataError when the output cannot be made or
/// written.
void ConvertAnnotations(host::geodata::Workspace& workspace, const std::string& outputName,
                        std::vector<AnnotationInput>& inputs, LevelRules& rules, const ConversionOptions& options,
                        host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages);

}  // namespace mbx::tools::annotation
