#pragma once

// Field names made legal for the store that will hold them.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mbx::host::framework {

/// The naming rules of the three kinds of output store.
enum class FieldNameStore {
  Database,      ///< Single-file geodatabase: any length, SQL keywords allowed (every identifier is quoted).
  FileDatabase,  ///< Folder geodatabase: at most 64 characters, SQL keywords renamed.
  Folder,        ///< Shapefile table: at most 10 bytes.
};

/// One name that the checker had to change, and why.
struct FieldNameChange {
  std::size_t index = 0;
  std::string from;
  std::string to;
  std::string reason;
};

/// Makes a list of field names legal and unique for one store, keeping each name as close to the original as it can.
///
/// Names are checked as a whole list, not one by one: a name cut to 10 bytes can collide with a later name that was
/// legal all along, so uniqueness is settled only after every name has been made legal, and a duplicate is numbered
/// ("NAME_1") within the store's length limit. Names compare without regard to case, as the stores do.
class FieldChecker {
 public:
  explicit FieldChecker(FieldNameStore store) : store_(store) {}

  /// The corrected names, one per input name and in the same order. When `changes` is given, it receives one entry
  /// per changed name.
  std::vector<std::string> Check(std::span<const std::string> names,
                                 std::vector<FieldNameChange>* changes = nullptr) const;

  /// One name made legal on its own: illegal characters become "_", a leading digit gets "F" in front, a keyword
  /// gets "_" after it, and the name is cut to the store's limit at a character boundary.
  std::string LegalName(std::string_view name) const;

  /// The longest name the store accepts, in bytes; 0 for no limit.
  std::size_t MaximumLength() const;

 private:
  FieldNameStore store_;
};

}  // namespace mbx::host::framework
