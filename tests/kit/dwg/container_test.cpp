#include "kit/dwg/container.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> RealDrawings() {
  std::vector<fs::path> paths;
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  if (!fs::is_directory(folder)) return paths;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dwg") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(Container, EveryRealDrawingOpensOrIsRefusedByVersion) {
  const auto paths = RealDrawings();
  if (paths.empty()) GTEST_SKIP() << "no real drawings in " << MBX_SHARED_DIR;
  int opened = 0;
  for (const auto& path : paths) {
    const auto bytes = Load(path);
    const std::string code(bytes.begin(), bytes.begin() + 6);
    if (!VersionFromCode(code)) {
      try {
        ReadContainer(bytes);
        ADD_FAILURE() << path << " of version " << code << " was not refused";
      } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(code.substr(0, 6)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("AC1015"), std::string::npos) << e.what();
      }
      continue;
    }
    try {
      const Container c = ReadContainer(bytes);
      EXPECT_GT(c.objects.size(), 20u) << path;
      EXPECT_FALSE(c.headerVariables.empty()) << path;
      ++opened;
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << ": " << e.what();
    }
  }
  EXPECT_GT(opened, 0);
}

TEST(Container, DamageIsFoundWhereItIs) {
  const auto paths = RealDrawings();
  std::vector<fs::path> chosen;
  for (const auto& p : paths) {
    const auto name = p.filename().string();
    if (name == "libredwg_example_2000.dwg" || name == "libredwg_example_2004.dwg" ||
        name == "libredwg_example_2007.dwg" || name == "libredwg_example_r14.dwg") {
      chosen.push_back(p);
    }
  }
  if (chosen.empty()) GTEST_SKIP() << "no real drawings in " << MBX_SHARED_DIR;
  for (const auto& path : chosen) {
    const auto bytes = Load(path);
    // Cut files: every tenth of the way, never a crash, always a FormatError.
    for (int tenth = 1; tenth < 10; ++tenth) {
      const std::vector<std::uint8_t> cut(bytes.begin(),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() * tenth / 10));
      EXPECT_THROW(ReadContainer(cut), FormatError) << path << " cut at " << tenth << "/10";
    }
    // A flipped byte in the middle of the objects breaks a check value.
    const Container good = ReadContainer(bytes);
    const ObjectRecord& some =
        std::next(good.objects.begin(), static_cast<std::ptrdiff_t>(good.objects.size() / 2))->second;
    if (good.version != Version::R2004 && good.version != Version::R2007) {
      auto damaged = bytes;
      const std::uint64_t at = some.fileOffset + some.body.size() / 2;
      damaged[at] ^= 0x10;
      try {
        ReadContainer(damaged);
        ADD_FAILURE() << path << ": a flipped object byte went unnoticed";
      } catch (const FormatError& e) {
        EXPECT_LE(e.Offset(), at) << e.what();
        EXPECT_GE(e.Offset() + 4, some.fileOffset) << e.what();
      }
    } else {
      auto damaged = bytes;
      damaged[0x100 + 40] ^= 0x10;
      EXPECT_THROW(ReadContainer(damaged), FormatError) << path;
    }
  }
}

}  // namespace
}  // namespace mbx::kit::dwg
