#pragma once

// Feature attributes as coverage items: names that follow the coverage rules and fit in 16 bytes, and values of the
// six item kinds.

#include <string>
#include <string_view>
#include <vector>

#include "host/geodata/field.h"
#include "host/geodata/row.h"
#include "host/topology/engine_interface.h"

namespace mbx::tools::coverage {

inline constexpr std::size_t kItemNameBytes = 16;
inline constexpr std::int32_t kMaxItemTextWidth = 320;

/// A letter first, then letters, digits and # $ & * + - . / _.
bool IsValidCoverageItemName(std::string_view name);

/// `name`, or NAME_1, NAME_2, ... (always from the name passed in), the first that `fields` does not hold.
std::string MakeUniqueFieldName(const host::geodata::Fields& fields, const std::string& name);

/// The item names of a class's fields, in field order, "" for a field that carries no item (object id, shape, a
/// type without an item kind, a name that no prefix makes valid). A 64-bit integer field carries an item too. Names are
/// cut at a character boundary to 16 bytes and made unique among themselves, since two fields that agree in their first
/// 16 bytes would otherwise share one item and lose a column. `carried`, when given, holds one flag per field: a
/// coverage class given as input carries only the attributes that it marks, and the first of them becomes the item
/// "$ID".
std::vector<std::string> ItemNames(const host::geodata::Fields& fields, const std::vector<bool>& carried = {});

/// The items of one row under `names`. A null number is 0 and a null date stays null, never undefined bytes; a text is
/// cut at a character boundary to fit its width. A 64-bit integer field gives the widest integer item, or a double
/// item where `integersAsDoubles` (one flag per field) marks it.
std::vector<host::topology::EngineItem> ConvertFeatureAttributes(const host::geodata::Row& row,
                                                                 const std::vector<std::string>& names,
                                                                 const std::vector<bool>& integersAsDoubles = {});

/// The broken-down time of a date (days since 1899-12-30); nullopt outside 1 January 100 to 31 December 9999.
std::optional<std::tm> AutomationDateToTm(double date);

/// The field that stores an item, and the stored value of an item.
host::geodata::Field ItemField(const host::topology::EngineItem& item);
host::Variant ItemValue(const host::topology::EngineItem& item);

}  // namespace mbx::tools::coverage
