#pragma once

// The environment of a run: settings that hold for every tool unless a parameter says otherwise.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "host/core/envelope.h"

namespace mbx::host::framework {

/// Names of the settings, as tools and parameters refer to them.
namespace env {
inline constexpr std::string_view kOverwriteOutput = "overwriteOutput";
inline constexpr std::string_view kExtent = "extent";
inline constexpr std::string_view kOutputCoordinateSystem = "outputCoordinateSystem";
inline constexpr std::string_view kXYTolerance = "XYTolerance";
inline constexpr std::string_view kOutputZFlag = "outputZFlag";
inline constexpr std::string_view kOutputMFlag = "outputMFlag";
inline constexpr std::string_view kWorkspace = "workspace";
inline constexpr std::string_view kScratchWorkspace = "scratchWorkspace";
inline constexpr std::string_view kConfigKeyword = "configKeyword";
}  // namespace env

/// Settings by name, as text. Typed readers give nullopt for a setting that is missing or does not read as its type.
/// The Z and M flags read "Enabled", "Disabled" or "Same As Input".
class EnvironmentManager {
 public:
  void Set(std::string_view name, std::string value);
  void Remove(std::string_view name);
  std::optional<std::string> Get(std::string_view name) const;

  bool OverwriteOutputs() const;
  void SetOverwriteOutputs(bool overwrite);
  /// "XMIN,YMIN,XMAX,YMAX" (also with blanks between).
  std::optional<WKSEnvelope> Extent() const;
  std::optional<double> XYTolerance() const;

 private:
  std::map<std::string, std::string, NoCaseLess> settings_;
};

/// Reads "XMIN,YMIN,XMAX,YMAX" or "XMIN YMIN XMAX YMAX" without the locale; nullopt for anything else.
std::optional<WKSEnvelope> ParseExtent(std::string_view text);

}  // namespace mbx::host::framework
