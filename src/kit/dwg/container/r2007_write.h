#pragma once

#include <cstdint>
#include <vector>

#include "kit/dwg/container/write.h"

namespace mbx::kit::dwg::detail {

/// The 2007 container: the Reed-Solomon coded header page and its copy, the page and section maps with their
/// copies, and data pages, each compressed and carrying its check values.
std::vector<std::uint8_t> WriteR2007(const ContainerContent& c);

}  // namespace mbx::kit::dwg::detail
