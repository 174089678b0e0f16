#pragma once

// The annotation import tools: GPImportCadAnno (import-cad-annotation) turns a drawing's texts, GPImportCovAnno
// (import-coverage-annotation) a coverage's annotation subclasses into one annotation class at a reference scale.
// They are one implementation that differs in how an input's levels and attributes are read.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/class_id.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/gp_utilities.h"
#include "tools/annotation/annotation_converter.h"

namespace mbx::tools::annotation {

/// Positions of the values in both tools' parameter arrays.
enum AnnoParameter : std::size_t {
  kInputFeatures = 0,
  kOutputClass = 1,
  kReferenceScale = 2,
  kUseLevels = 3,
  kMatchSymbols = 4,
  kRequireSymbol = 5,
  kFeatureLinked = 6,
  kLinkedClass = 7,
  kAutoCreate = 8,
  kAutoUpdate = 9,
};

class AnnoImportBase : public host::framework::GPFunctionBase, public LevelRules {
 public:
  host::Status ParameterInfo(host::framework::ParameterArray* out) override;
  host::Status Validate(host::framework::ParameterArray& values, bool updateValues,
                        host::framework::EnvironmentManager& environment) override;
  host::Status Execute(host::framework::ParameterArray& values, host::framework::TrackCancel& trackCancel,
                       host::framework::EnvironmentManager& environment,
                       host::framework::GPMessages& messages) override;
  /// Overwrite, and the workspaces in which an output is proposed.
  std::span<const std::string_view> EnvironmentSettings() const override {
    static constexpr std::array kSettings{host::framework::env::kOverwriteOutput, host::framework::env::kWorkspace,
                                          host::framework::env::kScratchWorkspace};
    return kSettings;
  }

 protected:
  AnnoImportBase(std::string name, std::string displayName);

 private:
  /// The usable inputs: text sources (feature type 12); the others are listed in `skipped`. With `read` each source
  /// is read through, so that an unreadable one is skipped before anything is deleted.
  static std::vector<AnnotationInput> CollectInputs(const host::framework::ParameterArray& values,
                                                    std::vector<std::string>* skipped, bool read);
  void ProposeOutput(host::framework::ParameterArray& values, const host::framework::EnvironmentManager& env) const;

  host::framework::GPUtilities utilities_;
};

class GPImportCadAnno : public AnnoImportBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{ECF945F8-3045-4303-939B-760EA9D214FE}");
  static constexpr std::string_view kClassName = "GPImportCadAnno";
  static constexpr bool kAnswersClassId = true;
  GPImportCadAnno();

  bool FilterAttributeField(std::size_t position, std::string& name) const override;
  std::string_view LevelFieldName() const override { return "Layer"; }
  std::int32_t ClassIndex(const host::Variant& level) override;
  std::optional<std::string> ClassName(const host::Variant& level) const override;

 private:
  LevelClassHash levels_;  // lives as long as the tool: a second run numbers new levels after the first run's
};

class GPImportCovAnno : public AnnoImportBase {
 public:
  static constexpr host::ClassId kClassId = host::ParseGuid("{6AFAF2BC-6607-4B70-93C1-9C4655EDF1EE}");
  static constexpr std::string_view kClassName = "GPImportCovAnno";
  static constexpr bool kAnswersClassId = true;
  GPImportCovAnno();

  bool FilterAttributeField(std::size_t position, std::string& name) const override;
  std::string_view LevelFieldName() const override { return "$LEVEL"; }
  std::int32_t ClassIndex(const host::Variant& level) override;
  std::optional<std::string> ClassName(const host::Variant& level) const override;
};

}  // namespace mbx::tools::annotation
