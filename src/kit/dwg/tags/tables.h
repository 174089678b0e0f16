#pragma once

// Table entities read from DXF, which the model keeps as their tags, as the fields that write them in DWG: the
// insert of the block that draws the table, its rows and columns, and its cells, whose texts the exchange format
// gives as the version it was saved in holds them (a text before 2007, a value from then on).

#include <cstdint>
#include <vector>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/annotation_fields.h"
#include "kit/dwg/fields/table_content_fields.h"
#include "kit/dwg/fields/table_entity_fields.h"
#include "kit/model/database.h"
#include "kit/model/other_entities.h"

namespace mbx::kit::dwg {

/// Whether the entity of this DXF name is a table.
bool IsTaggedTable(std::string_view dxfName);

struct TaggedTable {
  TableEntityFields fields;
  /// The version whose form the cells came in: 2007 where they hold values, 2004 where they hold texts.
  Version form = Version::R2004;
  /// The entity's own picture (codes 92 and 310), in the proxy graphics form.
  std::vector<std::uint8_t> graphics;
};

/// The table's fields from its tags, in the form that the DXF gave them (`form`): the block named by code 2 and the
/// cells' text styles by name (code 7) are found in `db`. Throws `std::runtime_error` naming a tag that the fields
/// have no place for, a block or style that the drawing lacks, or what the table holds that is not carried (a cell
/// of a block, an override of the style).
TaggedTable TableOfTags(const kit::UnknownEntity& table, const kit::Database& db);

/// A table's geometry from its tags: its rows and columns (90, 91), then for each of its cells (92) the flags, the
/// size with its gaps and the object it names (93, 40, 41, 330), and the place and size of each of its contents (94
/// of them: 10, 11, 43 to 46 and 95). Throws `std::runtime_error` naming a tag out of its place.
TableGeometryFields TableGeometryOfTags(const kit::DbObject& geometry);

/// A data table from its tags, of either DXF name (DATATABLE, or ACDBDATATABLE as 2000 files have it): its flags,
/// columns, rows and name (70, 90, 91, 1), then each column's type and name (92, 2) and its cells, one a row, each
/// in the form of the column's type. Throws `std::runtime_error` naming a tag out of its place.
DataTableFields DataTableOfTags(const kit::DbObject& table);

}  // namespace mbx::kit::dwg
