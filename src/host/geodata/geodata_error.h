#pragma once

// The one exception type of the geodata layer. A failed read or write throws it; no cursor reports a failure as the
// end of its rows, and no write reports success unless the store took it.

#include <stdexcept>
#include <string>

#include "host/core/status.h"

namespace mbx::host::geodata {

class GeodataError : public std::runtime_error {
 public:
  GeodataError(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
  explicit GeodataError(const std::string& message) : GeodataError(Status::Fail, message) {}
  Status GetStatus() const { return status_; }

 private:
  Status status_;
};

/// The status with which the copy reports an output that already exists.
inline constexpr Status kOutputExists = static_cast<Status>(0x80040404u);

/// The status of a value that a run refuses before it changes anything, where validation could not tell: a field
/// that cannot serve as asked, an output that is the input, a field mapping that does not fit. The command exits
/// for it, as for an output that exists, with the status of a refused value rather than that of a failed run.
inline constexpr Status kValueRefused = static_cast<Status>(0x80040405u);

}  // namespace mbx::host::geodata
