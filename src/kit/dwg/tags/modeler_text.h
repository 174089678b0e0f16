#pragma once

// The modeler's binary form, which a drawing from 2004 on may keep in place of the text, spelled as the text form
// that a DXF's solids, regions and bodies hold. Both forms carry the same records of the same values in the same
// order; they differ in how each value is written. A number, a link, a name and a string are written alike in any
// record, but a yes-or-no value is a word whose spelling depends on the record and its place there ("forward" or
// "reversed" of a face's sense, "F" or "I" of an interval's end), so it is spelled only in the records whose layout
// is known here.

#include <cstdint>
#include <span>
#include <string>

namespace mbx::kit::dwg {

/// The text of the binary modeler data `binary`, three header lines and a record a line, each line ended by a new
/// line, as unmasked text. Throws NotHeld, naming the record, where the data holds a value that cannot be spelled
/// here: a yes-or-no value of a record whose layout is not known, an enumeration (whose words only the modeler
/// knows), a tag of no known kind; and FormatError where the data ends inside a record.
std::string ModelerTextOfBinary(std::span<const std::uint8_t> binary);

}  // namespace mbx::kit::dwg
