/*
 * Gives table fields the aliases listed in the field information rows, changing the table in
 * place. Validate proposes rows when there are none and checks them against the table and the CAD
 * names; Execute applies them one by one. Both read the rows through AliasRows, so a short or
 * missing row means the same to the check and to the run.
 */
#include "tools/cad/assign_cad_alias_tool.h"

#include "base/utf8.h"
#include "host/framework/gp_field_info.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/table.h"
#include "tools/cad/cad_field_groups.h"
#include "tools/cad/table_tool_run.h"
#include "tools/tool_names.h"

namespace mbx::tools::cad {
namespace {

using host::framework::ValueTable;

constexpr host::framework::TextId kFieldInfo = 2032, kInputTable = 2049, kOutputTable = 2055, kSchemaEditFailed = 2154;
// Field types that take no CAD alias: FillFieldInfoFromTable leaves them out of its proposal, and
// CheckFieldInfo refuses a row that names one.
constexpr int kObjectIdType = 6, kGeometryType = 7;

struct AliasRow {
  std::string field;
  std::string alias;
};

// A missing cell becomes an empty string, cells after the second are ignored, and a value that is
// not a table gives no rows. A row of just "NAME" is thus read as a field with an empty alias,
// which changes nothing.
std::vector<AliasRow> AliasRows(const Value& value) {
  std::vector<AliasRow> rows;
  if (const ValueTable* table = value.AsTable()) {
    for (const auto& cells : *table) {
      rows.push_back({cells.empty() ? std::string() : cells[0], cells.size() > 1 ? cells[1] : std::string()});
    }
  }
  return rows;
}

}  // namespace

GPAssignCADAlias::GPAssignCADAlias() : GPFunctionBase("GPAssignCADAlias", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Assign CAD Alias");
}

Status GPAssignCADAlias::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  host::framework::ParameterList list;
  list.Add("input_table", LoadText(kInputTable), DataType::Of(DataTypeKind::TableView));
  list.Add("field_info", LoadText(kFieldInfo), DataType::Of(DataTypeKind::Rows))
      .DependsOn("input_table")
      .WithDomain(host::framework::KeywordDomain::FromLists(CadAliasNameList(), CadAliasNameList()));
  list.Add("out_table", LoadText(kOutputTable), DataType::Of(DataTypeKind::TableView)).Output().Derived();
  *out = list.Take();
  return Status::Ok;
}

// An empty field information lists every field but the object id and the shape under its present alias, as a
// dialog shows it before the user picks.
void GPAssignCADAlias::FillFieldInfoFromTable(ParameterArray& values) const {
  // Rows already present are kept, so a choice made by the user is not overwritten at the next
  // validation.
  if (!values[kAliasFieldInfo].value.IsEmpty()) return;
  const auto description = utilities_.Describe(GPFunctionBase::GetCatalogPath(values, kAliasInput));
  if (!description) return;
  ValueTable rows;
  for (const auto& field : description->fields) {
    if (field.fieldType == kObjectIdType || field.fieldType == kGeometryType) continue;
    // A field without an alias is listed under its own name, a row that CheckFieldInfo counts as
    // unchanged and Execute passes over.
    rows.push_back({field.name, field.alias.empty() ? field.name : field.alias});
  }
  if (!rows.empty()) values[kAliasFieldInfo].value = Value::Table(std::move(rows));
}

void GPAssignCADAlias::CheckFieldInfo(ParameterArray& values) const {
  // With the input itself in error, a complaint about its fields would only hide the cause.
  if (host::framework::GPUtilities::HasError(values, kAliasInput)) return;
  const auto description = utilities_.Describe(GPFunctionBase::GetCatalogPath(values, kAliasInput));
  for (const auto& row : AliasRows(values[kAliasFieldInfo].value)) {
    const host::framework::FieldDescription* field = nullptr;
    // Without a description `field` stays null: the row's field name cannot be checked, but its
    // alias still has to pass the test below.
    if (description) {
      for (const auto& candidate : description->fields) {
        // A row may name its field by the present alias as well as by the name, in either case
        // without regard to upper and lower case.
        if (EqualsNoCase(candidate.name, row.field) || EqualsNoCase(candidate.alias, row.field)) field = &candidate;
      }
      if (field == nullptr) {
        GPFunctionBase::SetBadParameter("There is no field " + row.field + " in the input table", kAliasFieldInfo,
                                        values);
        return;
      }
      if (field->fieldType == kObjectIdType || field->fieldType == kGeometryType) {
        GPFunctionBase::SetBadParameter("The field " + row.field + " takes no CAD alias", kAliasFieldInfo, values);
        return;
      }
    }
    // A row that keeps the field's name or present alias changes nothing and may hold any text.
    const bool keepsName = row.alias.empty() || EqualsNoCase(row.alias, row.field) ||
                           (field != nullptr && (row.alias == field->alias || EqualsNoCase(row.alias, field->name)));
    // An empty result means the text is not a CAD name. The check stops at the first bad row, so
    // the parameter carries one message at a time.
    if (!keepsName && FindCadAliasName(row.alias).empty()) {
      GPFunctionBase::SetBadParameter("\"" + row.alias + "\" is not one of " + std::string(CadAliasNameList()),
                                      kAliasFieldInfo, values);
      return;
    }
  }
}

Status GPAssignCADAlias::Validate(ParameterArray& values, bool updateValues,
                                  host::framework::EnvironmentManager& environment) {
  if (values.size() <= kAliasOutput) return Status::InvalidArgument;
  // Done before InternalValidate, so that the proposed rows are already in place when the values
  // are validated.
  if (updateValues) FillFieldInfoFromTable(values);
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // Comes after InternalValidate because it asks whether the input has an error and skips the rows
  // if so.
  CheckFieldInfo(values);
  // The aliases are changed in the input table, so the derived output is that same table.
  values[kAliasOutput].value = values[kAliasInput].value;
  return Status::Ok;
}

Status GPAssignCADAlias::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                                 host::framework::EnvironmentManager& environment,
                                 host::framework::GPMessages& messages) {
  Status status = Status::Ok;
  const std::shared_ptr<host::geodata::Table> table =
      OpenTableForRun(*this, values, kAliasInput, trackCancel, environment, messages, status);
  if (!table) return status;
  const std::string tableName = GPFunctionBase::GetCatalogPath(values, kAliasInput);
  for (const auto& row : AliasRows(values[kAliasFieldInfo].value)) {
    // This comparison is exact; a difference in case alone passes here and is settled by the test
    // on the field's name below.
    if (row.alias.empty() || row.alias == row.field) continue;
    // The spelling that FindCadAliasName returns is stored rather than the row's own. Text it does
    // not know is used as it stands, since the check lets a row keep a present alias that is no
    // CAD name.
    const std::string_view cadName = FindCadAliasName(row.alias);
    const std::string alias = cadName.empty() ? row.alias : std::string(cadName);
    const int index = host::framework::FindFieldContaining(row.field, table->GetFields(), nullptr);
    // An unknown field is recorded as an error and the remaining rows are still applied.
    if (index < 0) {
      messages.AddError(static_cast<std::int32_t>(Status::Fail), "There is no field " + row.field + " in " + tableName);
      continue;
    }
    const host::geodata::Field& field = table->GetFields().At(static_cast<std::size_t>(index));
    // A field LAYER asked to be seen as "Layer" is left alone, because its name already matches
    // when case is ignored.
    if (field.alias == alias || EqualsNoCase(field.name, alias)) continue;  // already seen under that name
    // `field` refers into the table's field list, which the edit below may change, so the name is
    // copied first.
    const std::string fieldName = field.name;
    try {
      table->SetFieldAlias(fieldName, alias);
      messages.AddMessage(host::framework::FormatText("%s of %s is now seen as %s", {row.field, tableName, alias}));
    } catch (const std::exception& error) {
      // The error fails the run through CheckForErrors at the end; aliases set by other rows are
      // not undone.
      messages.AddError(static_cast<std::int32_t>(Status::Fail),
                        host::framework::FormatText(kSchemaEditFailed, {tableName}) + ": " + error.what());
    }
  }
  // A cancel that arrives during the rows is noticed here, after the last of them.
  return GPFunctionBase::CheckForErrors(GPFunctionBase::CheckTrackCancel(trackCancel, messages), messages);
}

}  // namespace mbx::tools::cad
