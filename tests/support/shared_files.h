#pragma once
// The real drawings and independent checkers in the folder `shared/` beside the repository. A test that needs them
// skips where they are absent and says what it misses; under continuous integration (CI=true), which always has
// the folder, the same absence fails the test, so that no check passes there without having run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace mbx::test_support {

/// A file or folder under the shared folder, such as "checkers/dwg_integrity.py" or "drawings/dwg".
inline std::filesystem::path SharedPath(std::string_view relative) {
  return std::filesystem::path(MBX_SHARED_DIR) / relative;
}

/// The whole content of a file; empty when it cannot be read.
inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// True where the shared folder must be present: under CI=true.
inline bool SharedFilesRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace mbx::test_support

/// Ends the running test (or the helper it is called in) for want of `what` from the shared folder: a skip that
/// names it, or under CI a failure.
#define MBX_SHARED_MISSING(what)                                                                       \
  do {                                                                                                 \
    if (::mbx::test_support::SharedFilesRequired()) GTEST_FAIL() << "CI=true, yet absent: " << (what); \
    GTEST_SKIP() << "absent: " << (what) << " (real drawings and checkers in " MBX_SHARED_DIR ")";     \
  } while (false)

/// Ends the running test as MBX_SHARED_MISSING does where the path `where` does not exist.
#define MBX_REQUIRE_SHARED(where)                                                               \
  do {                                                                                          \
    if (const std::filesystem::path mbxNeeded_ = (where); !std::filesystem::exists(mbxNeeded_)) \
      MBX_SHARED_MISSING(mbxNeeded_);                                                           \
  } while (false)
