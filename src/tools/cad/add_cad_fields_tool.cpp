/*
 * Adds the chosen groups of CAD fields to an existing table, in place. The link between the parts
 * is order: the flag of group i in kCadFieldGroups is the value at kAddEntities + i, both when the
 * parameters are described and when they are read. Validate marks a choice of no group as bad and
 * hands the input on as the derived output; Execute then walks the groups and adds the fields the
 * table lacks.
 */
#include "tools/cad/add_cad_fields_tool.h"

#include <array>

#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/table.h"
#include "tools/cad/cad_field_groups.h"
#include "tools/cad/table_tool_run.h"
#include "tools/tool_names.h"

namespace mbx::tools::cad {
namespace {

constexpr host::framework::TextId kDocumentProperties = 2006, kEntityProperties = 2007, kLayerProperties = 2008,
                                  kTextProperties = 2010, kInputTable = 2049, kOutputFeatureClass = 2054,
                                  kXDataProperties = 2099, kAdding = 2139, kAddFailed = 2140, kAlreadyIn = 2150,
                                  kNoGroup = 2171;

// One on/off parameter of the tool: its name, the text it is shown with, and the keywords that
// stand for true and false in its domain.
struct GroupParameter {
  const char* name;
  host::framework::TextId display;
  const char* trueKeyword;
  const char* falseKeyword;
};

// The order must stay that of AddCadFieldsParameter and of kCadFieldGroups, since nothing but the
// index ties them. DocProps at index 3 is read at position 1 + 3 = 4, which is kAddDocProps; a row
// moved here alone would switch another group's fields.
constexpr std::array<GroupParameter, 5> kGroupParameters = {{
    {"Entities", kEntityProperties, "ADD_ENTITY_PROPERTIES", "NO_ENTITY_PROPERTIES"},
    {"LayerProps", kLayerProperties, "ADD_LAYER_PROPERTIES", "NO_LAYER_PROPERTIES"},
    {"TextProps", kTextProperties, "ADD_TEXT_PROPERTIES", "NO_TEXT_PROPERTIES"},
    {"DocProps", kDocumentProperties, "ADD_DOCUMENT_PROPERTIES", "NO_DOCUMENT_PROPERTIES"},
    {"XDataProps", kXDataProperties, "ADD_XDATA_PROPERTIES", "NO_XDATA_PROPERTIES"},
}};

// A flag without a value counts as not chosen, although the parameter's own default is true.
bool GroupChosen(const ParameterArray& values, std::size_t group) {
  return GPFunctionBase::GetBooleanValue(values, kAddEntities + group).value_or(false);
}

}  // namespace

GPAddCADFields::GPAddCADFields() : GPFunctionBase("GPAddCADFields", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Add CAD Fields");
}

Status GPAddCADFields::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  host::framework::ParameterList list;
  list.Add("input_table", LoadText(kInputTable), DataType::Of(DataTypeKind::TableView));
  for (std::size_t i = 0; i < kGroupParameters.size(); ++i) {
    const auto& group = kGroupParameters[i];
    auto entry = list.Add(group.name, LoadText(group.display), DataType::Of(DataTypeKind::Boolean))
                     .Default(Value::Boolean(true))
                     .WithDomain(GPFunctionBase::MakeBooleanDomain(group.trueKeyword, group.falseKeyword));
    // The first group is the one flag that must be given; the others may be left out.
    if (i > 0) entry.Optional();
  }
  // Added after the input and the five flags, so it lands at position 6, which is
  // kAddFieldsOutput.
  list.Add("out_table", LoadText(kOutputFeatureClass), DataType::Of(DataTypeKind::TableView)).Output().Derived();
  *out = list.Take();
  return Status::Ok;
}

Status GPAddCADFields::Validate(ParameterArray& values, bool updateValues,
                                host::framework::EnvironmentManager& environment) {
  // The highest position used below is kAddFieldsOutput, so fewer than seven values are turned
  // away before any is indexed.
  if (values.size() <= kAddFieldsOutput) return Status::InvalidArgument;
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  bool anyGroup = false;
  for (std::size_t group = 0; group < kCadFieldGroups.size(); ++group)
    anyGroup = anyGroup || GroupChosen(values, group);
  // The message is attached to the first group's flag, as no single flag is at fault. The function
  // still returns Ok, so a caller has to look at the parameter messages to learn of it.
  if (!anyGroup) GPFunctionBase::SetBadParameter(LoadText(kNoGroup), kAddEntities, values);
  // The table is changed in place: the derived output is the input.
  values[kAddFieldsOutput].value = values[kAddFieldsInput].value;
  return Status::Ok;
}

Status GPAddCADFields::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                               host::framework::EnvironmentManager& environment,
                               host::framework::GPMessages& messages) {
  Status status = Status::Ok;
  const std::shared_ptr<host::geodata::Table> table =
      OpenTableForRun(*this, values, kAddFieldsInput, trackCancel, environment, messages, status);
  // Without a table, `status` holds the reason that OpenTableForRun wrote into it.
  if (!table) return status;
  const std::string tableName = GPFunctionBase::GetCatalogPath(values, kAddFieldsInput);
  const bool folder = table->GetWorkspace().IsFolder();
  for (std::size_t group = 0; group < kCadFieldGroups.size(); ++group) {
    if (!GroupChosen(values, group)) continue;
    for (const auto& definition : FieldsToAdd(kCadFieldGroups[group])) {
      // Looked at before each field, so a cancel takes effect between two additions; the fields
      // added until then stay in the table.
      if (!trackCancel.ContinueRun()) return GPFunctionBase::CheckTrackCancel(trackCancel, messages);
      const std::string fieldName(definition.name);
      // A second run with the same groups therefore adds nothing and only warns.
      if (table->FindField(fieldName) >= 0) {
        messages.AddWarning(host::framework::FormatText(kAlreadyIn, {fieldName, tableName}));
        continue;
      }
      try {
        table->AddField(ToTableField(definition, folder));
        messages.AddMessage(host::framework::FormatText(kAdding, {fieldName, tableName}));
      } catch (const std::exception& error) {
        // Catching here keeps one refused field from ending the loop. The recorded error is what
        // makes CheckForErrors fail the run at the end.
        messages.AddError(static_cast<std::int32_t>(Status::Fail),
                          host::framework::FormatText(kAddFailed, {fieldName, tableName}) + " " + error.what());
      }
    }
  }
  return GPFunctionBase::CheckForErrors(GPFunctionBase::CheckTrackCancel(trackCancel, messages), messages);
}

}  // namespace mbx::tools::cad
