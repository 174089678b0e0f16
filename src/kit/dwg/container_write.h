#pragma once

// Assembling a DWG file from its pieces: the header variables, the classes and the object bodies, with every
// locator, map and check value that the version has.

#include <cstdint>
#include <map>
#include <vector>

#include "kit/dwg/container.h"
#include "kit/dwg/header_variables.h"

namespace mbx::kit::dwg {

struct ContainerContent {
  Version version = Version::R2000;
  std::uint16_t codePage = 30;
  HeaderVariables header;
  std::vector<ClassDef> classes;
  std::map<std::uint64_t, std::vector<std::uint8_t>> objects;  ///< Bodies by handle.
  std::uint64_t handleSeed = 1;
};

/// The whole file. Throws std::invalid_argument for a version whose container is not written here.
std::vector<std::uint8_t> WriteContainer(const ContainerContent& content);

}  // namespace mbx::kit::dwg
