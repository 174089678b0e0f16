// Every real drawing opens and dumps; every V8 drawing saved unchanged keeps its records byte for byte and every
// stream it had.

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdio>
#include <fstream>
#include <map>

#include "dgn/core/complex_end.h"
#include "dgn/core/compound_storage.h"
#include "dgn/core/element_factory.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/range_collector.h"
#include "dgn/core/v7_codec.h"
#include "dgn/core/zlib_stream.h"
#include "dgn/elements/shared_cell.h"
#include "library_fixture.h"
#include "support/shared_files.h"

namespace mbx::dgn::elements::testing {
namespace {

using Records = std::map<std::string, std::vector<std::vector<std::uint8_t>>>;

// Walks a compound file like an independent reader: every record stream of every storage, in number order, split
// into records by their sizes. Keyed by the storage path (model storages by name).
void CollectRecords(const StorageEntry& storage, const std::string& path, Records& out) {
  // Pairs sort by number first, so $10 comes after $2, which sorting by name would reverse. The
  // pointers stay valid because the storage tree is not changed during the walk.
  std::vector<std::pair<long, const StorageEntry*>> streams;
  for (const StorageEntry& child : storage.children) {
    if (child.isStorage) {
      // Storages are entered whatever their name, since record storages lie below others; only the
      // log storage is left out, at every depth.
      if (child.name != ".Logfile") CollectRecords(child, path + "/" + child.name, out);
      continue;
    }
    // A lone "$" is passed over because std::stol throws when it finds no digits.
    if (child.name.size() > 1 && child.name[0] == '$') streams.emplace_back(std::stol(child.name.substr(1)), &child);
  }
  std::sort(streams.begin(), streams.end());
  const bool recordStorage = storage.name == "Dgn^Nm" || storage.name == "Dgn^G" || storage.name == "Dgn^C";
  if (!recordStorage) return;
  for (const auto& [number, stream] : streams) {
    ASSERT_GE(stream->bytes.size(), 16u) << path;
    ByteCursor head(stream->bytes);
    // The first 16 bytes of a stream are not compressed and start with the record count. A stream
    // that counts no records is passed over before its data is inflated.
    const std::uint32_t count = head.U32();
    if (count == 0) continue;
    auto data = InflateAll(std::span<const std::uint8_t>(stream->bytes).subspan(16));
    ASSERT_TRUE(data) << path << "/" << stream->name;
    std::size_t position = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      ByteCursor sizes(*data);
      sizes.Seek(position + 8);
      // The 32-bit value 8 bytes into a record counts the 16-bit words after its first 4 bytes. A
      // value of 18 gives 4 + 36 = 40 bytes, and the next record starts right there.
      const std::size_t size = 4 + 2 * static_cast<std::size_t>(sizes.U32());
      ASSERT_LE(position + size, data->size()) << path;
      // The map entry is made by the first record, so a storage without records has no key.
      // Streams of one storage are joined into one list, which makes the comparison independent of
      // how records are divided among streams.
      out[path].emplace_back(data->begin() + static_cast<std::ptrdiff_t>(position),
                             data->begin() + static_cast<std::ptrdiff_t>(position + size));
      position += size;
    }
  }
}

// Lists storages as well as streams, each parent before its children, by path only. Unlike
// CollectRecords it also goes into the log storage, and it does not look at the contents.
void CollectStreams(const StorageEntry& storage, const std::string& path, std::vector<std::string>& out) {
  for (const StorageEntry& child : storage.children) {
    out.push_back(path + "/" + child.name);
    if (child.isStorage) CollectStreams(child, path + "/" + child.name, out);
  }
}

// Shares the LibraryTest setup among tests that read drawings from disk and one that builds its V7
// file in memory.
class RealFiles : public LibraryTest {};

TEST_F(RealFiles, EveryDrawingOpensAndDumps) {
  auto files = RealDrawings("dgn7");
  auto v8 = RealDrawings("dgn8");
  files.insert(files.end(), v8.begin(), v8.end());
  if (files.empty()) MBX_SHARED_MISSING("real drawings");
  std::size_t headersWithRuns = 0;
  std::size_t v7HeadersWithRuns = 0;
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    ASSERT_TRUE(document.Open(file)) << file << ": " << document.LastError();
    EXPECT_TRUE(document.IsWritable()) << file;
    // The 1 added for V7 drawings makes the check hold for them whatever the count is, so only V8
    // drawings must report records read.
    EXPECT_GT(document.GetRecordsRead() + (document.IsV8() ? 0u : 1u), 0u) << file;
    std::size_t lines = 0;
    std::size_t ends = 0;
    auto walk = document.CreateComponentIterator(nullptr);
    ASSERT_TRUE(walk) << file;
    // Set before the first Next, so that the walk also enters the components of cells, chains and
    // tables instead of staying on the top level.
    walk->Filter().descend = true;
    while (DgnElement* e = walk->Next()) {
      // Dump passes a null pointer as well as text lines, as after the single line of a conic.
      // Nulls are counted apart so that they cannot satisfy the check for at least one line of
      // text.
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
  // The two counts are kept apart so that plenty of V8 headers cannot hide V7 headers that lost
  // their components.
  EXPECT_GT(v7HeadersWithRuns, 10u);
  std::printf("component runs: %zu in V8, %zu in V7 drawings\n", headersWithRuns, v7HeadersWithRuns);
}

TEST_F(RealFiles, SavedUnchangedKeepsRecordsAndStreams) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  for (const auto& file : files) {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Open(file)) << file << ": " << companion->Document().LastError();
    const auto saved = ScratchPath(file.filename().string());
    ASSERT_TRUE(companion->Save(saved)) << file << ": " << companion->Document().LastError();
    delete companion;

    // Both files are read back as plain compound files, without DgnDocument, so an error made the
    // same way in loading and saving still shows up as a difference.
    auto before = ReadCompoundFile(file, nullptr);
    auto after = ReadCompoundFile(saved, nullptr);
    ASSERT_TRUE(before && after) << file;
    Records recordsBefore, recordsAfter;
    CollectRecords(*before, "", recordsBefore);
    CollectRecords(*after, "", recordsAfter);
    for (const auto& [storage, records] : recordsBefore) {
      // Indexing makes an empty list for a storage the saved file lacks, so a lost storage fails
      // the size check below. That check also keeps the index valid for both lists.
      const auto& savedRecords = recordsAfter[storage];
      ASSERT_EQ(records.size(), savedRecords.size()) << file << storage;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i] == savedRecords[i]) continue;
        // Finds the first differing byte for the message. If one record is the beginning of the
        // other, this ends at the shorter size.
        std::size_t at = 0;
        while (at < records[i].size() && at < savedRecords[i].size() && records[i][at] == savedRecords[i][at]) ++at;
        // The type is converted to int because a byte would be printed as a character. ADD_FAILURE
        // does not end the test, so every differing record is reported.
        ADD_FAILURE() << file << storage << " record " << i << " of type " << int(records[i][4]) << " differs at byte "
                      << at << " (sizes " << records[i].size() << ", " << savedRecords[i].size() << ")";
      }
    }
    std::vector<std::string> streamsBefore, streamsAfter;
    CollectStreams(*before, "", streamsBefore);
    CollectStreams(*after, "", streamsAfter);
    // Checked in one direction only: the saved file may have additional streams, but none of the
    // old names may be missing.
    for (const auto& name : streamsBefore) {
      EXPECT_NE(std::find(streamsAfter.begin(), streamsAfter.end(), name), streamsAfter.end())
          << file << " lost " << name;
    }
    std::filesystem::remove(saved);
  }
}

TEST_F(RealFiles, CutOrDamagedDrawingFailsToOpen) {
  const auto files = RealDrawings("dgn8");
  if (files.empty()) MBX_SHARED_MISSING("real V8 drawings");
  // A V8 drawing cut in half, and one whose record stream is damaged, open as nothing at all.
  const auto& file = files.front();
  auto root = ReadCompoundFile(file, nullptr);
  ASSERT_TRUE(root);
  StorageEntry* models = root->Find("Dgn-Md");
  ASSERT_NE(models, nullptr);
  StorageEntry* graphic = models->children.front().Find("Dgn^G");
  ASSERT_NE(graphic, nullptr);
  for (StorageEntry& stream : graphic->children) {
    // Halving keeps the 16-byte head with its record count but loses part of the compressed data:
    // 100 bytes become 50, of which 34 are data. Streams of 40 bytes or fewer are left whole.
    if (stream.bytes.size() > 40) stream.bytes.resize(stream.bytes.size() / 2);
  }
  const auto damaged = ScratchPath("damaged.dgn");
  ASSERT_TRUE(WriteCompoundFile(damaged, *root, nullptr));
  DgnDocumentCompanion* companion = DgnCreateDocument();
  EXPECT_FALSE(companion->Open(damaged));
  EXPECT_FALSE(companion->IsWritable());
  // After the failed open there is no drawing to write, so saving must be refused as well.
  EXPECT_FALSE(companion->Save(ScratchPath("never.dgn")));
  delete companion;
  std::filesystem::remove(damaged);

  // A V7 design file cut anywhere, even between two elements, is refused too.
  const auto v7 = RealDrawings("dgn7");
  if (!v7.empty()) {
    std::ifstream design(v7.front(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<std::uint8_t> whole((std::istreambuf_iterator<char>(design)), std::istreambuf_iterator<char>());
    std::size_t boundary = 0;
    // Steps over up to three elements. The second word of an element counts the words after the
    // first two, low byte first, so a count of 766 moves the boundary by 4 + 1532 = 1536 bytes.
    // The loop condition makes sure that those four bytes exist.
    for (int i = 0; i < 3 && boundary + 4 <= whole.size(); ++i)
      boundary += 4 + 2 * (whole[boundary + 2] | (whole[boundary + 3] << 8));
    // Half the file will usually end inside an element. The other length ends exactly after a
    // whole element, so each element size is still right and only the rest of the file is missing.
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
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before it is opened below.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  companion = DgnCreateDocument();
  EXPECT_FALSE(companion->Open(cut));
  delete companion;
  std::filesystem::remove(cut);
}

// A small V7 design file, built word by word.
class V7Writer {
 public:
  // Low byte first: 0x0908 is stored as 08 09. The other writers are built on this one and differ
  // only in the order of their words.
  void Word(std::uint16_t w) {
    bytes.push_back(static_cast<std::uint8_t>(w));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  // 0x00010002 is stored as 01 00 02 00: the words are swapped, but not the bytes within them. The
  // value is made unsigned first so that negative numbers shift as plain bits.
  void V7Int(std::int32_t v) {  // high word first
    const auto u = static_cast<std::uint32_t>(v);
    Word(static_cast<std::uint16_t>(u >> 16));
    Word(static_cast<std::uint16_t>(u));
  }
  // Plain little-endian order: 0x00010002 is stored as 02 00 01 00. Shared cells use it for their
  // range and origin, while the element header and line points use V7Int.
  void LowFirstInt(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    Word(static_cast<std::uint16_t>(u));
    Word(static_cast<std::uint16_t>(u >> 16));
  }
  // Turns an IEEE double into a VAX D float, whose words are stored from the most significant to
  // the least. Zero is kept as four zero words, because the exponent formula does not work for it.
  void Vax(double v) {
    std::uint32_t hi = 0;
    std::uint32_t lo = 0;
    if (v != 0) {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      // VAX biases the exponent by 128 and puts the leading 1 after the binary point, so the IEEE
      // exponent falls by 1023 - 129 = 894. For 1.0 this gives 1023 - 894 = 129 and a first word
      // of 0x4080. The result must lie between 1 and 255 to fit its 8 bits.
      const auto exponent = static_cast<std::uint32_t>((bits >> 52) & 0x7FF) - 894;
      const std::uint64_t mantissa = bits & 0xFFFFFFFFFFFFFULL;
      // The 52 fraction bits are split: the upper 23 go below the exponent, and the lower 29 fill
      // the second half from the top, leaving its last 3 bits zero.
      hi = static_cast<std::uint32_t>(bits >> 63) << 31 | exponent << 23 | static_cast<std::uint32_t>(mantissa >> 29);
      lo = static_cast<std::uint32_t>(mantissa & 0x1FFFFFFF) << 3;
    }
    Word(static_cast<std::uint16_t>(hi >> 16));
    Word(static_cast<std::uint16_t>(hi));
    Word(static_cast<std::uint16_t>(lo >> 16));
    Word(static_cast<std::uint16_t>(lo));
  }
  /// The element header and display header of a graphic element of `words` words in all, without linkages.
  void Graphic(std::uint8_t type, std::size_t words) {
    // The type is in the high byte and level 1 in the low byte, so a line of type 3 starts with
    // 0x0301. This method writes 18 words, and the caller must add the remaining words - 18.
    Word(static_cast<std::uint16_t>(type << 8 | 1));
    Word(static_cast<std::uint16_t>(words - 2));
    for (int i = 0; i < 6; ++i) V7Int(static_cast<std::int32_t>(0x80000000U));  // range, offset by 2^31
    Word(0);                                                                    // graphic group
    // The index counts from the end of word 16, so this value points just past the element. For a
    // line of 26 words it is 10.
    Word(static_cast<std::uint16_t>(words - 16));                               // attribute index: none
    Word(0);                                                                    // properties
    Word(0);                                                                    // symbology and colour
  }
  /// A shared cell of `type` 34 or 35 in a 2D file, `after` words of components following it.
  void SharedCell(std::uint8_t type, const std::string& name, std::array<double, 4> t, std::array<std::int32_t, 3> o,
                  std::size_t after) {
    // Up to the name there are 82 words: 18 from Graphic, 1 length, 7 zeros, 12 of range, 16 of
    // matrix, 20 zeros, 6 of origin and 2 for the last integer. DOOR adds 3 words, giving 85.
    const std::size_t words = 82 + (name.size() + 2) / 2;
    Graphic(type, words);
    // This is word 19, so words - 19 remain in the element itself. For DOOR with a line of 26
    // words after it the value is 85 - 19 + 26 = 92.
    Word(static_cast<std::uint16_t>(words - 19 + after));  // total length after this word
    for (int i = 0; i < 7; ++i) Word(0);
    for (std::int32_t v : {-5, -5, 0, 5, 5, 0}) LowFirstInt(v);
    for (double v : t) Vax(v);
    for (int i = 0; i < 20; ++i) Word(0);
    for (std::int32_t v : o) LowFirstInt(v);
    LowFirstInt(77);
    std::string padded = name;
    // Pads to whole words with at least one zero byte at the end: 4 characters become 6 bytes, 5
    // also become 6, and 6 become 8.
    padded.resize((name.size() + 2) / 2 * 2, '\0');
    bytes.insert(bytes.end(), padded.begin(), padded.end());
  }
  std::vector<std::uint8_t> bytes;
};

// The standard kinds, with V7 types 34 and 35 read as shared cells (the standard table may not list them yet).
class V7SharedCellFactory final : public ElementFactory {
 public:
  std::unique_ptr<DgnElement> MakeV8(std::uint32_t code, std::uint32_t level,
                                     std::span<const std::uint8_t> record) const override {
    return standard.MakeV8(code, level, record);
  }
  // The two shared cell types are tested before the standard factory is asked, so the result is
  // the same whether or not that factory knows them.
  std::unique_ptr<DgnElement> MakeV7(std::uint32_t type, std::uint32_t level, bool is3d) const override {
    if (type == DgnSharedCellDefinition::kType) return std::make_unique<DgnSharedCellDefinition>();
    if (type == DgnSharedCellInstance::kType) return std::make_unique<DgnSharedCellInstance>();
    return standard.MakeV7(type, level, is3d);
  }
  std::unique_ptr<DgnElement> MakeUnknown() const override { return standard.MakeUnknown(); }
  SeedBlocks MakeSeedBlocks(bool is3d) const override { return standard.MakeSeedBlocks(is3d); }
  std::vector<std::uint8_t> MakeModelData(bool is3d) const override { return standard.MakeModelData(is3d); }
  std::vector<std::uint8_t> MakeSeedRecords(bool is3d, std::uint32_t list) const override {
    return standard.MakeSeedRecords(is3d, list);
  }
  // Calls other than those for the two V7 types are passed on to this factory. It is held by
  // reference, so it must outlive this object.
  const ElementFactory& standard = StandardElementFactory();
};

// A V7 drawing's colour table (group data on level 1) is its colours: the colours an independent reading of these
// drawings gives their elements.
TEST_F(RealFiles, V7DrawingsBringTheirColourTables) {
  const auto dir = std::filesystem::path(MBX_SHARED_DIR) / "drawings" / "dgn7";
  MBX_REQUIRE_SHARED(dir);
  struct Case {
    const char* file;
    std::int32_t index;
    std::uint32_t rgb;  // as 0xRRGGBB, red first
  };
  for (const Case& c : {Case{"tika_testDGN7.dgn", 1, 0x00ccff}, Case{"dgnlib_e4.dgn", 17, 0x0078ff},
                        Case{"dgnlib_samp15.dgn", 6, 0xff7f00}}) {
    SCOPED_TRACE(c.file);
    DgnDocumentCompanion* companion = DgnCreateDocument();
    ASSERT_TRUE(companion->Document().Open(dir / c.file)) << companion->Document().LastError();
    // The result has red in its lowest byte, the reverse of the table above: 0x00ccff is expected
    // here as 0xffcc00. The bytes are taken apart and put back red first before they are compared.
    const std::uint32_t ours = companion->Document().ColorIndexToRgb(c.index);
    // The free function does not use the drawing's table, so it must give another colour in the
    // first two cases. In the third the drawing's colour equals the one the free function gives,
    // so there the two must agree.
    EXPECT_EQ(DgnColorIndexToRgb(c.index) == ours, c.rgb == 0xff7f00);  // only the drawing's own elements see it
    const std::uint32_t red = ours & 0xFF, green = (ours >> 8) & 0xFF, blue = (ours >> 16) & 0xFF;
    EXPECT_EQ(red << 16 | green << 8 | blue, c.rgb) << std::hex << ours;
    delete companion;
  }
}

TEST_F(RealFiles, V7SharedCellInstancesDrawTheirDefinitions) {
  // Static, because the library is given a pointer to it that must stay valid until the standard
  // factory is installed again at the end.
  static const V7SharedCellFactory factory;
  InstallElementFactory(&factory);
  V7Writer file;
  file.Word(0x0908);  // the file header, level 8 in a 2D file
  // 766 words follow the first two, so the header takes 768 words or 1536 bytes. The resize below
  // fills the rest with zeros.
  file.Word(766);
  file.bytes.resize(1536);
  std::size_t at = 1112;  // one sub-unit per master unit, ten units per sub-unit
  // Two integers with the high word first, 1 and 10, written over the zeros already there.
  for (std::uint16_t w : {0, 1, 0, 10}) {
    file.bytes[at++] = static_cast<std::uint8_t>(w);
    file.bytes[at++] = static_cast<std::uint8_t>(w >> 8);
  }
  file.SharedCell(34, "DOOR", {1, 0, 0, 1}, {0, 0, 0}, 26);
  file.Graphic(3, 26);  // its one component: a line from (0, 0) to (10, 5)
  for (std::int32_t v : {0, 0, 10, 5}) file.V7Int(v);
  // The matrix takes (x, y) to (-y, x) before the origin is added, so the line from (0, 0) to (10,
  // 5) runs from (100, 200) to (95, 210). The name differs from DOOR in case and must still find
  // it.
  file.SharedCell(35, "door", {0, -1, 1, 0}, {100, 200, 7}, 0);  // a quarter turn, then a move
  file.SharedCell(35, "window", {1, 0, 0, 1}, {0, 0, 0}, 0);     // names no definition
  file.Word(0xFFFF);

  DgnDocumentCompanion* companion = DgnCreateDocument();
  ASSERT_TRUE(companion->Document().OpenV7Bytes(file.bytes)) << companion->Document().LastError();
  std::vector<DgnSharedCellInstance*> instances;
  DgnSharedCellDefinition* definition = nullptr;
  // The walk goes along the top level and stops at the end element or at null. The line inside the
  // definition is not met here; it is counted as a component below.
  for (DgnElement* e = companion->Document().Next();
       e != nullptr && e != static_cast<DgnElement*>(companion->Document().EndElement()); e = e->Next()) {
    if (auto* i = ElementCast<DgnSharedCellInstance>(e)) instances.push_back(i);
    if (auto* d = ElementCast<DgnSharedCellDefinition>(e)) definition = d;
  }
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->GetComponentCount(), 1u);
  EXPECT_EQ(definition->Name(), "DOOR");
  ASSERT_EQ(instances.size(), 2u);
  const SharedCellBody& body = instances[0]->GetBody();
  EXPECT_EQ(instances[0]->Name(), "door");
  const std::array<double, 9> quarterTurn = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(body.transform, quarterTurn);  // a 2D matrix has t33 = 1 and nothing else off the plane
  EXPECT_EQ(body.origin.z, 7);             // the origin has a z even in 2D files
  // Entry 3 is the high x of the six range values, after the three low ones.
  EXPECT_EQ(body.range[3], 5);

  struct Case {
    DgnSharedCellInstance* instance;
    bool draws;
    DgnRange expected;
  };
  // The box follows from the turned line ends (100, 200) and (95, 210). Its z stays 0 although the
  // origin has a z of 7. The instance without a definition must draw no points at all.
  for (const Case& c : {Case{instances[0], true, {{95, 200, 0}, {100, 210, 0}, true}}, Case{instances[1], false, {}}}) {
    DgnRangeCollector collector;
    c.instance->Draw(nullptr, collector);
    const DgnRange& drawn = collector.GetRange();
    ASSERT_EQ(drawn.hasPoints, c.draws) << c.instance->Name();
    if (!c.draws) continue;
    // Pointers to members let the same three comparisons serve both corners of the box.
    for (auto corner : {&DgnRange::low, &DgnRange::high}) {
      EXPECT_NEAR((drawn.*corner).x, (c.expected.*corner).x, 1e-9);
      EXPECT_NEAR((drawn.*corner).y, (c.expected.*corner).y, 1e-9);
      EXPECT_NEAR((drawn.*corner).z, (c.expected.*corner).z, 1e-9);
    }
  }
  delete companion;
  // Puts the standard factory back for later tests, after the document made with the other one has
  // been deleted.
  InstallElementFactory(&StandardElementFactory());
}

}  // namespace
}  // namespace mbx::dgn::elements::testing
