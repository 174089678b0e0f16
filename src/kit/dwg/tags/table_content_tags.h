#pragma once

// A table's content and geometry, which programs of 2007 and later keep beside the table entity and save so into
// files of every version, both ways between their field lists and the tags of a DXF. The content nests: its columns
// and rows, each row's cells, each cell's contents and formats, between marks of code 1 that open a part
// ("LINKEDTABLEDATACELL_BEGIN") and of code 309 that close it. Its values take the form of the version: before 2007
// a type and its data, from 2007 on flags, a unit, a format and the text shown besides, up to "ACVALUE_END".

#include <cstdint>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/table_content_fields.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/model/objects.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

class TagCursor;

/// A table format from its marks on ("TABLEFORMAT_BEGIN" to "TABLEFORMAT_END"), as cell styles, tables, rows, columns
/// and cells give it, its colours in the form of 2004. Throws `std::runtime_error` naming a tag out of its place.
TableFormat TableFormatOf(TagCursor& in);
/// A content format from its marks on ("CONTENTFORMAT_BEGIN" to "CONTENTFORMAT_END").
ContentFormat ContentFormatOf(TagCursor& in);

/// A table's content, held in the form of the version `t.from`, as the tags of a DXF of `t.to`, its texts decoded
/// from the Windows code page `t.codePage` where the drawing stores them narrow. Throws `std::runtime_error` where a
/// value holds more than the version's form can say (flags, a unit, a format or a text shown before 2007) or is of a
/// type that is given no tags here (a date, a point, a buffer), and where it names what the DXF lacks (`t.written`).
kit::TagList TableContentTags(TableContentFields f, const KindTranslation& t);

/// A table's geometry: its rows, columns and cells, each cell's size with its gaps and its contents' places and
/// sizes; the object a cell names, only where the DXF holds it.
kit::TagList TableGeometryTags(const TableGeometryFields& f, const HeldObject& held);

/// A table's content from its tags, in the form of the version `to`, its narrow texts in the Windows code page
/// `codePage`. Throws `std::runtime_error` naming a tag out of its place, a count that the tags cannot hold, or a
/// value that a drawing of `to` cannot hold.
TableContentFields TableContentOfTags(const kit::DbObject& content, Version to, int codePage);

}  // namespace mbx::kit::dwg
