#pragma once

// The dataset catalog that validation and output handling use, answered by the geodata layer.

#include <memory>

#include "host/framework/catalog.h"

namespace mbx::host::framework {

/// Workspaces, feature datasets, feature classes and tables as catalog paths name them. Every question opens its
/// dataset read-only; a path the stores cannot make sense of is "nothing there", not an error.
std::shared_ptr<const DatasetCatalog> MakeGeodataCatalog();

}  // namespace mbx::host::framework
