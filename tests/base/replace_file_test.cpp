#include "base/replace_file.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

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

TEST_F(ReplaceFileTest, AnUnwritableFolderFailsBeforeAnythingIsTouched) {
  EXPECT_THROW(ReplaceOnSuccessFile(folder_ / "missing" / "x.dxf"), FileError);
  EXPECT_EQ(ReadAll(target_), "old");
}

}  // namespace
}  // namespace mbx
