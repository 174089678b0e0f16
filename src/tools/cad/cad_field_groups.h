#pragma once

// The groups of CAD property fields that a table can carry for an export, and the CAD names a field may be aliased
// to. Both are cut from the staging field tables, so a field added here has the name, type and width that the
// staging import writes and the export reads.

#include <array>
#include <span>
#include <string_view>

#include "cad/schema_names.h"
#include "host/geodata/field.h"

namespace mbx::tools::cad {

enum class CadFieldGroup { Entities = 0, LayerProps = 1, TextProps = 2, DocProps = 3, XDataProps = 4 };
inline constexpr std::array<CadFieldGroup, 5> kCadFieldGroups = {CadFieldGroup::Entities, CadFieldGroup::LayerProps,
                                                                 CadFieldGroup::TextProps, CadFieldGroup::DocProps,
                                                                 CadFieldGroup::XDataProps};

/// The fields a group adds to a table, in table order. The key that ties a staging row to its entity ("EntID",
/// "DocID" of a layer) is left out: it means nothing in a user's table.
std::span<const mbx::cad::CadFieldDef> FieldsToAdd(CadFieldGroup group);
/// The fields a group describes, the key included, as the staging class lists them.
std::span<const mbx::cad::CadFieldDef> FieldsDescribed(CadFieldGroup group);

/// A table field of the definition. A folder workspace (dBase) holds at most 254 characters in a text field, so
/// longer widths are cut there rather than refused.
host::geodata::Field ToTableField(const mbx::cad::CadFieldDef& definition, bool folderWorkspace);

/// The 26 CAD property names a field may be aliased to, in the order a user is offered them.
std::span<const std::string_view> CadAliasNames();
/// The names joined with commas and no blanks.
std::string_view CadAliasNameList();
/// The vocabulary's spelling of `name` (compared without regard to case), or "" when it is none of the 26.
std::string_view FindCadAliasName(std::string_view name);

}  // namespace mbx::tools::cad
