#pragma once

// The schema of a copy's output: an object id, a shape for features, then the mapped fields.

#include <optional>
#include <string>
#include <vector>

#include "host/framework/field_checker.h"
#include "host/framework/field_mapping.h"
#include "host/geodata/field.h"
#include "host/geodata/workspace.h"

namespace mbx::tools::copy {

/// The output's fields, and for each field map the index of the field it fills (nullopt when the map was dropped:
/// an object id or shape in the mapping, which the output has already).
struct OutputSchema {
  host::geodata::Fields fields;
  std::vector<std::optional<std::size_t>> mapTargets;
};

/// Builds the field list the output is created with: "OID" (not nullable), "Shape" when `shape` is given, then each
/// mapped field except object ids and shapes. Reals with a scale are widened: a double of precision below 8 gets 38,
/// so that its digits before the point survive. Mapped fields are nullable everywhere: a .dbf table stores a null as
/// blanks and reads it back as null, and a field declared not nullable there would make the store refuse every row
/// with a missing value. The names are then made legal for the store, and the field map targets follow the renaming,
/// so that a renamed column still receives its data.
OutputSchema BuildOutputSchema(const host::framework::FieldMapping& mapping,
                               const std::optional<host::geodata::GeometryDef>& shape,
                               host::geodata::WorkspaceKind store,
                               std::vector<host::framework::FieldNameChange>* changes);

/// The field checker's rules for a kind of workspace.
host::framework::FieldNameStore NameStoreOf(host::geodata::WorkspaceKind kind);

}  // namespace mbx::tools::copy
