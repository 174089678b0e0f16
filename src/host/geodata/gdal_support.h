#pragma once

// Small helpers around GDAL's error state, for the store's source files.

#include <string>

namespace mbx::host::geodata {

/// Silences GDAL's own printing for a scope and collects the last failure, so that the message reaches the user once,
/// inside our error, with the name of what failed.
class GdalErrorScope {
 public:
  GdalErrorScope();
  ~GdalErrorScope();
  GdalErrorScope(const GdalErrorScope&) = delete;
  GdalErrorScope& operator=(const GdalErrorScope&) = delete;

  /// Whether the library has reported a failure on this thread since the scope began or was last cleared.
  bool Failed() const;
  /// Forgets what the library has reported so far, for a scope that serves several calls.
  void Clear();
  /// The last failure's text, or "" when there was none.
  std::string Message() const;
  /// " (the message)" when there is one, for appending to our own text.
  std::string Cause() const;
};

void EnsureGdalRegistered();

}  // namespace mbx::host::geodata
