#pragma once

// The one table of element kinds, and the library's entry points that install it.

#include <cstdint>

#include "dgn/core/element_factory.h"

namespace mbx::dgn::elements {

const ElementFactory& StandardElementFactory();

}  // namespace mbx::dgn::elements

namespace mbx::dgn {

/// Opens the DGN library (counted) with every element kind; answers whether `version` is the library's (993). A
/// wrong version still opens it, and DgnLibraryTerm closes it again.
bool DgnLibraryInit(std::int32_t version, std::uint8_t flags);
/// Closes one opening; the last destroys every element still alive.
void DgnLibraryTerm();

}  // namespace mbx::dgn
