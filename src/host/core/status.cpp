#include "host/core/status.h"

namespace mbx::host {

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::Ok:
      return "S_OK";
    case Status::False:
      return "S_FALSE";
    case Status::NotImplemented:
      return "E_NOTIMPL";
    case Status::NoInterface:
      return "E_NOINTERFACE";
    case Status::Pointer:
      return "E_POINTER";
    case Status::Abort:
      return "E_ABORT";
    case Status::Fail:
      return "E_FAIL";
    case Status::Unexpected:
      return "E_UNEXPECTED";
    case Status::OutOfMemory:
      return "E_OUTOFMEMORY";
    case Status::InvalidArgument:
      return "E_INVALIDARG";
    case Status::AccessDenied:
      return "E_ACCESSDENIED";
    case Status::FileNotFound:
      return "ERROR_FILE_NOT_FOUND";
    case Status::NoAggregation:
      return "CLASS_E_NOAGGREGATION";
    case Status::ClassNotAvailable:
      return "CLASS_E_CLASSNOTAVAILABLE";
    case Status::RegistryWriteFailed:
      return "SELFREG_E_CLASS";
  }
  return "unknown status";
}

}  // namespace mbx::host
