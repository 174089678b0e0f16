#pragma once

// The table of creatable classes: class identifier, registered name and class factory of every tool.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frame/class_factory.h"

namespace mbx::frame {

enum class ThreadingModel { Apartment = 0, Free = 1, Both = 2 };

struct ClassObjectMapEntry {
  host::ClassId classId;
  std::string className;  ///< the registered name: the part of the program identifier after its prefix
  host::Ref<host::IClassFactory> factory;
  std::array<std::optional<host::CategoryId>, 5> categories{};  ///< for a category entry the first is the category
  std::optional<host::ClassId> errorLookup;
  ThreadingModel threadingModel = ThreadingModel::Apartment;
  bool categoryEntry = false;
};

/// An entry for a tool class, with its own factory holding the table's reference.
template <ToolClass Tool>
ClassObjectMapEntry ToolEntry(std::string className, const host::ClassId& classId) {
  ClassObjectMapEntry entry;
  entry.classId = classId;
  entry.className = std::move(className);
  entry.factory = host::Ref<host::IClassFactory>::Adopt(new ToolClassFactory<Tool>(classId));
  return entry;
}

/// The same, for a tool class that names its identifier as `kClassId`.
template <ToolClass Tool>
requires requires { Tool::kClassId; }
ClassObjectMapEntry ToolEntry(std::string className) { return ToolEntry<Tool>(std::move(className), Tool::kClassId); }

/// The library's table, in registration order; built on first use, its factories released by ReleaseClassObjectMap
/// at unload (a factory the host still holds lives until the host releases it).
std::span<const ClassObjectMapEntry> ClassObjectMap();
void ReleaseClassObjectMap();

/// Hands out the factory of the first class entry with that identifier, through its QueryInterface;
/// ClassNotAvailable, with `out` untouched, when no entry has it.
host::Status GetClassObject(std::span<const ClassObjectMapEntry> map, const host::ClassId& classId,
                            const host::InterfaceId& iid, void** out);

/// Ok when no object is alive and no factory lock is held, else False.
host::Status CanUnloadNow();

}  // namespace mbx::frame
