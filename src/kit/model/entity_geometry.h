#pragma once
// What callers ask of any entity: its extents, a transformed copy, and the entities a complex one breaks into.
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/model/database.h"

namespace mbx::kit {

/// World extents of an entity; invalid for one without geometry (an empty text, an insert of a missing block).
/// Inserts include their block's entities; curves their full sweep, not only their end points.
Extents3d EntityExtents(const Entity& entity, const Database& db);
Extents3d BlockExtents(const BlockRecord& block, const Database& db);

/// A copy of the entity under an affine transform. Kinds that cannot take a non-uniform scale change kind: a circle
/// or arc becomes an ellipse; null when no kind can represent the result (a ray under a singular matrix).
std::unique_ptr<Entity> TransformedCopy(const Entity& entity, const Matrix3d& transform);

/// Limits that keep explosion finite on hostile drawings.
struct ExplodeLimits {
  int maxDepth = 16;                  ///< nested inserts; a block that contains itself stops here
  std::size_t maxEntities = 1 << 20;  ///< entities produced by one explode, MINSERT cells included
};

/// The entities of an insert's block in world coordinates: base point, scale, rotation and normal applied, every
/// MINSERT cell repeated, attribute definitions left out unless constant. Proxies give their stored graphics as
/// lines, polylines, circles, arcs and texts. Other kinds give nothing.
std::vector<std::unique_ptr<Entity>> Explode(const Entity& entity, const Database& db, ExplodeLimits limits = {});

/// Sets the "*Active" viewport and the header's extents to the model space's extents.
void ZoomToExtents(Database& db);

}  // namespace mbx::kit
