#pragma once

// Status codes at the component boundary.
//
// Tools, factories and host operations return a Status; the first failing code is passed upward unchanged. The
// values are the familiar 32-bit result codes, so that a status logged or compared by number means what a caller of
// the component interfaces expects. Inside the library, ordinary C++ (values, exceptions caught at boundaries) is
// used instead.

#include <cstdint>
#include <string_view>

namespace mbx::host {

enum class Status : std::uint32_t {
  Ok = 0x00000000,
  False = 0x00000001,  ///< Succeeded, answering no (a cancelled tracker, an empty result).
  NotImplemented = 0x80004001,
  NoInterface = 0x80004002,
  Pointer = 0x80004003,  ///< A required out-argument was missing.
  Abort = 0x80004004,    ///< Cancelled through the cancel tracker.
  Fail = 0x80004005,     ///< An own failure without a more specific code.
  Unexpected = 0x8000FFFF,
  OutOfMemory = 0x8007000E,
  InvalidArgument = 0x80070057,
  AccessDenied = 0x80070005,
  FileNotFound = 0x80070002,
  NoAggregation = 0x80040110,        ///< CLASS_E_NOAGGREGATION
  ClassNotAvailable = 0x80040111,    ///< CLASS_E_CLASSNOTAVAILABLE
  RegistryWriteFailed = 0x80040201,  ///< SELFREG_E_CLASS
};

constexpr bool Succeeded(Status status) { return (static_cast<std::uint32_t>(status) & 0x80000000u) == 0; }
constexpr bool Failed(Status status) { return !Succeeded(status); }

/// The constant's name, for messages and tests ("E_FAIL").
std::string_view StatusName(Status status);

}  // namespace mbx::host
