/*
 * Packs chosen fields of a table's rows into one extended-data field of those same rows.
 * ParameterInfo adds the parameters in the order of the index enum, and Validate and Execute read
 * them back by those positions, so the two must change together. Execute turns the values into an
 * XDListRequest and leaves the row work to FillXDListField, with cancellation and errors reported
 * through the base class helpers.
 */
#include "tools/cad/create_cad_xdata_tool.h"

#include "host/framework/text_table.h"
#include "tools/cad/xdlist_field.h"
#include "tools/tool_names.h"

namespace mbx::tools::cad {
namespace {

constexpr host::framework::TextId kFieldsText = 2017, kUnpackingFailed = 2022, kInputTable = 2049,
                                  kOutputFeatureClass = 2054, kOutputTypeText = 2056, kRegAppText = 2101,
                                  kExecuting = 2109;

}  // namespace

GPCreateCADXData::GPCreateCADXData() : GPFunctionBase("GPCreateCADXData", host::framework::kGPToolDialogClassId) {
  SetDisplayName("Create CAD XData");
}

Status GPCreateCADXData::ParameterInfo(ParameterArray* out) {
  if (out == nullptr) return Status::Pointer;
  host::framework::ParameterList list;
  list.Add("in_table", LoadText(kInputTable), DataType::Of(DataTypeKind::TableView));
  // The field list depends on the table by name, so this text must match the name given to the
  // first parameter.
  list.Add("fields", LoadText(kFieldsText), DataType::MultiValue(DataTypeKind::Field)).DependsOn("in_table");
  list.Add("RegApp", LoadText(kRegAppText), DataType::Of(DataTypeKind::String)).Default(Value::Text("Brevin"));
  list.Add("Output_Type", LoadText(kOutputTypeText), DataType::Of(DataTypeKind::String))
      .Default(Value::Text("ADE"))
      .WithDomain(host::framework::KeywordDomain::FromCodes({"ADE", "Traditional"}));
  list.Add("out_table", LoadText(kOutputFeatureClass), DataType::Of(DataTypeKind::TableView)).Output().Derived();
  *out = list.Take();
  return Status::Ok;
}

Status GPCreateCADXData::Validate(ParameterArray& values, bool updateValues,
                                  host::framework::EnvironmentManager& environment) {
  // The output has the highest index, 4, so this one test covers the accesses below: four values
  // are refused, five pass.
  if (values.size() <= kXDataOutput) return Status::InvalidArgument;
  const Status status = utilities_.InternalValidate(values, updateValues, environment);
  if (host::Failed(status)) return status;
  // The rows are written in place: the derived output is the input, which gains "XDList" when it lacks it.
  values[kXDataOutput].value = values[kXDataInput].value;
  return Status::Ok;
}

Status GPCreateCADXData::Execute(ParameterArray& values, host::framework::TrackCancel& trackCancel,
                                 host::framework::EnvironmentManager& environment,
                                 host::framework::GPMessages& messages) {
  Status status = GPFunctionBase::DialogStartup(trackCancel, *this, messages);
  if (host::Failed(status)) return status;
  // Compared with Ok rather than tested with Failed: any other status ends the run before a row is
  // touched.
  status = GPFunctionBase::ValidateValues(*this, values, environment, messages);
  if (status != Status::Ok) return status;

  XDListRequest request;
  request.tableName = GPFunctionBase::GetCatalogPath(values, kXDataInput);
  for (const auto& item : GPFunctionBase::UnpackGPValue(values, kXDataFields).Items()) {
    request.chosenFields.push_back(item.AsText());
  }
  // Both a table and at least one field are needed; either one empty ends the run with a single
  // message.
  if (request.tableName.empty() || request.chosenFields.empty()) {
    messages.AddError(1, LoadText(kUnpackingFailed));
    return Status::Fail;
  }
  request.application = GPFunctionBase::GetBSTRValue(values, kXDataRegApp);
  request.style = XDataStyleOf(GPFunctionBase::GetBSTRValue(values, kXDataOutputType));
  messages.AddMessage(LoadText(kExecuting));
  status = GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  if (host::Failed(status)) return status;

  status = FillXDListField(request, trackCancel, messages);
  // An abort goes to the cancel check and not to the error check, so a stopped run is not handled
  // as an ordinary failure.
  if (status == Status::Abort) return GPFunctionBase::CheckTrackCancel(trackCancel, messages);
  return GPFunctionBase::CheckForErrors(status, messages);
}

}  // namespace mbx::tools::cad
