// Every real drawing opens and dumps; every V8 drawing saved unchanged keeps its records byte for byte and every
// stream it had.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

#include "dgn/core/compound_storage.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/zlib_stream.h"
#include "library_fixture.h"

namespace mbx::dgn::elements::testing {
namespace {

using Records = std::map<std::string, std::vector<std::vector<std::uint8_t>>>;

// Walks a compound file like an independent reader: every record stream of every storage, in number order, split
// into records by their sizes. Keyed by the storage path (model storages by name).
void CollectRecords(const StorageEntry& storage, const std::string& path, Records& out) {
  std::vector<std::pair<long, const StorageEntry*>> streams;
  for (const StorageEntry& child : storage.children) {
    if (child.isStorage) {
      if (child.name != ".Logfile") CollectRecords(child, path + "/" + child.name, out);
      continue;
    }
    if (child.name.size() > 1 && child.name[0] == '$') streams.emplace_back(std::stol(child.name.substr(1)), &child);
  }
  std::sort(streams.begin(), streams.end());
  const bool recordStorage = storage.name == "Dgn^Nm" || storage.name == "Dgn^G" || storage.name == "Dgn^C";
  if (!recordStorage) return;
  for (const auto& [number, stream] : streams) {
    ASSERT_GE(stream->bytes.size(), 16u) << path;
    ByteCursor head(stream->bytes);
    const std::uint32_t count = head.U32();
    if (count == 0) continue;
    auto data = InflateAll(std::span<const std::uint8_t>(stream->bytes).subspan(16));
    ASSERT_TRUE(data) << path << "/" << stream->name;
    std::size_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      ByteCursor sizes(*data);
      sizes.Seek(position + 8);
      const std::size_t size = 4 + 2 * static_cast<std::size_t>(sizes.U32());
      ASSERT_LE(position + size, data->size()) << path;
      out[path].emplace_back(data->begin() + static_cast<std::ptrdiff_t>(position),
                             data->begin() + static_cast<std::ptrdiff_t>(position + size));
      position += size;
    }
  }
}

void CollectStreams(const StorageEntry& storage, const std::string& path, std::vector<std::string>& out) {
  for (const StorageEntry& child : storage.children) {
    out.push_back(path + "/" + child.name);
    if (child.isStorage) CollectStreams(child, path + "/" + child.name, out);
  }
}

class RealFiles : public LibraryTest {};

TEST_F(RealFiles, EveryDrawingOpensAndDumps) {
  auto files = RealDrawings("dgn7");
  auto v8 = RealDrawings("dgn8");
  files.insert(files.end(), v8.begin(), v8.end());
  if (files.empty()) GTEST_SKIP() << "no real drawings in " << MBX_SHARED_DIR;
  std::size_t headersWithRuns = 0;
  std::size_t v7HeadersWithRuns = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    ASSERT_TRUE(document.Open(file)) << file << ": " << document.LastError();
    EXPECT_TRUE(document.IsWritable()) << file;
    EXPECT_GT(document.GetRecordsRead() + (document.IsV8() ? 0u : 1u), 0u) << file;
    std::size_t lines = 0;
    std::size_t ends = 0;
    auto walk = document.CreateComponentIterator(nullptr);
    ASSERT_TRUE(walk) << file;
    walk->Filter().descend = true;
    while (DgnElement* e = walk->Next()) {
      e->Dump([&](const char* text) { text != nullptr ? ++lines : ++ends; });
      if (e->HasComponents()) ++(document.IsV8() ? headersWithRuns : v7HeadersWithRuns);
    }
    EXPECT_GT(lines, 0u) << file;
    if (!document.IsV8()) {
      EXPECT_NE(document.FindViewSpec(0, 0), nullptr) << file;  // from the control block
    }
    delete companion;
  }
  // Cells, complex chains and tables own their components in both forms.
  EXPECT_GT(headersWithRuns, 100u);
  EXPECT_GT(v7HeadersWithRuns, 10u);
  std::printf("component runs: %zu in V8, %zu in V7 drawings\n", headersWithRuns, v7HeadersWithRuns);
}

TEST_F(RealFiles, SavedUnchangedKeepsRecordsAndStreams) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) GTEST_SKIP() << "no real V8 drawings in " << MBX_SHARED_DIR;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Open(file)) << file << ": " << companion->Document().LastError();
    const auto saved = ScratchPath(file.filename().string());
    ASSERT_TRUE(companion->Save(saved)) << file << ": " << companion->Document().LastError();
    delete companion;

    auto before = ReadCompoundFile(file, nullptr);
    auto after = ReadCompoundFile(saved, nullptr);
    ASSERT_TRUE(before && after) << file;
    Records recordsBefore, recordsAfter;
    CollectRecords(*before, "", recordsBefore);
    CollectRecords(*after, "", recordsAfter);
    for (const auto& [storage, records] : recordsBefore) {
      const auto& saved_records = recordsAfter[storage];
      ASSERT_EQ(records.size(), saved_records.size()) << file << storage;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i] == saved_records[i]) continue;
        std::size_t at = 0;
        while (at < records[i].size() && at < saved_records[i].size() && records[i][at] == saved_records[i][at]) ++at;
        ADD_FAILURE() << file << storage << " record " << i << " of type " << int(records[i][4]) << " differs at byte "
                      << at << " (sizes " << records[i].size() << ", " << saved_records[i].size() << ")";
      }
    }
    std::vector<std::string> streamsBefore, streamsAfter;
    CollectStreams(*before, "", streamsBefore);
    CollectStreams(*after, "", streamsAfter);
    for (const auto& name : streamsBefore) {
      EXPECT_NE(std::find(streamsAfter.begin(), streamsAfter.end(), name), streamsAfter.end())
          << file << " lost " << name;
    }
    std::filesystem::remove(saved);
  }
}

TEST_F(RealFiles, CutOrDamagedDrawingFailsToOpen) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) GTEST_SKIP() << "no real V8 drawings in " << MBX_SHARED_DIR;
  // A V8 drawing cut in half, and one whose record stream is damaged, open as nothing at all.
  const auto& file = files.front();
  auto root = ReadCompoundFile(file, nullptr);
  ASSERT_TRUE(root);
  StorageEntry* models = root->Find("Dgn-Md");
  ASSERT_NE(models, nullptr);
  StorageEntry* graphic = models->children.front().Find("Dgn^G");
  ASSERT_NE(graphic, nullptr);
  for (StorageEntry& stream : graphic->children) {
    if (stream.bytes.size() > 40) stream.bytes.resize(stream.bytes.size() / 2);
  }
  const auto damaged = ScratchPath("damaged.dgn");
  ASSERT_TRUE(WriteCompoundFile(damaged, *root, nullptr));
  DgnDocumentCompanion* companion = DgnCreateDocument();
  EXPECT_FALSE(companion->Open(damaged));
  EXPECT_FALSE(companion->IsWritable());
  EXPECT_FALSE(companion->Save(ScratchPath("never.dgn")));
  delete companion;
  std::filesystem::remove(damaged);

  // A V7 design file cut anywhere, even between two elements, is refused too.
  const auto v7 = RealDrawings("dgn7");
  if (!v7.empty()) {
    std::ifstream design(v7.front(), std::ios::binary);
    std::vector<std::uint8_t> whole((std::istreambuf_iterator<char>(design)), std::istreambuf_iterator<char>());
    std::size_t boundary = 0;
    for (int i = 0; i < 3 && boundary + 4 <= whole.size(); ++i)
      boundary += 4 + 2 * (whole[boundary + 2] | (whole[boundary + 3] << 8));
    for (std::size_t length : {whole.size() / 2, boundary}) {
      DgnDocumentCompanion* v7Document = DgnCreateDocument();
      EXPECT_FALSE(v7Document->Document().OpenV7Bytes(std::span<const std::uint8_t>(whole).first(length))) << length;
      EXPECT_FALSE(v7Document->IsWritable());
      delete v7Document;
    }
  }

  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(bytes.size() / 2);
  const auto cut = ScratchPath("cut.dgn");
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  companion = DgnCreateDocument();
  EXPECT_FALSE(companion->Open(cut));
  delete companion;
  std::filesystem::remove(cut);
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
