#pragma once

// Texts with fields as the tags of a DXF, and back: a field (its evaluator, its code with the fields it owns and the
// objects it names, its options and state, its data and the value it last gave) and the drawing's list of fields.
// A value gives its type and data; from 2007 on it opens with its flags and ends with its unit, its format and the
// text it shows. What one side writes the other reads back, in each version.

#include <cstdint>
#include <functional>

#include "kit/dwg/container/version.h"
#include "kit/dwg/fields/field_object_fields.h"
#include "kit/dwg/tags/object_tags.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// A field whose values are in the form of the version `to`, as the tags of a DXF of that version; its texts from the
/// Windows code page `windowsCodePage` where the values keep them narrow (before 2007). Of the objects its code names
/// only those the DXF holds are written; a field it owns that the DXF lacks throws `NotHeld`.
kit::TagList FieldTags(const FieldFields& f, Version to, int windowsCodePage, const HeldObject& held);
/// The list of fields, with those the DXF holds.
kit::TagList FieldListTags(const FieldListFields& f, const HeldObject& held);
/// Drops from a list of fields written as tags the entries that were unlinked ("0") once placing was done, and counts
/// it again.
void DropUnlinkedFields(kit::TagList& tags);

/// A field from its tags, its values in the form that the tags give them: `form` is told 2007 where they open with
/// their flags, and 2004 where they do not; its narrow texts in the Windows code page `windowsCodePage`. Throws
/// `std::runtime_error` naming a tag where its fields have another.
FieldFields FieldOfTags(const kit::DbObject& field, int windowsCodePage, Version& form);
/// A field from its tags in the form of the version `to`, naming only what `held` says the drawing written holds;
/// `find` gives the object of a handle. Throws `NotHeld` where it, or a field it owns, down the tree, cannot be said
/// in that version.
FieldFields FieldForVersion(const kit::DbObject& field, Version to, int windowsCodePage, const HeldObject& held,
                            const std::function<const kit::DbObject*(std::uint64_t)>& find);
/// Whether the field of `handle` is written in the version `to`: the drawing holds it, it can be said in that version,
/// and so can each field it hangs from.
bool FieldWritten(std::uint64_t handle, Version to, int windowsCodePage, const HeldObject& held,
                  const std::function<const kit::DbObject*(std::uint64_t)>& find);
FieldListFields FieldListOfTags(const kit::DbObject& list);

}  // namespace mbx::kit::dwg
