#pragma once

// The component object that every tool is: the counted base, then the tool (its GPFunctionBase part and fields).

#include <string_view>
#include <type_traits>

#include "host/core/counted_object.h"
#include "host/framework/gp_function_base.h"

namespace mbx::frame {

/// What the frame needs of a tool class:
///
///     class GPFC2FC : public host::framework::GPFunctionBase {
///      public:
///       static constexpr std::string_view kClassName = "GPFC2FC";  // the class name it answers
///       static constexpr bool kAnswersClassId = true;              // false: GetClassID is not implemented
///       GPFC2FC();                                                 // builds GPFunctionBase(name,
///       kGPToolDialogClassId)
///       ...ParameterInfo, Validate, Execute...
///     };
///
/// A tool that answers one more interface adds `host::Status QueryToolInterface(const host::InterfaceId&, void**)`,
/// answering NoInterface for everything else.
template <class Tool>
concept ToolClass = std::is_base_of_v<host::framework::GPFunctionBase, Tool> && requires {
  { Tool::kClassName } -> std::convertible_to<std::string_view>;
  { Tool::kAnswersClassId } -> std::convertible_to<bool>;
};

/// One tool object. Its IGPFunction part hands QueryInterface, AddRef and Release to the controlling unknown, so an
/// aggregated tool shares its outer object's identity and count; its own unknown answers IGPFunction, the tool's
/// extra interface, then what the base answers.
template <ToolClass Tool>
class GPToolObject final : public host::ComObjectBase, public Tool {
 public:
  GPToolObject(host::IUnknown* outer, const host::ClassId& classId) : host::ComObjectBase(outer), classId_(classId) {}

  host::Status QueryInterface(const host::InterfaceId& iid, void** out) override {
    return ControllingUnknown()->QueryInterface(iid, out);
  }
  std::uint32_t AddRef() override { return ControllingUnknown()->AddRef(); }
  std::uint32_t Release() override { return ControllingUnknown()->Release(); }

  host::Status InternalQueryInterface(const host::InterfaceId& iid, void** out) override {
    if (!out) return host::Status::Pointer;
    if (iid == host::framework::IGPFunction::kId) {
      auto* function = static_cast<host::framework::IGPFunction*>(this);
      *out = function;
      function->AddRef();
      return host::Status::Ok;
    }
    if constexpr (requires(Tool & tool) { tool.QueryToolInterface(iid, out); }) {
      if (host::Succeeded(Tool::QueryToolInterface(iid, out))) {
        static_cast<host::framework::IGPFunction*>(this)->AddRef();
        return host::Status::Ok;
      }
    }
    return host::ComObjectBase::InternalQueryInterface(iid, out);
  }

  std::string_view GetClassName() const override { return Tool::kClassName; }

  host::Status GetClassID(host::ClassId* out) const override {
    if constexpr (Tool::kAnswersClassId) {
      if (!out) return host::Status::Pointer;
      *out = classId_;
      return host::Status::Ok;
    } else {
      return host::ComObjectBase::GetClassID(out);
    }
  }

 private:
  host::ClassId classId_;
};

}  // namespace mbx::frame
