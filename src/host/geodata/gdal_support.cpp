/*
 * Keeps GDAL quiet for the life of a scope object and reads the failure from GDAL's own last-error
 * state, so the object itself stores nothing.
 */
#include "host/geodata/gdal_support.h"

#include <cpl_error.h>
#include <gdal.h>

namespace mbx::host::geodata {

GdalErrorScope::GdalErrorScope() {
  // The handler goes on a stack, so scopes must end in reverse order; the reset keeps an earlier
  // failure from counting here.
  CPLPushErrorHandler(CPLQuietErrorHandler);
  CPLErrorReset();
}

GdalErrorScope::~GdalErrorScope() { CPLPopErrorHandler(); }

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): a question asked of one scope
bool GdalErrorScope::Failed() const {
  const CPLErr type = CPLGetLastErrorType();
  return type == CE_Failure || type == CE_Fatal;
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): a question asked of one scope
void GdalErrorScope::Clear() { CPLErrorReset(); }

std::string GdalErrorScope::Message() const {
  const char* text = CPLGetLastErrorMsg();
  return Failed() && text ? text : "";
}

std::string GdalErrorScope::Cause() const {
  const std::string text = Message();
  return text.empty() ? "" : " (" + text + ")";
}

void EnsureGdalRegistered() {
  // A function-local static runs its initializer once, even with several threads calling.
  static const bool registered = [] {
    GDALAllRegister();
    return true;
  }();
  (void)registered;
}

}  // namespace mbx::host::geodata
