#pragma once
// The independent checker of every container check value of a DWG file (CRCs, checksums, page and section maps).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/replace_file.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {

/// Fails the running test when the checker rejects the file at `path`. Without the checker the test is marked
/// skipped and goes on with its other assertions (under CI it fails).
inline void ExpectContainerChecksPass(const std::filesystem::path& path) {
  const std::filesystem::path checker = test_support::SharedPath("checkers/dwg_integrity.py");
  MBX_REQUIRE_SHARED(checker);
  const std::string command = "/usr/bin/python3 '" + checker.string() + "' '" + path.string() + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << "the container checker rejects " << path;
}

/// The same for the bytes of a file, written under a temporary name made of `name` and removed afterwards (kept
/// where MBX_DWG_KEEP names a folder).
inline void ExpectContainerChecksPass(std::span<const std::uint8_t> bytes, std::string_view name) {
  const std::string file = "mbx_dwg_" + std::to_string(::getpid()) + "_" + std::string(name) + ".dwg";
  const char* keep = std::getenv("MBX_DWG_KEEP");
  const std::filesystem::path path =
      (keep != nullptr ? std::filesystem::path(keep) : std::filesystem::temp_directory_path()) / file;
  WriteFileReplacing(path, bytes);
  ExpectContainerChecksPass(path);
  if (keep == nullptr) std::filesystem::remove(path);
}

}  // namespace mbx::kit::dwg
