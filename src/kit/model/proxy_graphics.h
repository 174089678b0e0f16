#pragma once
// The stored picture of a proxy entity, decoded into ordinary entities.
#include <memory>
#include <vector>

#include "kit/model/other_entities.h"

namespace mbx::kit {

/// Circles, arcs, polylines, polygons and texts of a proxy's graphics, in world coordinates, with the proxy's
/// properties. Unknown or damaged records end the decoding; what came before is kept. Never reads outside the bytes.
std::vector<std::unique_ptr<Entity>> DecodeProxyGraphics(const Proxy& proxy);

}  // namespace mbx::kit
