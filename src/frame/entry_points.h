#pragma once

// The library's four exports, the only names it shows to whoever loads it.

#include "host/core/counted_object.h"

extern "C" {
mbx::host::Status DllGetClassObject(const mbx::host::ClassId& classId, const mbx::host::InterfaceId& iid, void** out);
mbx::host::Status DllCanUnloadNow();
/// Registers the library's classes in the process registry.
mbx::host::Status DllRegisterServer();
mbx::host::Status DllUnregisterServer();
}

/// Their types, for a host that looks them up by name.
using DllGetClassObjectFunction = decltype(&DllGetClassObject);
using DllCanUnloadNowFunction = decltype(&DllCanUnloadNow);
using DllRegisterServerFunction = decltype(&DllRegisterServer);
using DllUnregisterServerFunction = decltype(&DllUnregisterServer);
