#pragma once

// The tool interface that the host calls: the tool's names, its parameter list, validation and execution.

#include <span>
#include <string>
#include <string_view>

#include "host/core/counted_object.h"
#include "host/framework/environment.h"
#include "host/framework/messages.h"
#include "host/framework/parameter.h"
#include "host/framework/track_cancel.h"

namespace mbx::host::framework {

/// Every tool object answers this interface. Its QueryInterface, AddRef and Release reach the object's controlling
/// unknown, so an aggregated tool shares its outer object's identity. The host calls ParameterInfo, then fills values
/// and calls Validate after each change, then Execute once.
class IGPFunction : public IUnknown {
 public:
  static constexpr InterfaceId kId = ParseGuid("{371DD95A-3B31-4BCB-8429-51C0B7D404EE}");

  virtual std::string Name() const = 0;
  virtual std::string DisplayName() const = 0;
  /// A new parameter list with display texts, directions, types, domains and defaults; always succeeds.
  virtual Status ParameterInfo(ParameterArray* out) = 0;
  virtual ClassId DialogCLSID() const = 0;
  virtual std::string FullName() const = 0;
  virtual std::string HelpFile() const = 0;
  virtual int HelpContext() const = 0;
  virtual std::string MetadataFile() const = 0;
  /// The environment settings that the tool's runs read, by their names in `env`. Any other setting a host gives
  /// changes nothing in them.
  virtual std::span<const std::string_view> EnvironmentSettings() const = 0;
  /// Checks the values and leaves a message on each parameter that has a problem; with `updateValues` it also
  /// completes values (proposed outputs, domains that depend on inputs). A failure status means validation itself
  /// could not run; a bad value is a message, not a failure.
  virtual Status Validate(ParameterArray& values, bool updateValues, EnvironmentManager& environment) = 0;
  /// One run. Progress and cancel go through the tracker, messages to the sink.
  virtual Status Execute(ParameterArray& values, TrackCancel& trackCancel, EnvironmentManager& environment,
                         GPMessages& messages) = 0;

 protected:
  ~IGPFunction() = default;
};

}  // namespace mbx::host::framework
