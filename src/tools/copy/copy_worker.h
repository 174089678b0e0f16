#pragma once

// The run shared by the two copy tools: check everything, replace an existing output, create it, copy into it.

#include <cstdint>
#include <string>

#include "host/core/status.h"
#include "host/framework/environment.h"
#include "host/framework/field_mapping.h"
#include "host/framework/messages.h"
#include "host/framework/track_cancel.h"
#include "host/framework/value.h"

namespace mbx::tools::copy {

enum class CopyKind {
  Features,  ///< a feature class with its shapes
  Rows,      ///< a table; shapes are left behind
};

struct CopyRequest {
  CopyKind kind = CopyKind::Features;
  std::string outputLocation;         ///< the database, feature dataset or folder that receives it
  std::string outputName;             ///< the new dataset's name there ("roads", or "roads.shp" in a folder)
  std::string outputPath;             ///< its catalog path, as messages name it
  host::framework::DatasetRef input;  ///< with the layer's or view's own where clause
  std::string whereClause;            ///< narrows the input further; "" for none
  std::string fieldMappingText;       ///< JSON, "" to copy every field under its own name
  std::string configKeyword;          ///< accepted, without effect
  bool overwrite = false;
};

/// Makes the output and copies the chosen rows into it.
///
/// Everything that can be checked is checked before an existing output is deleted: the input opens, the output is not
/// the input (nor inside it, nor holding it), the where clause runs on the input, and the field mapping names fields
/// that the input has. Only then is an existing output of the same kind replaced (with `overwrite`) or refused.
/// Errors go to `messages`; the status is the first failure's, Status::Abort for a cancel.
host::Status RunCopy(const CopyRequest& request, const host::framework::EnvironmentManager& environment,
                     host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages,
                     std::int64_t* rowsCopied = nullptr);

}  // namespace mbx::tools::copy
