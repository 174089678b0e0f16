#pragma once

// The other way round from the object readers beside it (objects.h): the own fields of non-graphical objects that
// the model holds only as the bits of a DWG file, read through their field lists, as the tags that a DXF gives them,
// in the subclasses and codes that those readers take them from, so that what one writes the other reads back. Each
// list starts with its subclass marker, for a DXF writer to put after the object's common part.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/annotation_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/plain_object_fields.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/fields/wipeout_fields.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

/// Whether the DXF written holds the object of a handle, so that a link may name it.
using HeldObject = std::function<bool(std::uint64_t)>;

/// An extension record's values, each under its group code; its texts from the code page `windowsCodePage` where the
/// drawing (of `from`, before 2007) stores them narrow, and its cloning flag where a DXF of `to` holds one (from 2000
/// on). A value that names an object the DXF lacks names none.
kit::TagList XrecordTags(const XrecordFields& f, Version from, Version to, int windowsCodePage, const HeldObject& held);
kit::TagList ScaleTags(const ScaleFields& f);
kit::TagList DictionaryVarTags(const DictionaryVarFields& f);
/// A group, with those of its entities that the DXF holds.
kit::TagList GroupTags(const GroupFields& f, const HeldObject& held);
kit::TagList RasterVariablesTags(const RasterVariablesFields& f);
kit::TagList WipeoutVariablesTags(const WipeoutVariablesFields& f);
/// A multileader style, its colours as the 32-bit values of 2004 and later and its links to what the DXF holds.
kit::TagList MLeaderStyleTags(const MLeaderStyleFields& f, const HeldObject& held);
/// A visual style in the codes of each of its values that DXF files give before 2010. Its colours go as their
/// indexes, those of the faces, the edges and the silhouettes with their true colours; each other colour that is true
/// and no named index adds one to `withoutTrueColour`, written as the index 7.
kit::TagList VisualStyleTags(const VisualStyleFields& f, std::size_t& withoutTrueColour);
/// A material: its channels and maps, each map's matrix whole, and the lighting values of 2007 in a DXF of `to` from
/// 2007 on.
kit::TagList MaterialTags(const MaterialFields& f, Version to);
/// A table style: its flow and margins, then its data, title and header rows, each row's text style by the name
/// that `styleName` gives and its colours as indexes. Each colour that is true and no named index adds one to
/// `withoutTrueColour`, written as the index 7; each row whose data format of 2007 a DXF of `to` cannot hold (before
/// 2007) and that sets one adds one to `withoutFormat`.
kit::TagList TableStyleTags(const TableStyleFields& f, Version to,
                            const std::function<std::string(std::uint64_t)>& styleName, std::size_t& withoutTrueColour,
                            std::size_t& withoutFormat);
/// A block's drawing order: the block, then each entity the DXF holds with the handle it sorts as.
kit::TagList SortEntsTableTags(const SortEntsTableFields& f, const HeldObject& held);
/// A cell style map: each cell style's table format between the marks that open and close it, then its id, class and
/// name. Its colours go as indexes with their true colours and names; its links name only what the DXF holds.
kit::TagList CellStyleMapTags(const CellStyleMapFields& f, const HeldObject& held);
/// The sun: its colour as an index, with its true colour where it has one.
kit::TagList SunTags(const SunFields& f);
/// A data table: its columns, each with its type, name and a cell for each row; a reference to what the DXF lacks
/// names nothing.
kit::TagList DataTableTags(const DataTableFields& f, const HeldObject& held);
/// A layout's plot settings, and what its own part holds beyond what the model's layout keeps: the insertion base,
/// the coordinate system and its links. The settings' shading of 2004 and later goes only into a DXF of `to` that
/// holds it.
kit::TagList LayoutTags(const LayoutFields& f, Version to, const HeldObject& held);

}  // namespace mbx::kit::dwg
