#pragma once

// Registration of the library's classes in the registry, and their removal.
//
// For every class: CLSID\{id} with the program identifier, InprocServer32 with the module path and threading model,
// ProgID, VersionIndependentProgID and TypeLib; the keys "prefix.name" (with CurVer) and "prefix.name.1"; and the
// class's membership in two component categories. An earlier registration of the class, under any prefix, is
// removed first, so registering twice gives the same keys as registering once.

#include <span>
#include <string>
#include <string_view>

#include "frame/class_object_map.h"
#include "host/core/registry.h"

namespace mbx::frame {

inline constexpr std::string_view kProgIdPrefix = "kvorGeoprocessing";
inline constexpr long kProgIdVersion = 1;
inline constexpr host::ClassId kGeoprocessingTypeLibId = host::ParseGuid("{C031A050-82C6-4F8F-8836-5692631CFFE6}");
inline constexpr host::CategoryId kQuorvaleObjectsCategory = host::ParseGuid("{C0CE08F6-9CC1-11D0-B4AD-0000F8037368}");
inline constexpr std::string_view kQuorvaleObjectsDescription = "Quorvale Objects";
inline constexpr host::CategoryId kProgrammableCategory = host::ParseGuid("{40FC6ED5-2438-11CF-A3DB-080036F12502}");

/// Registers every entry in order; stops at the first class that cannot be registered (RegistryWriteFailed), leaving
/// the classes before it registered.
host::Status RegisterObjectMap(host::RegistryTree& registry, std::span<const ClassObjectMapEntry> map,
                               const host::ClassId& typeLib, std::string_view prefix, std::string_view modulePath);
host::Status UnregisterObjectMap(host::RegistryTree& registry, std::span<const ClassObjectMapEntry> map);

/// "Component Categories\{id}" with the description (its first 127 characters) under the locale 409.
host::Status RegisterComponentCategory(host::RegistryTree& registry, const host::CategoryId& category,
                                       std::string_view description);
host::Status UnregisterComponentCategory(host::RegistryTree& registry, const host::CategoryId& category);
/// "CLSID\{class}\Implemented Categories\{category}".
host::Status RegisterClassImplCategory(host::RegistryTree& registry, const host::ClassId& classId,
                                       const host::CategoryId& category);
host::Status UnregisterClassImplCategory(host::RegistryTree& registry, const host::ClassId& classId,
                                         const host::CategoryId& category);
bool RegisterErrorLookup(host::RegistryTree& registry, const host::ClassId& classId, const host::ClassId& lookup,
                         std::optional<std::string_view> text);

bool RegisterClassEntry(host::RegistryTree& registry, std::string_view prefix, const host::ClassId& typeLib,
                        std::string_view name, const host::ClassId& classId, ThreadingModel threadingModel,
                        std::string_view modulePath);
/// Removes the keys of a class registered under whatever prefix its program identifier names; true when nothing is
/// registered. `text` is the class name, alone or after a prefix and a dot.
bool UnregisterClassKeys(host::RegistryTree& registry, std::string_view text, const host::ClassId& classId);

}  // namespace mbx::frame
