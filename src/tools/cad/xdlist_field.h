#pragma once

// Writing the "XDList" field: one extended-data document per row, for one registered application, from chosen
// fields of the row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/variant.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/geodata/field.h"
#include "host/geodata/table.h"

namespace mbx::tools::cad {

/// ADE: every field is a text item holding its value as text. Traditional: each field is an item whose group code
/// and value form follow the field's type.
enum class XDataStyle { Ade, Traditional };

/// "ADE" (exactly) is the ADE style; any other text the traditional one.
XDataStyle XDataStyleOf(std::string_view outputType);

struct XDataSource {
  std::string fieldName;  ///< the table's own spelling
  host::geodata::FieldType type = host::geodata::FieldType::String;
};

/// The group code of a source field in the traditional style; nullopt for a field the style cannot carry (a shape,
/// a raster, a 64-bit integer), which is left out of the document.
std::optional<int> TraditionalGroupCode(host::geodata::FieldType type);

/// The document of one row: `values` are the row's values of `sources`, in order.
std::string BuildXDataDocument(std::string_view application, XDataStyle style, const std::vector<XDataSource>& sources,
                               const std::vector<host::Variant>& values);

struct XDListRequest {
  std::string tableName;  ///< catalog path, also the name in messages
  std::vector<std::string> chosenFields;
  std::string application;
  XDataStyle style = XDataStyle::Ade;
};

/// Adds "XDList" (text, 2049) when the table lacks it, then stores every row's document in one transaction. A
/// document longer than the field, a row the store refuses or no usable field is an error and nothing is stored;
/// chosen names that are no field, the shape or "XDList" itself are passed over.
host::Status FillXDListField(const XDListRequest& request, host::framework::TrackCancel& trackCancel,
                             host::framework::GPMessages& messages);

}  // namespace mbx::tools::cad
