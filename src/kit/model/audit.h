#pragma once
// Checking and repairing a drawing before it is written, so a writer can rely on every reference resolving.
#include <string>
#include <vector>

#include "kit/model/database.h"

namespace mbx::kit {

struct AuditReport {
  struct Finding {
    std::string what;
    Handle object;
  };
  std::vector<Finding> errors;  ///< what was wrong; every error was fixed
  /// What the audit changed of what the drawing gave, for the user to be told whatever is written: objects that
  /// shared a handle with one before them and were given new ones.
  std::vector<std::string> told;
  std::size_t Count() const { return errors.size(); }
};

/// Ensures the standard tables, records, blocks, layouts and dictionaries exist; gives handles and owners where
/// missing; creates missing layers, linetypes and text styles that entities name (so no reference dangles); registers
/// applications named by extended data; and renames blocks without a name.
AuditReport Audit(Database& db);

}  // namespace mbx::kit
