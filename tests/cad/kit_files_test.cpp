// The kit's file streams: bounds of the mapped stream, buffering of the write stream, and a target that survives
// every failed write.
#include "cad/kit_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cad/kit_host_services.h"

namespace mbx::cad {
namespace {

namespace fs = std::filesystem;
namespace fa = kit::file_access;
using kit::ResultCode;

// The folder name carries the process id, so test programs running at the same time stay apart.
// Several tests count the folder's entries, so a test here must not leave helper files in it.
class KitFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("mbx_kit_files_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The stream is a temporary that dies at the end of its statement, so the content is flushed and
  // closed before the path is handed out.
  fs::path File(const std::string& name, const std::string& content) {
    fs::path p = folder_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  static std::string Content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path folder_;
  CadSystemServices services_;
};

// Ok means that f returned normally. An exception of another type is not caught here and fails the
// test by itself.
ResultCode CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const kit::KitError& e) {
    return e.Code();
  }
  return ResultCode::Ok;
}

TEST_F(KitFilesTest, MappedStreamKeepsToItsBytes) {
  auto stream = services_.CreateFile(File("ten", "0123456789"), fa::kRead, fa::kDenyNone, Disposition::OpenExisting);
  auto* mapped = dynamic_cast<CadMappedFileStream*>(stream.get());
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(mapped->IsMapped());
  // The position right behind the last byte is valid, so that a caller can stand at the end.
  // Reading there fails, and so does seeking one byte further, to 11.
  EXPECT_EQ(stream->Seek(10, kit::SeekFrom::Start), 10u);
  EXPECT_TRUE(stream->IsEof());
  EXPECT_EQ(CodeOf([&] { stream->GetByte(); }), ResultCode::UnexpectedEndOfFile);
  EXPECT_EQ(CodeOf([&] { stream->Seek(11, kit::SeekFrom::Start); }), ResultCode::FileInternalError);
  // Offsets from the end are added to the length: 10 - 10 = 0, the first byte.
  EXPECT_EQ(stream->Seek(-10, kit::SeekFrom::End), 0u);
  EXPECT_EQ(stream->GetByte(), '0');
  std::vector<std::uint8_t> five(5);
  stream->GetBytes(five);
  EXPECT_EQ(std::string(five.begin(), five.end()), "12345");
  // One byte and then five were read, so the position is 6 and 4 bytes are left. A read of five is
  // refused rather than cut short.
  EXPECT_EQ(CodeOf([&] { stream->GetBytes(five); }), ResultCode::UnexpectedEndOfFile);
  EXPECT_EQ(CodeOf([&] { stream->PutByte(1); }), ResultCode::FileWriteError);
}

TEST_F(KitFilesTest, CreateFileRefusesAnEmptyNameAndPicksTheStreamByAccess) {
  EXPECT_EQ(CodeOf([&] { services_.CreateFile("", fa::kRead, fa::kDenyNone, Disposition::OpenExisting); }),
            ResultCode::NoFileName);
  // Asking for write access decides the type, even when read access is asked for as well.
  auto stream = services_.CreateFile(folder_ / "rw", fa::kRead | fa::kWrite, fa::kDenyNone, Disposition::CreateAlways);
  EXPECT_NE(dynamic_cast<CadWriteFileStream*>(stream.get()), nullptr);
  EXPECT_EQ(CodeOf([&] { services_.CreateFile(folder_ / "none", fa::kRead, 0x40, Disposition::OpenExisting); }),
            ResultCode::CantOpenFile);
}

TEST_F(KitFilesTest, WriteStreamBuffersAndCountsWhatItHolds) {
  auto stream = services_.CreateFile(folder_ / "out", fa::kWrite, fa::kDenyNone, Disposition::CreateAlways);
  auto& writer = dynamic_cast<CadWriteFileStream&>(*stream);
  // The block is exactly as long as the buffer, which puts the next byte on the boundary where
  // writing out begins.
  const std::vector<std::uint8_t> block(8192, 'a');
  writer.PutBytes(block);
  EXPECT_EQ(writer.Buffered(), 8192u);  // a full buffer stays buffered
  EXPECT_EQ(writer.Tell(), 8192u);      // the position counts what is buffered
  EXPECT_TRUE(writer.IsEof());          // the end test does not
  writer.PutByte('b');
  EXPECT_EQ(writer.Buffered(), 1u);  // one more byte wrote the 8192 out first
  // The length adds the 8192 bytes already written and the one still buffered.
  EXPECT_EQ(writer.Length(), 8193u);
  writer.Close();
  EXPECT_EQ(Content(folder_ / "out"), std::string(8192, 'a') + "b");
}

TEST_F(KitFilesTest, TargetKeepsItsContentUntilCloseSucceeds) {
  const fs::path target = File("drawing.dxf", "old drawing");
  {
    // CreateAlways would normally empty an existing file on opening. Here the old content has to
    // stay readable under its name until Close.
    auto stream = services_.CreateFile(target, fa::kWrite, fa::kDenyNone, Disposition::CreateAlways);
    const std::string text = "new drawing";
    stream->PutBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    EXPECT_EQ(Content(target), "old drawing");  // never truncated up front
    // Destroyed without Close: nothing was declared written, so nothing is replaced.
  }
  EXPECT_EQ(Content(target), "old drawing");
  auto stream = services_.CreateFile(target, fa::kWrite, fa::kDenyNone, Disposition::CreateAlways);
  const std::string text = "new drawing";
  stream->PutBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  stream->Close();
  EXPECT_EQ(Content(target), "new drawing");
  // A default-constructed directory iterator is the end iterator, so the distance is the number of
  // entries. One entry means that neither the abandoned write nor the finished one left a second
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);  // no leftovers
}

TEST_F(KitFilesTest, FolderSyncsWaitForTheEndOfTheRunAndServeEveryFileOnce) {
  // It is declared outside the loop because the streams hold a pointer to it, and what they leave
  // pending must outlive them.
  FolderSyncs syncs;
  for (const char* name : {"a.dxf", "b.dxf"}) {
    CadWriteFileStream stream(&syncs);
    stream.Open(folder_ / name, fa::kDenyNone, fa::kWrite, Disposition::CreateAlways);
    stream.PutByte('x');
    stream.Close();
    EXPECT_EQ(Content(folder_ / name), "x");  // named at once: only the folder's sync waits
  }
  // Both files lie in the same folder, so two closes leave one pending sync, not two.
  EXPECT_EQ(syncs.Pending(), 1u);
  syncs.SyncAll();
  EXPECT_EQ(syncs.Pending(), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);
}

TEST_F(KitFilesTest, AWriteUnderWayHasNoNameThatAKilledRunCouldLeaveBehind) {
  // O_TMPFILE opens a file without a directory entry, and some file systems refuse it. The probe
  // asks the test folder itself, since support depends on where the folder is mounted.
  const int probe = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
  ::close(probe);
  const fs::path target = File("drawing.dxf", "old drawing");
  const auto entries = [&] { return std::distance(fs::directory_iterator(folder_), fs::directory_iterator()); };
  auto stream = services_.CreateFile(target, fa::kWrite, fa::kDenyNone, Disposition::CreateAlways);
  const std::vector<std::uint8_t> block(100000, 'n');
  stream->PutBytes(block);  // past the buffer: these bytes are in the file
  // The single entry is the old target. A temporary file with a name would make it two.
  EXPECT_EQ(entries(), 1);
  stream->Close();
  EXPECT_EQ(Content(target), std::string(100000, 'n'));
  EXPECT_EQ(entries(), 1);
}

TEST_F(KitFilesTest, AFullDiskIsAWriteErrorAndLeavesNoFile) {
  // Linux answers writes to /dev/full with "no space left", which gives a full disk without
  // filling one.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CadWriteFileStream stream;
  stream.Open("/dev/full", fa::kDenyNone, fa::kWrite, Disposition::OpenExisting);
  // 10000 bytes do not fit the buffer of 8192, so the failing write happens inside PutBytes and
  // not first at Close.
  const std::vector<std::uint8_t> block(10000, 'x');
  EXPECT_EQ(CodeOf([&] { stream.PutBytes(block); }), ResultCode::FileWriteError);
  EXPECT_TRUE(stream.WriteFailed());
  // Close has to return normally after a failed write. An exception from it would end the test as
  // a failure.
  stream.Close();  // the buffer is not written again
}

TEST_F(KitFilesTest, FileQueriesNeverThrow) {
  const fs::path missing = folder_ / "missing";
  // A failed size query gives the largest 64-bit value, because 0 is the valid size of an empty
  // file.
  EXPECT_EQ(CadSystemServices::Size(missing), ~std::uint64_t{0});
  EXPECT_EQ(CadSystemServices::CreationTime(missing), -1);
  EXPECT_EQ(CadSystemServices::ModificationTime(missing), -1);
  EXPECT_FALSE(CadSystemServices::AccessFile(missing, 0));
  const fs::path present = File("present", "abc");
  EXPECT_EQ(CadSystemServices::Size(present), 3u);
  EXPECT_TRUE(CadSystemServices::AccessFile(present, fa::kRead | fa::kWrite));
}

}  // namespace
}  // namespace mbx::cad
