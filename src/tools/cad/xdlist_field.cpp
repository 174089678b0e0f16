/*
 * Turns chosen columns of a table into one extended-data document per row and stores it in the
 * row's "XDList" column. FillXDListField drives the work: it opens the table, sorts the chosen
 * names into usable sources and reasons for leaving the others out, makes sure the target column
 * exists, and then writes all rows through one update cursor that is committed at the end.
 * TraditionalGroupCode is asked both when sources are picked and when a document is written, so
 * the two steps agree on what the traditional style can carry.
 */
#include "tools/cad/xdlist_field.h"

#include "base/utf8.h"
#include "cad/dwg/xdata_conversion.h"
#include "cad/schema_names.h"
#include "cad/xdata_document.h"
#include "host/framework/gp_field_info.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/cursor.h"
#include "host/geodata/geodata_error.h"
#include "tools/cad/cad_field_groups.h"

namespace mbx::tools::cad {
namespace {

using host::Status;
using host::Variant;
using host::VariantType;
using host::framework::FormatText;
using host::framework::LoadText;
using host::geodata::FieldType;

constexpr host::framework::TextId kOpenFailed = 2148, kNoOutputField = 2151, kNoInputFields = 2152, kTooLong = 2153;
// TraditionalGroupCode hands these out and WriteTraditionalValue switches on them. A code added to
// the first without a case in the second would have its value written as text.
constexpr int kTextCode = 1000, kBinaryCode = 1004, kRealCode = 1040, kLongCode = 1071;

// When no entry is named "XDList" the last one is returned, so the list must hold at least one
// field.
const mbx::cad::CadFieldDef& XDListDefinition() {
  for (const auto& field : mbx::cad::XDataFields()) {
    if (field.name == "XDList") return field;
  }
  return mbx::cad::XDataFields().back();
}

// The fallback covers both a value that is not valid as text and one whose conversion yields
// nothing. The ADE style passes an empty text, the traditional style "0".
std::string TextOf(const Variant& value, std::string fallback) {
  if (!host::IsValidFieldValue(value, VariantType::Text)) return fallback;
  return value.AsText().value_or(fallback);
}

// Writes exactly one Value element whatever the input, so that the DXFCode and ColName written
// before it are never left without a partner. A value that does not fit the code becomes a zero:
// one that is not valid as an Int32 under 1071 is written as 0.
void WriteTraditionalValue(mbx::cad::CadXDataWriter& writer, int code, const Variant& value) {
  switch (code) {
    case kLongCode: {
      const auto number = host::IsValidFieldValue(value, VariantType::Int32) ? value.AsInt32() : std::nullopt;
      writer.IntegerElement("Value", number.value_or(0));
      return;
    }
    case kRealCode: {
      const auto number = host::IsValidFieldValue(value, VariantType::Double) ? value.AsDouble() : std::nullopt;
      writer.DoubleElement("Value", number.value_or(0.0));
      return;
    }
    case kBinaryCode:
      // Get yields a null pointer unless the variant holds a Blob; the text "0" then stands in for
      // the bytes.
      if (const auto* bytes = value.Get<host::Blob>()) {
        writer.StartElement("Value");
        writer.WriteBinary(*bytes);
        writer.EndElement();
        return;
      }
      writer.TextElement("Value", "0");
      return;
    default:
      writer.TextElement("Value", TextOf(value, "0"));
  }
}

std::shared_ptr<host::geodata::Table> OpenForUpdate(const std::string& tableName) {
  return host::geodata::OpenTableAt(host::FileSystemPath(tableName), host::geodata::OpenMode::Update);
}

// The XDList column's index, adding the field when the table lacks it; -1 after an addition the store refused.
int EnsureXDListField(host::geodata::Table& table, host::framework::GPMessages& messages) {
  const auto& definition = XDListDefinition();
  int index = table.FindField(definition.name);
  if (index >= 0) return index;
  try {
    // The shape of the new field depends on whether the workspace is a folder, so the same
    // definition can give different columns in a folder and in a database.
    table.AddField(ToTableField(definition, table.GetWorkspace().IsFolder()));
  } catch (const std::exception& error) {
    messages.AddError(static_cast<std::int32_t>(Status::Fail), LoadText(kNoOutputField) + " " + error.what());
    return -1;
  }
  // Looked up again instead of taking the addition at its word: a call that returns without
  // throwing but leaves no such column is reported as a failure too.
  index = table.FindField(definition.name);
  if (index < 0) messages.AddError(static_cast<std::int32_t>(Status::Fail), LoadText(kNoOutputField));
  return index;
}

/// The chosen fields that can go into a document; `passedOver` gets why each of the others cannot.
std::vector<XDataSource> SourceFields(const host::geodata::Table& table, const std::vector<std::string>& chosen,
                                      XDataStyle style, std::vector<std::string>& passedOver) {
  // Sources keep the order of the chosen names, which becomes the order of the items in each
  // document. A name chosen twice gives two items.
  std::vector<XDataSource> sources;
  const auto& fields = table.GetFields();
  for (const auto& name : chosen) {
    // The name a user sees: a store that renamed the field keeps that name as its alias.
    const int index = host::framework::FindFieldContaining(name, fields, nullptr);
    if (index < 0) {
      passedOver.push_back(name + " is no field of the table");
      continue;
    }
    const auto& field = fields.At(static_cast<std::size_t>(index));
    // The index finds the table's own shape column, the type any other geometry column.
    if (index == table.ShapeFieldIndex() || field.type == FieldType::Geometry) {
      passedOver.push_back(name + " is the shape, which extended data cannot hold");
      continue;
    }
    // Compares the field that was found, not the name the user gave, so a choice made through an
    // alias is caught as well. Otherwise a second run would put each row's former document inside
    // its new one.
    if (field.name == "XDList") {
      passedOver.push_back(name + " is the field the documents are written to");
      continue;
    }
    // The ADE style writes every value as text and needs no group code, so only the traditional
    // style turns a field away for its type.
    if (style == XDataStyle::Traditional && !TraditionalGroupCode(field.type)) {
      passedOver.push_back(name + " is a " + std::string(host::geodata::FieldTypeName(field.type)) +
                           " field, which no group code of the traditional style holds");
      continue;
    }
    // The field's own name is kept, not the chosen one, because FillXDListField later finds the
    // column in the cursor by this name.
    sources.push_back({field.name, field.type});
  }
  return sources;
}

}  // namespace

XDataStyle XDataStyleOf(std::string_view outputType) {
  return outputType == "ADE" ? XDataStyle::Ade : XDataStyle::Traditional;
}

// Object ids travel as whole numbers and dates as text. SourceFields relies on nullopt for the
// types not listed here to leave such a field out and to name it in a warning.
std::optional<int> TraditionalGroupCode(FieldType type) {
  switch (type) {
    case FieldType::SmallInteger:
    case FieldType::Integer:
    case FieldType::ObjectId:
      return kLongCode;
    case FieldType::Single:
    case FieldType::Double:
      return kRealCode;
    case FieldType::String:
    case FieldType::Date:
      return kTextCode;
    case FieldType::Blob:
      return kBinaryCode;
    default:
      return std::nullopt;
  }
}

// Each source adds a DXFCode, a ColName and a Value, in that order, after the ADE flag. In the
// traditional style a Double column holding 2.5 gives 1040, its name made valid, and 2.5; in the
// ADE style the code is 1000 and the value is written as text.
std::string BuildXDataDocument(std::string_view application, XDataStyle style, const std::vector<XDataSource>& sources,
                               const std::vector<Variant>& values) {
  mbx::cad::CadXDataWriter writer;
  writer.StartElement("CADXData");
  writer.StartElement("CADRegApp", "CADRegApp", application);
  writer.BooleanElement("ADE", style == XDataStyle::Ade);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Where values is shorter than sources, the missing ones count as empty variants and are
    // written with their fallback, so no index runs past the end.
    const Variant& value = i < values.size() ? values[i] : Variant();
    const std::string column = mbx::cad::MakeValidFieldName(sources[i].fieldName);
    if (style == XDataStyle::Ade) {
      writer.IntegerElement("DXFCode", kTextCode);
      writer.TextElement("ColName", column);
      writer.TextElement("Value", TextOf(value, ""));
      continue;
    }
    const auto code = TraditionalGroupCode(sources[i].type);
    // Decided before anything of the item is written, so a source without a group code leaves no
    // half item behind.
    if (!code) continue;
    writer.IntegerElement("DXFCode", *code);
    writer.TextElement("ColName", column);
    WriteTraditionalValue(writer, *code, value);
  }
  // Closes CADRegApp, then CADXData; the text is taken only after both are closed.
  writer.EndElement();
  writer.EndElement();
  return writer.Text();
}

Status FillXDListField(const XDListRequest& request, host::framework::TrackCancel& trackCancel,
                       host::framework::GPMessages& messages) {
  // Cancel is looked for here and again after the open, while the table is still unchanged. From
  // then on the run goes through to its end.
  if (!trackCancel.ContinueRun()) return Status::Abort;
  std::shared_ptr<host::geodata::Table> table;
  try {
    table = OpenForUpdate(request.tableName);
  } catch (const std::exception& error) {
    return host::framework::GPFunctionBase::GPChainOtherError(
        Status::Fail, FormatText(kOpenFailed, {request.tableName}) + ": " + error.what(), messages);
  }
  if (!trackCancel.ContinueRun()) return Status::Abort;
  // Checked before "XDList" is added: a run refused for its fields leaves the table as it was.
  std::vector<std::string> passedOver;
  const std::vector<XDataSource> sources = SourceFields(*table, request.chosenFields, request.style, passedOver);
  if (sources.empty()) {
    std::string why;
    // The first reason opens the bracket and later ones follow a semicolon, so two reasons read
    // "(a; b)". With no names chosen, why stays empty and the message has no bracket at all.
    for (const std::string& reason : passedOver) why += (why.empty() ? " (" : "; ") + reason;
    messages.AddError(static_cast<std::int32_t>(host::geodata::kValueRefused),
                      LoadText(kNoInputFields) + (why.empty() ? "" : why + ")"));
    return Status::Fail;
  }
  // The chosen fields that the documents leave out are named, each with its cause.
  for (const std::string& reason : passedOver) messages.AddWarning("Left out of the XDList documents: " + reason);
  int xdList = table->FindField("XDList");
  if (xdList < 0) {
    // The index it returns belongs to the table object about to be dropped, so it serves only as a
    // test for failure; the one that counts is looked up on the reopened table.
    if (EnsureXDListField(*table, messages) < 0) return Status::Fail;
    // Cursors opened on a table object that changed its schema see the old columns; a fresh one sees the new.
    table.reset();
    table = OpenForUpdate(request.tableName);
    xdList = table->FindField("XDList");
    if (xdList < 0) {
      messages.AddError(static_cast<std::int32_t>(Status::Fail), LoadText(kNoOutputField));
      return Status::Fail;
    }
  }
  // A width of 0 turns the length test off. Otherwise characters are counted, not bytes: with a
  // width of 2049 a document of 2049 characters is stored and one of 2050 ends the run.
  const std::size_t width = static_cast<std::size_t>(table->GetFields().At(static_cast<std::size_t>(xdList)).length);

  try {
    // Every row of the table, whatever the input value narrows it to, named by id.
    host::geodata::QueryFilter everyRow;
    // objectIds is optional, so a list must be put in it before ids can be added. For a table
    // without rows the list is present but empty.
    everyRow.objectIds.emplace();
    // The ids are gathered in a pass of their own, finished before the update cursor is opened.
    for (const auto& row : table->Search()) everyRow.objectIds->push_back(row.ObjectId());
    host::geodata::UpdateCursor cursor = table->Update(everyRow);
    std::vector<int> columns;
    columns.reserve(sources.size());
    // Positions are taken once from the cursor's own fields, and so is the target's; xdList is an
    // index into the table's fields and is not used on rows.
    for (const auto& source : sources) columns.push_back(cursor.GetFields().FindField(source.fieldName));
    const int target = cursor.GetFields().FindField("XDList");
    host::geodata::Row row;
    // One buffer serves all rows. Each element is overwritten for every row, so no value carries
    // over from the row before.
    std::vector<Variant> values(sources.size());
    while (cursor.Next(row)) {
      for (std::size_t i = 0; i < columns.size(); ++i) values[i] = row.Value(static_cast<std::size_t>(columns[i]));
      std::string document = BuildXDataDocument(request.application, request.style, sources, values);
      if (width > 0 && CharacterCount(document) > width) {
        // Nothing is committed: a table half written with documents is worse than one left as it was.
        messages.AddError(static_cast<std::int32_t>(Status::Fail),
                          LoadText(kTooLong) + " (row " + std::to_string(row.ObjectId()) + ": " +
                              std::to_string(CharacterCount(document)) + " characters, the field holds " +
                              std::to_string(width) + ")");
        return Status::Fail;
      }
      row.SetValue(static_cast<std::size_t>(target), Variant(std::move(document)));
      cursor.UpdateRow(row);
    }
    // Reached only when every document fitted and every update went through: the early return and
    // an exception both leave before it.
    cursor.Commit();
  } catch (const std::exception& error) {
    messages.AddError(static_cast<std::int32_t>(Status::Fail),
                      "Unable to store the XDList values of " + request.tableName + ": " + error.what());
    return Status::Fail;
  }
  return Status::Ok;
}

}  // namespace mbx::tools::cad
