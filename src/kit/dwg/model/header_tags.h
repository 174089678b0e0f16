#pragma once

// The header variables of a DWG as a DXF HEADER section gives them, each with its "$" name and group codes, and
// back: a reference to a table record by the record's name, a date as a Julian day, a colour by its index (and a true
// colour beside it with group code 420, which the model keeps and a DXF has no place for).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dwg/container/header_variables.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

/// The name of the record a handle refers to; empty for none.
using RecordNameOf = std::function<std::string(std::uint64_t handle)>;
/// The handle of the record of a variable's table by its name; 0 for none.
using RecordHandleOf = std::function<std::uint64_t(std::string_view variable, std::string_view name)>;

/// Every setting of a drawing's header, as DXF variables: the references to tables, dictionaries and spaces that a
/// DXF gives by its sections, and the handle seed, are not among them.
std::vector<kit::HeaderVariable> HeaderAsTags(const HeaderVariables& header, Version version,
                                              const RecordNameOf& nameOf);

/// Whether the drawing written holds the object of a handle that the DXF gives.
using ObjectWritten = std::function<bool(std::uint64_t handle)>;

/// The DXF variables that a DWG's header does not take: those the version has no place for, and those that name by
/// handle an object the drawing written does not hold.
struct HeaderLeftOut {
  std::vector<std::string> lacking, naming;
};

/// Sets each variable of the DWG version's header that the DXF variables give, a reference by handle to the object of
/// that handle, which keeps its handle in the drawing written; returns what it left out.
HeaderLeftOut HeaderFromTags(const std::vector<kit::HeaderVariable>& variables, Version version,
                             HeaderVariables& header, const RecordHandleOf& handleOf, const ObjectWritten& written);

}  // namespace mbx::kit::dwg
