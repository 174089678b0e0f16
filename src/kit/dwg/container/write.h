#pragma once

// Assembling a DWG file from its pieces: the header variables, the classes and the object bodies, with every
// locator, map and check value that the version has.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/dwg/container/container.h"
#include "kit/dwg/container/header_variables.h"

namespace mbx::kit {
class Database;
}

namespace mbx::kit::dwg {

/// A save that would lose content or that this version cannot hold. Nothing was written.
class DwgWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A file that the drawing needs beside it to be shown whole: a font, an image, an external reference.
struct FileDependency {
  std::string feature;   ///< What uses it: "Acad:Text", "Acad:Image" or "Acad:XRef".
  std::string fileName;  ///< As the drawing names it.
  bool affectsGraphics = true;
  std::uint32_t references = 1;  ///< How many records of the drawing name it.
  friend bool operator==(const FileDependency&, const FileDependency&) = default;
};

/// The fonts of the text styles, the image definitions' files and the external references of a drawing, each once,
/// in that order.
std::vector<FileDependency> FileDependencies(const Database& db);

struct ContainerContent {
  Version version = Version::R2000;
  std::uint16_t codePage = 30;
  HeaderVariables header;
  std::vector<ClassDef> classes;
  std::map<std::uint64_t, std::vector<std::uint8_t>> objects;  ///< Bodies by handle.
  std::uint64_t handleSeed = 1;
  std::vector<std::uint8_t> previewBitmap;  ///< Empty for none; see PreviewBitmap.
  std::vector<FileDependency> dependencies;
};

/// The whole file. Throws std::invalid_argument for a version whose container is not written here.
std::vector<std::uint8_t> WriteContainer(const ContainerContent& content);

}  // namespace mbx::kit::dwg
