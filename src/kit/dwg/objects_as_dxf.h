#pragma once

// The kit's face, within: the non-graphical objects of a drawing read from DWG placed in its model for a DXF writer.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/dwg/container/container.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// Every handle of the model: its tables and records, blocks and entities with their attributes and vertices, and
/// objects.
std::set<std::uint64_t> HandlesOf(const Database& db);

/// What placing the file's objects did: the sentences that say what it left out, by kind, and the handles of all
/// it left out, which no count of the file's other objects counts again.
struct PlacedObjects {
  std::vector<std::string> said;
  std::set<std::uint64_t> leftOut;
};

/// Places into `db` the non-graphical objects of `source`, the file it was read from, that the model does not hold
/// yet, as the objects that a DXF of `to` holds: dictionaries, layouts and multiline styles as the model's own
/// classes, extension records, scales, groups, multileader styles and the plain variables as their tags, the
/// named-object dictionary first. The dictionaries then name the file's own objects. An object of a kind that `to`
/// cannot hold, that no list here writes, or whose fields cannot be read is left out with what it owns, and the
/// entries and links that named it name it no more.
PlacedObjects PlaceObjectsForDxf(Database& db, const Container& source, Version to);

}  // namespace mbx::kit::dwg
