#pragma once

// The objects of a drawing read from DXF, which the model keeps as their tags, as the field lists that write them
// in DWG. Each reads the tags in the order the exchange format gives them and throws `std::runtime_error` naming
// what the tags hold that the list has no field for, or a value that the version written cannot hold.

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/name_lookup.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/plain_object_fields.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/fields/wipeout_fields.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// Its maps' sources and files too; the values that 2007 added are kept for the caller to write or count.
MaterialFields MaterialOfTags(const kit::DbObject& material);
DictionaryVarFields DictionaryVarOf(const kit::DbObject& variable);
ScaleFields ScaleOf(const kit::DbObject& scale);
/// Its colours in the form of the version `v`.
MLeaderStyleFields MLeaderStyleOf(const kit::DbObject& style, Version v);
GroupFields GroupOf(const kit::DbObject& group);
/// Its pairs of entity and the handle it sorts as, in the order the tags give them.
SortEntsTableFields SortEntsTableOf(const kit::DbObject& table);
RasterVariablesFields RasterVariablesOf(const kit::DbObject& variables);
WipeoutVariablesFields WipeoutVariablesOf(const kit::DbObject& variables);
/// Its colour in the form of the version `v`.
SunFields SunOf(const kit::DbObject& sun, Version v);
/// Its colours in the form of the version `v`, from the tags of 2007, with a value each, or from those of later
/// versions, a list of properties: of those `later` counts the ones that came after 2007, which no version written
/// holds.
VisualStyleFields VisualStyleOf(const kit::DbObject& style, Version v, std::size_t& later);
/// Its rows' text styles by name; `form` is told the oldest version whose table styles hold all that the tags give
/// (2007 where the rows have a data format, 2004 otherwise), from which the style's translation takes it.
TableStyleFields TableStyleOf(const kit::DbObject& style, const NameLookup& names, Version& form);
/// Each cell style of it with its table format, whose colours keep the form of 2004 in every version.
CellStyleMapFields CellStyleMapOf(const kit::DbObject& map);
/// Its texts in the form of the version `v`, narrow ones in the Windows code page `codePage`.
XrecordFields XrecordOf(const kit::DbObject& record, Version v, int codePage);

}  // namespace mbx::kit::dwg
