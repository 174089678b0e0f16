#pragma once

// The other way round from the tag readers beside it: the own fields of entities that the model holds only as the
// bits of a DWG file, read through their field lists, as the tags that a DXF of a version gives them, in the
// subclasses and codes that those readers take them from. Each list of tags starts with its subclass marker, so that
// a DXF writer puts it after the entity's common part as it puts any tags that it keeps.

#include <functional>
#include <string>
#include <string_view>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/annotation_fields.h"
#include "kit/dwg/fields/carried_entity_fields.h"
#include "kit/dwg/fields/multileader_fields.h"
#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/fields/table_entity_fields.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/fields/wipeout_fields.h"
#include "kit/model/tag.h"

namespace mbx::kit::dwg {

/// A solid, region or body: its modeler text, enciphered as both formats keep it, in lines of code 1 that code 3
/// continues past 255 bytes; data in the modeler's binary form is spelled as that text first (ModelerTextOfBinary).
/// Throws `NotHeld` where a DXF of version `to` cannot hold the data, read from a drawing of version `from`: data of
/// a modeler newer than the one the version holds, or binary data holding a value that the text is not spelled for.
kit::TagList ShapeTags(const ModelerData& data, Version from, Version to);

/// A feature control frame, its dimension style by name.
kit::TagList ToleranceTags(const ToleranceFields& f, std::string_view dimStyle);
/// A wipeout, laid out as the raster image it is, with the links to its definition and reactor it has.
kit::TagList WipeoutTags(const WipeoutFields& f);
/// A paper-space viewport, `id` its number in its layout (1 for the sheet's own) as the exchange format gives it. A
/// DXF of R14 holds only its window, and one read from R14 has only that: the view of either lies in the extended
/// data. The fields of later versions than `to` are not written, and the links that are 0 not either.
kit::TagList ViewportTags(const ViewportFields& f, int id, Version from, Version to);
/// A multileader: its context with its leaders, their lines and its content in the groups that the exchange format
/// opens and closes, then what it overrides of its style. Colours are given as the 32-bit values of 2004 and later,
/// made from the index where the drawing keeps that alone.
kit::TagList MultiLeaderTags(const MultiLeaderFields& f);
/// A table: the insert of the block `blockName` that draws it, then its rows, columns and cells, each cell's text in
/// the form that DXF files give before 2007 (which the fields must hold: see TableEntityFields::Translate) and its
/// text style by the name that `styleName` gives, none where that is empty.
kit::TagList TableTags(const TableEntityFields& f, std::string_view blockName,
                       const std::function<std::string(std::uint64_t)>& styleName);
/// A light, its angles in degrees and its colour as an index and, where it has one, a true colour.
kit::TagList LightTags(const LightFields& f);

}  // namespace mbx::kit::dwg
