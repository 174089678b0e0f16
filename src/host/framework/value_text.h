#pragma once

// Values from the words a user types: one word, or several for a multi-value.
//
//     copy-features --in-features "city.gpkg/roads|where=lanes > 2"      a layer narrowed by a where clause
//     build-coverage --in-features "city.gpkg/parcels|type=POLYGON"     a coverage input with its feature type
//     import-cad --explode-complex true                                  or the domain's keyword
//     assign-cad-alias --aliases Layer=LYR Color=CLR                     value table rows
//     copy-features --field-mapping @map.json                            JSON, or a file holding it

#include <span>
#include <string>
#include <variant>

#include "host/framework/parameter.h"

namespace mbx::host::framework {

/// The value, or the reason the words cannot be one, in the user's terms ("expects a number, not \"abc\"").
/// Domains are checked later by validation, except that a boolean reads its domain's keywords.
std::variant<Value, std::string> ParseValue(const Parameter& parameter, std::span<const std::string> words);

/// "in_features" -> "in-features"; "Input_Files" -> "input-files".
std::string OptionName(std::string_view keyword);

}  // namespace mbx::host::framework
