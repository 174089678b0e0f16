#pragma once
// An entity's extended data to and from its "XDList" document.
#include <string>
#include <string_view>
#include <vector>

#include "kit/model/database.h"

namespace mbx::cad {

/// Every character that is not a letter or digit becomes "_", the first one "x"; a leading digit stays.
std::string MakeValidFieldName(std::string_view name);
/// "prefix_item" for n 0, else "prefix_item_n".
std::string FormatUniqueName(std::string_view prefix, std::string_view item, int n);

/// The document of the extended data; "" when there is none.
std::string EntityXDataToDocument(const std::vector<kit::XData>& xdata);
/// The extended data a document describes, by application in document order. Handles, binary chunks and items of
/// unknown kinds are not carried back. Applications are registered in the database. Malformed text gives nothing.
std::vector<kit::XData> DocumentToXData(std::string_view document, kit::Database* database);

}  // namespace mbx::cad
