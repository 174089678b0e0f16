// The kit's rooms include one way only: the face over the model, the model over the tag readers, those over the field
// lists, those over the object frame, that over the container. Every room exposes src/ as its include root, so the
// linker catches a call upward but not a header-only one; this reads every include of the kit's own sources.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kKit = fs::path(MBX_SOURCE_DIR) / "src" / "kit" / "dwg";

// Lowest first; "" is the kit's face.
const std::map<std::string, int> kRank = {{"container", 0}, {"objects", 1}, {"fields", 2},
                                          {"tags", 3},      {"model", 4},   {"", 5}};

// The room of a path relative to kit/dwg, or none for a folder outside the order.
std::optional<int> RankOf(const fs::path& relative) {
  const auto found = kRank.find(relative.parent_path().generic_string());
  if (found == kRank.end()) return std::nullopt;
  return found->second;
}

TEST(DwgLayers, NoRoomIncludesOneAboveIt) {
  const std::regex include(R"re(^\s*#\s*include\s+"kit/dwg/([^"]+)")re");
  std::vector<std::string> upward;
  int sources = 0, includes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kKit)) {
    const fs::path path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    const fs::path relative = fs::relative(path, kKit);
    const std::optional<int> from = RankOf(relative);
    ASSERT_TRUE(from) << relative << " lies in a folder that has no place in the kit's order of layers";
    ++sources;
    std::ifstream in(path);
    std::string line;
    for (std::smatch m; std::getline(in, line);) {
      if (!std::regex_search(line, m, include)) continue;
      ++includes;
      const std::optional<int> to = RankOf(fs::path(m[1].str()));
      ASSERT_TRUE(to) << relative << " includes kit/dwg/" << m[1] << ", which lies in no room";
      if (*to > *from) upward.push_back(relative.generic_string() + " includes kit/dwg/" + m[1].str());
    }
  }
  EXPECT_GT(sources, 100);  // the tree was found
  EXPECT_GT(includes, 250);
  EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

}  // namespace
