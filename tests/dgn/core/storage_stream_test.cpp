/*
 * Checks the layers that carry design file bytes: compound files with nested storages, streams
 * over memory, zlib compression, and reading or writing whole files. A compound file keeps a stack
 * of entered storages and at most one open stream, so the result of a call depends on the calls
 * before it. Leaving the root storage closes the file. The zlib stream pulls packed bytes from
 * another stream and hands out records from its own buffer, and one object serves many runs in
 * turn. Tests that touch the disk work in a folder of their own.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dgn/core/compound_file_storage.h"
#include "dgn/core/dgn_stream.h"
#include "dgn/core/file_access.h"
#include "dgn/core/zlib_stream.h"

namespace mbx::dgn {
namespace {

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes that run side by side out of each other's
    // folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("mbx_storage_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was cut short may have left a folder of the same name, as TearDown would not have
    // run.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A file with storages "A" (holding stream "inner") and "B", then stream "ten" of ten bytes.
  std::filesystem::path MakeSample() {
    auto path = folder_ / "sample.dgn";
    auto file = CompoundFileStorage::Create(path);
    // EXPECT is used here since the ASSERT macros return without a value and cannot stand in a
    // function that returns a path.
    EXPECT_TRUE(file);
    // Creating a storage also enters it, so each one needs a LeaveStorage before its sibling is
    // made. Without it, "B" would end up inside "A".
    EXPECT_TRUE(file->CreateStorage("A"));
    {
      // The block ends the stream object's life before its storage is left.
      DgnSubStream inner(*file, "inner", true);
      EXPECT_TRUE(inner.Write(reinterpret_cast<const std::uint8_t*>("abc"), 3));
    }
    EXPECT_EQ(file->LeaveStorage(), 0);
    EXPECT_TRUE(file->CreateStorage("B"));
    EXPECT_EQ(file->LeaveStorage(), 0);
    {
      DgnSubStream ten(*file, "ten", true);
      EXPECT_TRUE(ten.Write(reinterpret_cast<const std::uint8_t*>("0123456789"), 10));
    }
    // This call leaves the root itself, which closes the file so that the tests can open it again.
    EXPECT_EQ(file->LeaveStorage(), 0);
    EXPECT_FALSE(file->IsOpen());
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(StorageTest, WalksStoragesAndStreamsAndStartsAfreshEachWalk) {
  auto file = CompoundFileStorage::Open(MakeSample());
  ASSERT_TRUE(file);
  // The second walk uses the same open file with an index of 0 and must see the same entries, so
  // no position may be left over from the first.
  for (int walk = 0; walk < 2; ++walk) {
    std::vector<std::pair<std::string, StorageEntryKind>> seen;
    std::uint32_t index = 0;
    std::string name;
    for (StorageEntryKind kind; (kind = file->NextEntry(index, name)) != StorageEntryKind::kNone;) {
      seen.emplace_back(name, kind);
    }
    // Three entries leave the index at 4 because the call that finds the end advances it too.
    EXPECT_EQ(index, 4u);
    const std::vector<std::pair<std::string, StorageEntryKind>> expected = {
        {"A", StorageEntryKind::kStorage}, {"B", StorageEntryKind::kStorage}, {"ten", StorageEntryKind::kStream}};
    EXPECT_EQ(seen, expected);
  }
}

TEST_F(StorageTest, ReadsUpToTheEndThenFailsAndSwitchesStreams) {
  auto file = CompoundFileStorage::Open(MakeSample());
  ASSERT_TRUE(file);
  std::vector<std::uint8_t> buffer(131072);
  // A value no read here would return, so an untouched count can be told from one set to 0.
  std::uint32_t n = 99;
  EXPECT_FALSE(file->Read(buffer.data(), 4, n));  // no open stream: the count is left alone
  EXPECT_EQ(n, 99u);
  ASSERT_TRUE(file->OpenStream("ten"));
  EXPECT_EQ(file->GetRemaining(), 10u);
  // Asking for more than is left succeeds with a short count. Only a read that gets nothing fails,
  // and it sets the count to 0.
  ASSERT_TRUE(file->Read(buffer.data(), 131072, n));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "0123456789");
  EXPECT_FALSE(file->Read(buffer.data(), 131072, n));
  EXPECT_EQ(n, 0u);
  // Seeking back makes the stream readable again after the failed read. From position 8 of 10, two
  // of the five bytes asked for remain.
  ASSERT_TRUE(file->Seek(8));
  ASSERT_TRUE(file->Read(buffer.data(), 5, n));
  EXPECT_EQ(n, 2u);

  // Entering a storage and opening its stream closes the one open before.
  ASSERT_TRUE(file->OpenStorage("A"));
  ASSERT_TRUE(file->OpenStream("inner"));
  ASSERT_TRUE(file->Read(buffer.data(), 100, n));
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), "abc");
  EXPECT_FALSE(file->OpenStream("missing"));
  EXPECT_FALSE(file->Read(buffer.data(), 1, n));
  EXPECT_FALSE(file->OpenStorage("inner"));  // a stream is no storage
  EXPECT_FALSE(file->OpenStream("B"));       // nor a storage a stream, and B is not in A
}

TEST_F(StorageTest, ReadOnlyRefusesWritesAndClosedFileRefusesAll) {
  auto file = CompoundFileStorage::Open(MakeSample());
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->CreateStorage("C"));
  EXPECT_FALSE(file->CreateStream("C"));
  ASSERT_TRUE(file->OpenStream("ten"));
  EXPECT_FALSE(file->Write(reinterpret_cast<const std::uint8_t*>("x"), 1));
  // The root is the only storage entered, so leaving it closes the file, and each call after it
  // must fail without a stream or storage to work on.
  EXPECT_EQ(file->LeaveStorage(), 0);
  EXPECT_FALSE(file->IsOpen());
  EXPECT_FALSE(file->OpenStorage("A"));
  EXPECT_FALSE(file->OpenStream("ten"));
  EXPECT_EQ(file->GetRemaining(), 0u);

  EXPECT_FALSE(CompoundFileStorage::Open(folder_ / "sample.dgn", true));  // never rewritten in place
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // Open looks at it.
  std::ofstream(folder_ / "plain.txt") << "not a compound file";
  EXPECT_FALSE(CompoundFileStorage::Open(folder_ / "plain.txt"));
  EXPECT_FALSE(CompoundFileStorage::Open(folder_ / "missing.dgn"));
}

TEST_F(StorageTest, TheStackHoldsTenStorages) {
  auto file = CompoundFileStorage::Create(folder_ / "deep.dgn");
  ASSERT_TRUE(file);
  // The root takes the first of the ten places, which leaves room for S1 to S9. The refused S10
  // must leave the depth as it was, and a stream can still be made because it takes no place on
  // the stack.
  for (int i = 1; i < 10; ++i) ASSERT_TRUE(file->CreateStorage("S" + std::to_string(i))) << i;
  EXPECT_EQ(file->Depth(), 10u);
  EXPECT_FALSE(file->CreateStorage("S10"));
  EXPECT_EQ(file->Depth(), 10u);
  EXPECT_TRUE(file->CreateStream("leaf"));
}

TEST(MemoryStreamTest, ReadsInStepsToItsEnd) {
  const std::uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  DgnMemoryStream stream(bytes, 10);
  std::uint8_t out[4];
  EXPECT_EQ(stream.Read(out, 4), 4u);
  EXPECT_EQ(stream.Read(out, 4), 4u);
  EXPECT_FALSE(stream.AtEnd());
  // After two reads of four, two bytes are left: 8 and 9 go to out[0] and out[1], and the rest of
  // the buffer is not part of the result.
  EXPECT_EQ(stream.Read(out, 4), 2u);
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(stream.Read(out, 4), 0u);

  std::uint8_t target[3] = {};
  DgnMemoryStream sink(target, 3, true);
  // A write that does not fit is refused and not reported as a shorter one.
  EXPECT_FALSE(sink.Write(bytes, 4));  // only three fit
  EXPECT_EQ(sink.Read(out, 1), 0u);    // reading a stream made for writing fails it
  EXPECT_TRUE(sink.Failed());
}

TEST(ZlibStreamTest, CompressesToAStandardStreamAndBack) {
  const std::vector<std::uint8_t> data = {'t', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '!'};
  const std::vector<std::uint8_t> packed = DeflateAll(data);
  ASSERT_GE(packed.size(), 2u);
  // A zlib header of a 32 KiB window whose check bits hold, at the level of design files (0x5E).
  EXPECT_EQ(packed[0], 0x78);
  EXPECT_EQ(packed[1], 0x5E);
  // The zlib format requires the first two bytes, read as one big-endian number, to be a multiple
  // of 31: 0x785E is 30814, or 31 x 994.
  EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0);
  EXPECT_EQ(packed[1] & 0x20, 0);  // no preset dictionary
  EXPECT_EQ(InflateAll(packed), data);

  // Cut anywhere, the stream is refused, and the part that could be decompressed is what was handed out.
  auto zlib = DgnZlibStream::Create();
  // The same object is used for each cut, so it has to recover from a failed run before the next
  // one.
  for (std::size_t cut = 0; cut < packed.size(); ++cut) {
    DgnMemoryStream source(packed.data(), static_cast<std::uint32_t>(cut));
    DgnByteBuffer block;
    EXPECT_FALSE(zlib->ReadAll(source, block)) << cut;
    // The length may equal the full size: a cut inside the closing checksum comes after all ten
    // bytes are out, and the stream is refused nonetheless.
    EXPECT_LE(block.GetLength(), data.size());
  }
  // The same stream object serves the next reading run.
  DgnMemoryStream whole(packed.data(), static_cast<std::uint32_t>(packed.size()));
  DgnByteBuffer block;
  EXPECT_TRUE(zlib->ReadAll(whole, block));
  EXPECT_EQ(std::vector<std::uint8_t>(block.Bytes().begin(), block.Bytes().end()), data);
}

TEST(ZlibStreamTest, HandsOutRecordsInPlaceAcrossSmallBuffers) {
  std::vector<std::uint8_t> data(300000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7919) >> 5);
  const auto packed = DeflateAll(data);
  auto zlib = DgnZlibStream::Create(1000, 4096);  // forces many refills of both buffers
  DgnMemoryStream source(packed.data(), static_cast<std::uint32_t>(packed.size()));
  ASSERT_TRUE(zlib->BeginRead(source, 100));
  std::vector<std::uint8_t> seen;
  for (const std::uint8_t* at; (at = zlib->Need(100)) != nullptr;) {
    // More than one record may be buffered, so the count is capped at 100 to keep bytes from being
    // taken twice.
    const std::uint32_t take = std::min<std::uint32_t>(100, zlib->GetAvailable());
    // Copy before Advance: the pointer lies in the stream's own buffer, which a refill may
    // overwrite.
    seen.insert(seen.end(), at, at + take);
    if (zlib->Advance() == nullptr) break;
  }
  EXPECT_EQ(seen, data);
  EXPECT_EQ(zlib->EndRead(), 0);

  // Nothing written, nothing compressed; more than the data buffer in one write is refused.
  struct Counting : DgnStreamInterface {
    bool Failed() const override { return false; }
    std::uint32_t Read(std::uint8_t*, std::uint32_t) override { return 0; }
    bool Write(const std::uint8_t*, std::uint32_t count) override {
      bytes += count;
      return true;
    }
    std::uint32_t bytes = 0;
  } target;
  ASSERT_TRUE(zlib->BeginWrite(target));
  // Not even the two header bytes may reach the target when there was no data.
  zlib->Flush();
  EXPECT_EQ(target.bytes, 0u);
  // 5000 bytes exceed both buffer sizes passed to Create above.
  EXPECT_FALSE(zlib->Write(data.data(), 5000));
  // A block larger than the document's stream still compresses whole.
  EXPECT_EQ(InflateAll(DeflateAll(*zlib, data)), data);
}

TEST(ZlibStreamTest, WholeBlocksReadBackAfterWhatTheirBufferHeld) {
  std::vector<std::uint8_t> data(3000000);  // more than a record stream's limit
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7919) >> (i % 11));
  // An empty block, a single byte and the full three million bytes go through the same path.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, data.size()}) {
    const std::vector<std::uint8_t> header = {1, 2, 3};
    std::vector<std::uint8_t> out = header;
    // The packed block is appended, so the three bytes already in the vector must survive and the
    // zlib header starts at index 3.
    DeflateWholeBlock(std::span(data).first(size), out);
    // Even an empty block yields a stream with its two-byte header, and the checks below index
    // into it.
    ASSERT_GE(out.size(), header.size() + 2) << size;
    EXPECT_TRUE(std::equal(header.begin(), header.end(), out.begin())) << size;
    EXPECT_EQ(out[3], 0x78) << size;  // the header of the document's own streams
    EXPECT_EQ(out[4], 0x5E) << size;
    EXPECT_EQ(InflateAll(std::span(out).subspan(header.size())),
              std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size)))
        << size;
  }
}

TEST_F(StorageTest, WholeFilesReadWithATerminatorAndWriteExactly) {
  const std::string path = (folder_ / "five").string();
  std::vector<std::uint8_t> buffer;
  std::uint32_t length = 0;
  ASSERT_TRUE(DgnWriteWholeFile(path, reinterpret_cast<const std::uint8_t*>("0123456789"), 10));
  // The shorter text replaces the longer one. If the file were not cut first, the length would
  // still be 10.
  ASSERT_TRUE(DgnWriteWholeFile(path, reinterpret_cast<const std::uint8_t*>("hello"), 5));
  ASSERT_TRUE(DgnReadWholeFile(path, buffer, length));
  EXPECT_EQ(length, 5u);
  // The buffer holds one zero byte more than the reported length, so the content can be used as a
  // C string.
  ASSERT_EQ(buffer.size(), 6u);
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5), "hello");

  const std::string empty = (folder_ / "empty").string();
  // A null pointer is accepted with a length of 0 and still creates the file.
  ASSERT_TRUE(DgnWriteWholeFile(empty, nullptr, 0));
  EXPECT_TRUE(DgnFileExists(empty));
  // Reading an empty file counts as a failure, and it must also clear the buffer, which still
  // holds "hello" from the read before.
  EXPECT_FALSE(DgnReadWholeFile(empty, buffer, length));
  EXPECT_TRUE(buffer.empty());
  EXPECT_FALSE(DgnFileExists((folder_ / "missing").string()));
  EXPECT_FALSE(DgnFileExists(folder_.string()));  // a folder is no file
  EXPECT_TRUE(DgnFileDelete(empty));
  EXPECT_FALSE(DgnFileExists(empty));
}

}  // namespace
}  // namespace mbx::dgn
