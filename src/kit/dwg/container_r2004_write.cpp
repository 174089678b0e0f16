#include "kit/dwg/container_r2004_write.h"

#include <stdexcept>

namespace mbx::kit::dwg::detail {

std::vector<std::uint8_t> WriteR2004(const ContainerContent&) {
  throw std::invalid_argument("writing AC1018 (2004) files is not available in this build");
}

}  // namespace mbx::kit::dwg::detail
