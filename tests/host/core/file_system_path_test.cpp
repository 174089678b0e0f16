/*
 * These tests check how paths are split, joined and compared. The first two work on text alone,
 * while the last two need real files, because links can only be told apart on disk. Each of those
 * builds its own directory under the system's temporary folder, with the process id in the name so
 * that parallel runs do not meet, and removes it at the end.
 */
#include "host/core/file_system_path.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace mbx::host {
namespace {

TEST(FileSystemPathTest, BothSeparatorsSplitAndPartsAreUtf8) {
  // The doubled slash must not produce an empty component between "Straßen" and "roads.shp".
  const FileSystemPath p("data\\city.gpkg/Straßen//roads.shp");
  EXPECT_EQ(p.Text(), "data/city.gpkg/Straßen/roads.shp");
  EXPECT_EQ(p.Components(), (std::vector<std::string>{"data", "city.gpkg", "Straßen", "roads.shp"}));
  EXPECT_EQ(p.FileName(), "roads.shp");
  EXPECT_EQ(p.BaseName(), "roads");
  EXPECT_EQ(p.Extension(), "shp");
  EXPECT_EQ(p.Parent().Text(), "data/city.gpkg/Straßen");
  EXPECT_EQ(p.WithExtension("dbf").Text(), "data/city.gpkg/Straßen/roads.dbf");
  // A leading dot belongs to the name and does not start an extension.
  EXPECT_EQ(FileSystemPath(".hidden").Extension(), "");
  EXPECT_EQ(FileSystemPath("/a").Parent().Text(), "/");
}

TEST(FileSystemPathTest, PlainNamesRefuseSeparatorsAndDotDot) {
  EXPECT_TRUE(FileSystemPath::IsPlainName("roads"));
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(FileSystemPath::IsPlainName(bad)) << bad;
}

TEST(FileSystemPathTest, OverlapComparesResolvedPaths) {
  const auto dir = std::filesystem::temp_directory_path() / ("mbx_path_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  const std::string base = dir.string();
  EXPECT_TRUE(PathsOverlap(FileSystemPath(base + "/sub/../sub/x.shp"), FileSystemPath(base + "/sub/x.shp")));
  EXPECT_TRUE(PathsOverlap(FileSystemPath(base), FileSystemPath(base + "/sub/new.gpkg")));
  // "sub" is a prefix of "subway" as text, so the comparison must go by whole components and not
  // by characters.
  EXPECT_FALSE(PathsOverlap(FileSystemPath(base + "/sub"), FileSystemPath(base + "/subway")));
  // No a.gpkg exists behind either path, so the link must be resolved even when the last component
  // is missing.
  std::filesystem::create_directory_symlink(dir / "sub", dir / "link");
  EXPECT_TRUE(PathsOverlap(FileSystemPath(base + "/link/a.gpkg"), FileSystemPath(base + "/sub/a.gpkg")));
  std::filesystem::remove_all(dir);
}

TEST(FileSystemPathTest, AHardLinkIsTheSameFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("mbx_link_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "in");
  std::filesystem::create_directories(dir / "out");
  { std::ofstream(dir / "in" / "a.gpkg") << "rows"; }
  { std::ofstream(dir / "in" / "other.gpkg") << "rows"; }
  std::filesystem::create_hard_link(dir / "in" / "a.gpkg", dir / "out" / "b.gpkg");
  const FileSystemPath input((dir / "in" / "a.gpkg").string()), link((dir / "out" / "b.gpkg").string());
  EXPECT_TRUE(SameFile(input, link));
  EXPECT_TRUE(PathsOverlap(link, input));
  EXPECT_FALSE(SameFile(input, FileSystemPath((dir / "in" / "other.gpkg").string())));
  // A file that does not exist is a plain "no", not an error.
  EXPECT_FALSE(SameFile(input, FileSystemPath((dir / "out" / "missing.gpkg").string())));
  EXPECT_FALSE(PathsOverlap(link, FileSystemPath((dir / "in" / "other.gpkg").string())));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mbx::host
