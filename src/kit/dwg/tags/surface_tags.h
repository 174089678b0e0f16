#pragma once

// Surfaces both ways: the field lists of the five kinds as the tags that a DXF gives them, and back. A surface is a
// shape first (its modeler data as a solid's, then its isolines under AcDbSurface), then what its kind was made
// from, under the kind's own subclass: matrices as 16 tags of one code, row by row; angles in radians; and each
// entity it was made from as its object type (90), the number of bits it fills (90) and those bits in pieces of
// code 310. A lofted surface gives the number of its cross sections (90) and of its guides (91) before them, and
// after them whether it has a path (298) and the path where it has one.

#include <optional>
#include <string_view>
#include <variant>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/surface_fields.h"
#include "kit/model/database.h"
#include "kit/model/other_entities.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

using AnySurfaceFields = std::variant<PlaneSurfaceFields, ExtrudedSurfaceFields, SweptSurfaceFields,
                                      RevolvedSurfaceFields, LoftedSurfaceFields>;

/// The empty field list of the surface kind `dxfName` (PLANESURFACE, EXTRUDEDSURFACE, ...); none for another name.
std::optional<AnySurfaceFields> SurfaceFieldsOf(std::string_view dxfName);

/// The surface's tags in a DXF of version `to`, read from a drawing of version `from`. The modeler data goes as
/// ShapeTags gives it, which throws `NotHeld` where the version cannot hold it; a second body, which a DXF has no
/// place for, is not written (see HasSecondBody).
kit::TagList SurfaceTags(const AnySurfaceFields& f, Version from, Version to);

/// Whether the surface holds a second body beside its shape, which its tags go without.
bool HasSecondBody(const AnySurfaceFields& f);

/// The surface's fields from its tags, for a drawing of version `v`: its modeler data as ShapeOfTags reads a
/// solid's, which throws `NotHeld` where the version cannot hold it, then its own. Throws `std::runtime_error`
/// naming a tag that the fields have no place for.
AnySurfaceFields SurfaceOfTags(const kit::UnknownEntity& surface, const kit::Database& db, Version v);

}  // namespace mbx::kit::dwg
