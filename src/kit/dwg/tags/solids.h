#pragma once

// Solids, regions and bodies read from DXF, which the model keeps as their tags, as the fields that write them in
// DWG: the modeler's data, enciphered in the exchange format as in the drawing's blocks, and the history a solid
// names. Proxy objects, whose data the exchange format carries as the drawing holds it, likewise.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kit/dwg/fields/other_entity_fields.h"
#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/objects/types.h"
#include "kit/model/database.h"
#include "kit/model/other_entities.h"

namespace mbx::kit::dwg {

/// The DWG type of a shape of this DXF name (3DSOLID, REGION, BODY); none for any other name.
std::optional<ObjectType> TaggedShapeType(std::string_view dxfName);

/// The shape's fields from its tags, for a drawing of version `v`: the modeler's text lines of codes 1 and 3 (a 3
/// continues the line before it), or, where a later DXF keeps the data in its ACDSDATA section, the binary form found
/// there under the entity's handle; and from 2007 on the history that a solid names (code 350). Throws `NotHeld`
/// where the modeler that wrote the data is newer than the one the version holds, and `std::runtime_error` naming a
/// tag that the fields have no place for or data that cannot be found.
Solid3dFields ShapeOfTags(const kit::UnknownEntity& shape, const kit::Database& db, Version v);

/// A proxy object's fields from its tags: the class that `classNumber` gives for the exchange format's class id
/// (code 91, 500 for the first class of the CLASSES section), the drawing format of its data (95) and whether the data
/// is in the exchange format's form (70), the data (310, of the size in bits 93) and the references (330 and 340
/// pointers, 350 and 360 owners) up to the 94 that ends them. Throws `std::runtime_error` naming what the fields have
/// no place for.
ProxyFields ProxyObjectOfTags(const kit::DbObject& proxy,
                              const std::function<std::uint32_t(std::int64_t)>& classNumber);

}  // namespace mbx::kit::dwg
