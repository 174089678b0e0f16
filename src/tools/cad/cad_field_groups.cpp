/*
 * Maps each field group to a staging table and two start positions, from which the two field lists
 * are cut as views, not copies. Separately holds the fixed list of alias names, which is offered
 * whole, joined into one string or searched.
 */
#include "tools/cad/cad_field_groups.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "base/utf8.h"

namespace mbx::tools::cad {
namespace {

using mbx::cad::CadFieldDef;

// The fields before a start position are the ones that list leaves out.
struct GroupRange {
  const std::vector<CadFieldDef>& (*table)();
  std::size_t firstAdded;      // 1-based positions in the table
  std::size_t firstDescribed;  // likewise; the table's last field ends both
};

// For Entities the positions 3 and 2 mean that adding skips the table's first two fields and
// describing skips only the first. DocProps starts both lists at 3, so they are the same there.
GroupRange RangeOf(CadFieldGroup group) {
  switch (group) {
    case CadFieldGroup::Entities:
      return {&mbx::cad::EntityFields, 3, 2};
    case CadFieldGroup::LayerProps:
      return {&mbx::cad::CadLayerFields, 3, 2};
    case CadFieldGroup::TextProps:
      return {&mbx::cad::TxtPropFields, 3, 2};
    case CadFieldGroup::DocProps:
      return {&mbx::cad::CadDocFields, 3, 3};
    case CadFieldGroup::XDataProps:
      return {&mbx::cad::XDataFields, 3, 2};
  }
  return {&mbx::cad::XDataFields, 4, 4};
}

// `firstPosition` must be at least 1, since 1 is subtracted from it unsigned. A position past the
// end gives an empty span: with 3 fields, 3 yields the last one and 4 yields none.
std::span<const CadFieldDef> From(const std::vector<CadFieldDef>& table, std::size_t firstPosition) {
  const std::span<const CadFieldDef> all(table);
  return firstPosition > all.size() ? all.last(0) : all.subspan(firstPosition - 1);
}

// Change the count together with the list: with too few names the array still compiles and ends in
// empty ones.
constexpr std::array<std::string_view, 26> kAliasNames = {
    "CadType", "Level",     "Color",    "LineWt",   "Layer",     "RefName", "Class",   "Linetype", "LTScale",
    "Width",   "Thickness", "CadAngle", "CadModel", "Elevation", "GGroup",  "ExtX",    "ExtY",     "ExtZ",
    "ScaleX",  "ScaleY",    "ScaleZ",   "RegApp",   "TxtValue",  "TxtMemo", "DocName", "DocPath"};

}  // namespace

std::span<const CadFieldDef> FieldsToAdd(CadFieldGroup group) {
  const GroupRange range = RangeOf(group);
  return From(range.table(), range.firstAdded);
}

std::span<const CadFieldDef> FieldsDescribed(CadFieldGroup group) {
  const GroupRange range = RangeOf(group);
  return From(range.table(), range.firstDescribed);
}

// The type is carried over by its number, so both enumerations must number their types alike. Only
// text fields get a length here; a width of 300 becomes 254 in a folder workspace and stays 300
// elsewhere.
host::geodata::Field ToTableField(const CadFieldDef& definition, bool folderWorkspace) {
  constexpr std::int32_t kFolderTextLimit = 254;
  host::geodata::Field field;
  field.name = std::string(definition.name);
  field.type = static_cast<host::geodata::FieldType>(static_cast<std::int32_t>(definition.type));
  if (field.type == host::geodata::FieldType::String) {
    field.length = folderWorkspace ? std::min(definition.length, kFolderTextLimit) : definition.length;
  }
  return field;
}

std::span<const std::string_view> CadAliasNames() { return kAliasNames; }

std::string_view CadAliasNameList() {
  // Built on the first call and kept for the program's life, so the returned view stays valid.
  static const std::string list = [] {
    std::string text;
    for (const auto name : kAliasNames) text += (text.empty() ? "" : ",") + std::string(name);
    return text;
  }();
  return list;
}

// The result views the constant list, not the argument, so it may outlive `name`; "cadtype" gives
// "CadType".
std::string_view FindCadAliasName(std::string_view name) {
  const auto* found =
      std::ranges::find_if(kAliasNames, [&](std::string_view known) { return EqualsNoCase(known, name); });
  return found == kAliasNames.end() ? std::string_view() : *found;
}

}  // namespace mbx::tools::cad
