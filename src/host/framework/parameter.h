#pragma once

// Parameters: how a tool declares what it takes, once, with display text, direction, type, default and domain.
//
// A tool's ParameterInfo returns a ParameterArray; the host (the command, a dialog) fills in values in that order,
// validating after each, and hands the same array to Validate and Execute. Options, help and defaults are derived from
// this one list; nobody keeps a second one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/framework/domain.h"
#include "host/framework/value.h"

namespace mbx::host::framework {

enum class ParameterDirection { Input = 0, Output = 1 };
struct OutputDescription;  // host/framework/output_description.h
enum class ParameterKind { Required = 0, Optional = 1, Derived = 2 };

/// What a value may be. A parameter may accept several kinds (a composite: "a workspace or a feature dataset").
enum class DataTypeKind {
  String,
  SqlExpression,
  Boolean,
  Long,
  Double,
  CellSize,        ///< a number, or the catalog path of a raster whose cell size is taken
  Field,           ///< a field name of the dependency's table
  FieldMapping,    ///< JSON text of the output fields and their sources
  Rows,            ///< value table rows such as FIELD=ALIAS
  Workspace,       ///< a geodatabase or a folder
  FeatureDataset,  ///< a dataset inside a geodatabase
  FeatureClass,
  FeatureLayer,  ///< a feature class, with an optional where clause
  Table,
  TableView,  ///< a table, with an optional where clause
  RasterDataset,
  Coverage,
  CoverageFeatureClass,  ///< a coverage input with an optional feature type
  AnnotationLayer,
  File,
  Folder,
  SpatialReference,
  LinearDistance,  ///< a number and its unit ("1 Centimeters"), or a number in the coordinate system's units
};

struct DataType {
  std::vector<DataTypeKind> kinds;  ///< one, or the members of a composite in their order
  bool multiValue = false;          ///< several values of these kinds

  static DataType Of(DataTypeKind kind) { return {{kind}, false}; }
  static DataType Composite(std::initializer_list<DataTypeKind> kinds) { return {kinds, false}; }
  static DataType MultiValue(DataTypeKind kind) { return {{kind}, true}; }
  bool Accepts(DataTypeKind kind) const;
  /// A dataset kind: the value is a catalog path.
  bool IsDataset() const;
};

/// The message that validation leaves on one parameter.
enum class MessageSeverity { None = 0, Informative = 1, Warning = 2, Error = 3 };
struct ParameterMessage {
  MessageSeverity severity = MessageSeverity::None;
  std::string text;
  std::int32_t code = 0;  ///< a status code that tells a host what went wrong, so that it can suggest what to do
};

struct Parameter {
  std::string name;         ///< the keyword: "in_features"; the command's option is "--in-features"
  std::string displayName;  ///< from the string table: "Input Features"
  ParameterDirection direction = ParameterDirection::Input;
  ParameterKind kind = ParameterKind::Required;
  DataType dataType;
  Domain domain;
  Value value;                            ///< starts as the default
  std::vector<std::string> dependencies;  ///< names of the parameters this one is worked out from
  std::string category;                   ///< a group heading for optional settings
  std::string environmentName;            ///< the environment setting whose value it takes by default
  bool enabled = true;
  bool altered = false;    ///< the user set the value
  bool validated = false;  ///< the value has been validated since it last changed
  ParameterMessage message;
  /// What Validate worked out of an output before it exists; shared, so that copies of the values stay cheap.
  std::shared_ptr<const OutputDescription> description;

  /// Sets a value as the user: marks it altered and not yet validated.
  void SetByUser(Value newValue);
};

using ParameterArray = std::vector<Parameter>;

/// The index of the named parameter (case-blind), or nullopt.
std::optional<std::size_t> FindParameter(const ParameterArray& parameters, std::string_view name);

/// Builds a parameter list in order, each entry declared once:
///
///     ParameterList list;
///     list.Add("in_features", LoadText(2043), DataType::Of(DataTypeKind::FeatureLayer));
///     list.Add("where_clause", LoadText(2031), DataType::Of(DataTypeKind::SqlExpression)).Optional()
///         .DependsOn("in_features");
///     return list.Take();
class ParameterList {
 public:
  class Entry {
   public:
    explicit Entry(Parameter& parameter) : parameter_(parameter) {}
    Entry& Optional() { return Kind(ParameterKind::Optional); }
    Entry& Derived() { return Kind(ParameterKind::Derived); }
    Entry& Output() {
      parameter_.direction = ParameterDirection::Output;
      return *this;
    }
    Entry& Kind(ParameterKind kind) {
      parameter_.kind = kind;
      return *this;
    }
    Entry& Default(Value value) {
      parameter_.value = std::move(value);
      return *this;
    }
    Entry& WithDomain(Domain domain) {
      parameter_.domain = std::move(domain);
      return *this;
    }
    Entry& DependsOn(std::string name) {
      parameter_.dependencies.push_back(std::move(name));
      return *this;
    }
    Entry& Category(std::string category) {
      parameter_.category = std::move(category);
      return *this;
    }
    Entry& Environment(std::string name) {
      parameter_.environmentName = std::move(name);
      return *this;
    }

   private:
    Parameter& parameter_;
  };

  /// Required input by default.
  Entry Add(std::string name, std::string displayName, DataType dataType);
  ParameterArray Take() { return std::move(parameters_); }

 private:
  ParameterArray parameters_;
};

}  // namespace mbx::host::framework
