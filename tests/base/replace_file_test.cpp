#include "base/replace_file.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace mbx {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("mbx-replace-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    target_ = folder_ / "drawing.dxf";
    std::ofstream(target_) << "old";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder_), {}));
  }

  std::filesystem::path folder_;
  std::filesystem::path target_;
};

TEST_F(ReplaceFileTest, CommitReplacesTheTarget) {
  ReplaceOnSuccessFile file(target_);
  file.Write("new content");
  EXPECT_EQ(ReadAll(target_), "old");  // nothing visible before the commit
  file.Commit();
  EXPECT_EQ(ReadAll(target_), "new content");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(ReplaceFileTest, AbandoningLeavesTheTargetAndNoDebris) {
  {
    ReplaceOnSuccessFile file(target_);
    file.Write("half");
  }
  EXPECT_EQ(ReadAll(target_), "old");
  EXPECT_EQ(FilesInFolder(), 1u);
}

// A run killed while writing leaves its hidden file (or folder, or the side files a library added to its name); the
// next run to the same target removes them once that process is gone, and leaves everything else.
TEST_F(ReplaceFileTest, WhatAKilledRunLeftBesideTheTargetGoesWithTheNextWrite) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended), alive = std::to_string(::getppid());
  const std::vector<std::string> left = {".drawing.dxf." + dead + "-0123abcd.part",
                                         ".drawing.dxf." + dead + "-89abcdef.part.aux.xml",
                                         ".drawing.dxf." + dead + "-00000000.part.dgn",
                                         "..drawing.dxf." + dead + "-00000000.part.dgn." + dead + "-11111111.part"};
  const std::vector<std::string> kept = {".drawing.dxf." + alive + "-0123abcd.part",  // a run still at work
                                         ".other.dxf." + dead + "-0123abcd.part",     // another target's
                                         ".drawing.dxf.notes", ".drawing.dxf." + dead + "-0123abcd.txt", "notes.part"};
  for (const auto& name : left) std::ofstream(folder_ / name) << "half";
  for (const auto& name : kept) std::ofstream(folder_ / name) << "mine";
  std::filesystem::create_directory(folder_ / (".drawing.dxf." + dead + "-76543210.part"));  // a coverage's folder
  std::ofstream(folder_ / (".drawing.dxf." + dead + "-76543210.part") / "coverage.gpkg") << "half";

  WriteFileReplacing(target_, std::span<const std::uint8_t>());
  EXPECT_EQ(FilesInFolder(), 1 + kept.size());
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
}

// A run that writes many files into one folder lists it once: what ended runs left for any of its files at that
// moment goes as each file is written, and what is left after the listing waits for the next run.
TEST_F(ReplaceFileTest, AListingScopeLooksIntoAFolderOnceForAllItsFiles) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const auto litter = [&](const std::string& target) {
    const auto path = folder_ / ("." + target + "." + std::to_string(ended) + "-0123abcd.part");
    std::ofstream(path) << "half";
    return path;
  };
  const auto first = litter("drawing.dxf"), second = litter("second.dxf");
  {
    const FolderListingScope scope;
    WriteFileReplacing(target_, std::span<const std::uint8_t>());
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));  // another file's, until that file is written
    const auto late = litter("third.dxf");
    WriteFileReplacing(folder_ / "second.dxf", std::span<const std::uint8_t>());
    WriteFileReplacing(folder_ / "third.dxf", std::span<const std::uint8_t>());
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(std::filesystem::exists(late));
  }
  WriteFileReplacing(folder_ / "third.dxf", std::span<const std::uint8_t>());
  EXPECT_EQ(FilesInFolder(), 3u);
}

TEST_F(ReplaceFileTest, AnUnwritableFolderFailsBeforeAnythingIsTouched) {
  EXPECT_THROW(ReplaceOnSuccessFile(folder_ / "missing" / "x.dxf"), FileError);
  EXPECT_EQ(ReadAll(target_), "old");
}

// A link is written through to the file it names, and the file keeps its permissions, at the end of a chain of
// links too and where the file is only to be made.
TEST_F(ReplaceFileTest, ALinkIsWrittenThroughAndTheFileKeepsItsMode) {
  std::filesystem::create_directory(folder_ / "real");
  const auto real = folder_ / "real" / "plan.dxf";
  std::ofstream(real) << "old";
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  std::filesystem::create_symlink("real/plan.dxf", folder_ / "near.dxf");
  std::filesystem::create_symlink(folder_ / "near.dxf", folder_ / "far.dxf");
  EXPECT_EQ(ReplacedFile(folder_ / "far.dxf"), folder_ / "real" / "plan.dxf");
  WriteFileReplacing(folder_ / "far.dxf", std::span(reinterpret_cast<const std::uint8_t*>("new"), 3));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "far.dxf"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "near.dxf"));
  EXPECT_EQ(ReadAll(real), "new");
  EXPECT_EQ(std::filesystem::status(real).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "real"), {}), 1);

  std::filesystem::create_symlink("real/new.dxf", folder_ / "dangling.dxf");
  WriteFileReplacing(folder_ / "dangling.dxf", std::span(reinterpret_cast<const std::uint8_t*>("made"), 4));
  EXPECT_EQ(ReadAll(folder_ / "real" / "new.dxf"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(folder_ / "dangling.dxf"));
}

TEST_F(ReplaceFileTest, LinksInACircleAreRefused) {
  std::filesystem::create_symlink("b.dxf", folder_ / "a.dxf");
  std::filesystem::create_symlink("a.dxf", folder_ / "b.dxf");
  EXPECT_THROW(WriteFileReplacing(folder_ / "a.dxf", std::span(reinterpret_cast<const std::uint8_t*>("x"), 1)),
               FileError);
}

}  // namespace
}  // namespace mbx
