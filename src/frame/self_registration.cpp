/*
 * Writes and deletes the registry keys for a table of classes through the RegistryTree that the
 * caller passes, keeping no state between calls. RegisterObjectMap walks the table and gives each
 * class to RegisterClassEntry, then adds the entry's own categories and its error lookup; a
 * category entry only gets its description written. UnregisterObjectMap walks the same kind of
 * table and takes out memberships first, then the class keys. Both directions meet in
 * UnregisterClassKeys, which RegisterClassEntry calls before its first write, so that old keys are
 * cleared without touching new ones.
 */
#include "frame/self_registration.h"

#include "base/utf8.h"

namespace mbx::frame {

using host::FormatGuid;
using host::RegistryPath;
using host::Status;

namespace {

// A longer description is cut to this length, not refused.
constexpr std::size_t kMaxCategoryDescription = 127;

// Apartment leaves the switch and shares the final return, so a value outside the three
// enumerators also gives "Apartment".
std::string_view ThreadingModelName(ThreadingModel model) {
  switch (model) {
    case ThreadingModel::Free:
      return "Free";
    case ThreadingModel::Both:
      return "Both";
    case ThreadingModel::Apartment:
      break;
  }
  return "Apartment";
}

// The empty value name addresses the key's default value. SetValue is not tried when the key
// cannot be created.
bool WriteKey(host::RegistryTree& registry, const std::string& path, std::string_view defaultValue) {
  return registry.CreateKey(path) && registry.SetValue(path, {}, defaultValue);
}

}  // namespace

Status RegisterComponentCategory(host::RegistryTree& registry, const host::CategoryId& category,
                                 std::string_view description) {
  const std::string path = RegistryPath({"Component Categories", FormatGuid(category)});
  const std::string_view cut = FirstCharacters(description, kMaxCategoryDescription);
  return registry.CreateKey(path) && registry.SetValue(path, "409", cut) ? Status::Ok : Status::Fail;
}

Status UnregisterComponentCategory(host::RegistryTree& registry, const host::CategoryId& category) {
  registry.DeleteTree(RegistryPath({"Component Categories", FormatGuid(category)}));
  return Status::Ok;  // a category that is not there is already removed
}

// The existence of the key is the whole membership; no value is written under it.
Status RegisterClassImplCategory(host::RegistryTree& registry, const host::ClassId& classId,
                                 const host::CategoryId& category) {
  const std::string path = RegistryPath({"CLSID", FormatGuid(classId), "Implemented Categories", FormatGuid(category)});
  return registry.CreateKey(path) ? Status::Ok : Status::Fail;
}

Status UnregisterClassImplCategory(host::RegistryTree& registry, const host::ClassId& classId,
                                   const host::CategoryId& category) {
  const std::string classKey = RegistryPath({"CLSID", FormatGuid(classId)});
  // Without a class key there can be no membership below it, so this counts as done.
  if (!registry.KeyExists(classKey)) return Status::Ok;
  const std::string categories = RegistryPath({classKey, "Implemented Categories"});
  registry.DeleteTree(RegistryPath({categories, FormatGuid(category)}));
  // The parent key goes only once its last category is gone; the class's other memberships keep it
  // alive.
  if (registry.KeyExists(categories) && registry.SubkeyNames(categories).empty()) registry.DeleteKey(categories);
  return Status::Ok;
}

// Picks the default value in three steps: the caller's text if one is given, even an empty one,
// then the program identifier registered for the lookup class, then a fixed name. The key lies
// below the class key, so deleting the class tree takes it along.
bool RegisterErrorLookup(host::RegistryTree& registry, const host::ClassId& classId, const host::ClassId& lookup,
                         std::optional<std::string_view> text) {
  const std::string path = RegistryPath({"CLSID", FormatGuid(classId), "ExtendedErrors", FormatGuid(lookup)});
  std::string value;
  if (text) {
    value = *text;
  } else if (auto progId = registry.ProgIdFromClassId(lookup)) {
    value = *progId;
  } else {
    value = "Error Lookup Service";
  }
  return WriteKey(registry, path, value);
}

// The name comes from `text` but the prefix comes from the registry. With "old.Tool.1" registered
// and `text` "new.Tool", name is "Tool" and oldPrefix is "old", so "old.Tool" and "old.Tool.1" are
// deleted together with the CLSID tree. A bare class name must hold no dot, because everything up
// to the first dot is taken for a prefix.
bool UnregisterClassKeys(host::RegistryTree& registry, std::string_view text, const host::ClassId& classId) {
  const auto dot = text.find('.');
  const std::string_view name = dot == std::string_view::npos ? text : text.substr(dot + 1);
  // Looked up before anything is deleted, since the old prefix is known only from this
  // registration.
  const auto progId = registry.ProgIdFromClassId(classId);
  if (!progId) return true;
  const auto progDot = progId->find('.');
  if (progDot == std::string::npos) return true;
  const std::string oldPrefix = progId->substr(0, progDot);
  if (!registry.DeleteTree(RegistryPath({"CLSID", FormatGuid(classId)}))) return false;
  const std::string versionIndependent = oldPrefix + "." + std::string(name);
  if (!registry.DeleteTree(versionIndependent)) return false;
  return registry.DeleteTree(versionIndependent + "." + std::to_string(kProgIdVersion));
}

// Writes the keys in sequence and stops at the first failure that it checks; a false return leaves
// the keys written up to then in place.
bool RegisterClassEntry(host::RegistryTree& registry, std::string_view prefix, const host::ClassId& typeLib,
                        std::string_view name, const host::ClassId& classId, ThreadingModel threadingModel,
                        std::string_view modulePath) {
  const std::string classText = FormatGuid(classId);
  // For prefix "kvorGeoprocessing" and name "GPFC2FC" this gives "kvorGeoprocessing.GPFC2FC", and
  // the versioned form below adds ".1".
  const std::string progIdIndependent = std::string(prefix) + "." + std::string(name);
  const std::string progId = progIdIndependent + "." + std::to_string(kProgIdVersion);
  const std::string classKey = RegistryPath({"CLSID", classText});

  // The server keys.
  UnregisterClassKeys(registry, progIdIndependent, classId);
  if (!WriteKey(registry, classKey, progIdIndependent)) return false;
  if (modulePath.empty()) return false;
  const std::string server = RegistryPath({classKey, "InprocServer32"});
  if (!WriteKey(registry, server, modulePath) ||
      !registry.SetValue(server, "ThreadingModel", ThreadingModelName(threadingModel))) {
    return false;
  }
  // Written again for each class, so the shared category has its description whichever class comes
  // first. Only the membership on the next line decides success.
  RegisterComponentCategory(registry, kQuorvaleObjectsCategory, kQuorvaleObjectsDescription);
  if (host::Failed(RegisterClassImplCategory(registry, classId, kQuorvaleObjectsCategory))) return false;

  // The program identifiers.
  if (!WriteKey(registry, progIdIndependent, progIdIndependent) ||
      !WriteKey(registry, RegistryPath({progIdIndependent, "CLSID"}), classText) ||
      !WriteKey(registry, RegistryPath({progIdIndependent, "CurVer"}), progId) ||
      !WriteKey(registry, progId, progIdIndependent) ||
      !WriteKey(registry, RegistryPath({progId, "CLSID"}), classText) ||
      !WriteKey(registry, RegistryPath({classKey, "VersionIndependentProgID"}), progIdIndependent) ||
      !WriteKey(registry, RegistryPath({classKey, "ProgID"}), progId) ||
      !WriteKey(registry, RegistryPath({classKey, "TypeLib"}), FormatGuid(typeLib))) {
    return false;
  }
  return host::Succeeded(RegisterClassImplCategory(registry, classId, kProgrammableCategory));
}

Status RegisterObjectMap(host::RegistryTree& registry, std::span<const ClassObjectMapEntry> map,
                         const host::ClassId& typeLib, std::string_view prefix, std::string_view modulePath) {
  Status result = Status::Ok;
  for (const auto& entry : map) {
    // An empty class name ends the table, even when the span is longer.
    if (entry.className.empty()) break;
    if (entry.categoryEntry) {
      // For a category entry, className serves as the description and only the first category slot
      // is read.
      if (entry.categories[0]) result = RegisterComponentCategory(registry, *entry.categories[0], entry.className);
    } else if (!RegisterClassEntry(registry, prefix, typeLib, entry.className, entry.classId, entry.threadingModel,
                                   modulePath)) {
      result = Status::RegistryWriteFailed;
    } else {
      for (const auto& category : entry.categories) {
        // Empty slots are skipped. The break leaves only this inner loop; the failed result then
        // ends the outer one below.
        if (category && host::Failed(RegisterClassImplCategory(registry, entry.classId, *category))) {
          result = Status::Fail;
          break;
        }
      }
      // The error lookup is added only after every membership was written, and its outcome does
      // not change the result. Passing nullopt lets RegisterErrorLookup choose the text itself.
      if (host::Succeeded(result) && entry.errorLookup) {
        RegisterErrorLookup(registry, entry.classId, *entry.errorLookup, std::nullopt);
      }
    }
    if (host::Failed(result)) break;
  }
  return result;
}

Status UnregisterObjectMap(host::RegistryTree& registry, std::span<const ClassObjectMapEntry> map) {
  Status result = Status::Ok;
  for (const auto& entry : map) {
    if (entry.className.empty()) break;
    if (entry.categoryEntry) {
      if (entry.categories[0]) result = UnregisterComponentCategory(registry, *entry.categories[0]);
      continue;
    }
    // A failed membership does not end this loop, and the class keys are still removed afterwards;
    // the walk stops only after that.
    for (const auto& category : entry.categories) {
      if (category && host::Failed(UnregisterClassImplCategory(registry, entry.classId, *category))) {
        result = Status::Fail;
      }
    }
    // The class name goes in without a prefix, as UnregisterClassKeys finds the registered one.
    if (!UnregisterClassKeys(registry, entry.className, entry.classId)) result = Status::RegistryWriteFailed;
    if (host::Failed(result)) break;
  }
  return result;
}

}  // namespace mbx::frame
