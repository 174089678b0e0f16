#pragma once

// A drawing read from DWG made whole for a DXF writer. The model holds some kinds of entity only as the bits of the
// file they were read from, which a save in DWG carries as they are; a DXF needs their tags. Here each such entity is
// read through its field list and given the tags that the DXF of the version written holds for it, kept on it as the
// tags of a DXF drawing are, so that the DXF writer, which knows nothing of DWG, writes it as it writes an entity
// read from DXF.

#include <string>
#include <vector>

#include "kit/model/database.h"
#include "kit/model/version.h"

namespace mbx::kit::dwg {

/// Places the file's non-graphical objects that the model holds only as their DWG bits into `db` as the objects of
/// a DXF of `version` (its dictionaries, layouts, extension records, scales and styles), and gives each entity that
/// the model holds only as its bits the tags of such a DXF. An entity or object that the version cannot hold, or
/// that no list here writes as tags, is left out (erased from the model, or not placed), and so is what it owns;
/// each such kind is said in one sentence of the result, with how many and why. Runs before the audit, so that the
/// audit finds the drawing's own dictionaries and layouts. A drawing that was not read from DWG is left as it is.
std::vector<std::string> PrepareForDxf(Database& db, kit::Version version);

}  // namespace mbx::kit::dwg
