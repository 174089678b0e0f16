#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dgn/core/document.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"

namespace mbx::dgn::elements::testing {

/// Opens the library for one test and closes it after, destroying whatever the test left.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(DgnLibraryInit(kDgnLibraryVersion, 0)); }
  void TearDown() override { DgnLibraryTerm(); }
};

/// A new empty document; closing the library destroys it when the test does not.
inline DgnDocument& NewDocument() { return DgnCreateDocument()->Document(); }

inline std::vector<std::filesystem::path> RealDrawings(const char* folder) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".dgn") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::filesystem::path ScratchPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("mbx_dgn_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace mbx::dgn::elements::testing
