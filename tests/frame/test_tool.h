/*
 * The tool template does as little as the interface allows: it reports one text parameter, accepts
 * whatever it is asked to validate and does no work when executed. Its constructor and destructor
 * keep a shared count of live instances. The flag argument gives two separate classes that differ
 * in their name and in kAnswersClassId. The identifiers at the end are parsed at compile time.
 */
#pragma once

// A minimal tool for the frame's tests: the frame must work for any tool class, so its tests use their own.

#include "host/framework/gp_function_base.h"

namespace mbx::frame::testing {

// One counter serves the whole test program and both instantiations of the tool, so an instance
// that is not destroyed shows as a count that stays above its earlier value.
inline int liveTools = 0;

template <bool AnswersClassId>
class TestTool : public host::framework::GPFunctionBase {
 public:
  static constexpr std::string_view kClassName = AnswersClassId ? "GPTestTool" : "GPTestToolWithoutId";
  static constexpr bool kAnswersClassId = AnswersClassId;

  TestTool() : GPFunctionBase("TestTool", host::framework::kGPToolDialogClassId) { ++liveTools; }
  ~TestTool() override { --liveTools; }

  host::Status ParameterInfo(host::framework::ParameterArray* out) override {
    host::framework::ParameterList list;
    list.Add("in_value", "Input", host::framework::DataType::Of(host::framework::DataTypeKind::String));
    *out = list.Take();
    return host::Status::Ok;
  }
  host::Status Validate(host::framework::ParameterArray&, bool, host::framework::EnvironmentManager&) override {
    return host::Status::Ok;
  }
  host::Status Execute(host::framework::ParameterArray&, host::framework::TrackCancel&,
                       host::framework::EnvironmentManager&, host::framework::GPMessages&) override {
    return host::Status::Ok;
  }
};

inline constexpr host::ClassId kTestClassId = host::ParseGuid("{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}");
inline constexpr host::ClassId kOtherClassId = host::ParseGuid("{98105431-2B09-434B-BC12-D9A4C43B4B09}");
inline constexpr host::ClassId kUnlistedClassId = host::ParseGuid("{69D19000-EC86-4BAA-B625-A5D4FC437D94}");
inline constexpr host::InterfaceId kUnknownInterface = host::ParseGuid("{11111111-2222-3333-4444-555555555555}");

}  // namespace mbx::frame::testing
