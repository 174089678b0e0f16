/*
 * Checks that linkage areas, the attribute data behind an element, can be parsed, queried, edited
 * and written without damage. Small helpers build areas byte by byte, DgnLinkageList parses them,
 * and Written turns the list back into bytes for comparison. Two ways of writing are kept apart
 * throughout: a linkage that was read and not changed gives back its original bytes, odd padding
 * included, while a changed, added or copied one is encoded from its fields. The same round trip
 * is then run over random bytes and over the areas found in real V7 and V8 drawings, which the two
 * ForEach walkers dig out.
 */
#include "dgn/core/linkage.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "dgn/core/compound_storage.h"
#include "dgn/core/zlib_stream.h"
#include "support/shared_files.h"

namespace mbx::dgn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A user-data linkage with an explicit header word, body as given, padded with `pad` to the declared size.
Bytes UserData(std::uint8_t lengthByte, std::uint8_t flags, std::uint16_t id, const Bytes& body, std::uint8_t pad = 0) {
  // The id is stored low byte first, so 0x7D2F becomes 2F 7D.
  Bytes out = {lengthByte, flags, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8)};
  out.insert(out.end(), body.begin(), body.end());
  // The size comes from the header alone, so a body shorter than declared is filled up with `pad`.
  // A value other than zero makes it visible whether the padding was kept.
  out.resize(LinkageSizeFromHeader(lengthByte, flags), pad);
  return out;
}

Bytes Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The prefix stands for record bytes already written before the linkages. It is cut off again, but
// any alignment byte the list adds stays in the result.
Bytes Written(const DgnLinkageList& list, std::size_t prefix = 0) {
  ByteWriter out;
  out.Zeros(prefix);
  list.Write(out, 0);
  Bytes bytes = out.Release();
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(prefix), bytes.end());
}

TEST(LinkageHeader, SizeRuleReadsAndComputes) {
  struct Case {
    std::uint8_t length, flags;
    std::size_t bytes;
  };
  // Without flag 0x10 the size is fixed at 8 bytes. With it the length byte counts the words after
  // the first: 11 gives 2 * (11 + 1) = 24. With 0x40 as well, the low flag bits are a shift: 3
  // with 0x52 gives 2 * (3 << 2) = 24. The last case would come to 4 bytes and is raised to 8.
  for (const Case c : {Case{0, 0x00, 8}, Case{3, 0x52, 24}, Case{3, 0x12, 8}, Case{11, 0x10, 24}, Case{252, 0x51, 1008},
                       Case{1, 0x10, 8}}) {
    EXPECT_EQ(LinkageSizeFromHeader(c.length, c.flags), c.bytes) << int(c.length) << " " << int(c.flags);
  }
  struct Computed {
    std::size_t body;
    std::uint8_t length, flags;
    std::size_t bytes;
  };
  // Four header bytes are added and the sum is rounded up to a multiple of 8: a body of 13 makes
  // 17, so 24 bytes and length 11. A body of 1000 makes 1008 bytes, or 504 words, too many for the
  // length byte; it is stored as 252 shifted by one, which adds 0x41 to the flags.
  for (const Computed c : {Computed{4, 3, 0x10, 8}, Computed{13, 11, 0x10, 24}, Computed{6, 7, 0x10, 16},
                           Computed{1000, 252, 0x51, 1008}, Computed{8, 7, 0x10, 16}}) {
    const auto header = ComputeLinkageHeader(c.body, 0x10);
    EXPECT_EQ(header.lengthByte, c.length) << c.body;
    EXPECT_EQ(header.flags, c.flags) << c.body;
    EXPECT_EQ(header.size, c.bytes) << c.body;
    EXPECT_EQ(LinkageSizeFromHeader(header.lengthByte, header.flags), header.size) << c.body;
  }
}

// An area as real files have them: a DMRS key, an entity id declared longer than its value, a string whose text
// starts with the FF FE 01 00 marker, a text style with bytes past its fields, a tagged dependency, unknown user
// data, and padding that is not zero.
Bytes MixedArea() {
  // The 24-bit mslink is split: its low word is 34 12 and its high byte the 56 at the very end,
  // behind the ltype 7. A database link with user data has these last two bytes the other way
  // round.
  const Bytes dmrs = {0x00, 0x00, 0x05, 0x00, 0x34, 0x12, 0x07, 0x56};
  // Length 7 declares 16 bytes where header and value need 8, so eight bytes of 0xAA follow the
  // id.
  const Bytes entity = UserData(7, 0x10, linkage_id::kEntityId, Le32(4711), 0xAA);
  const Bytes text = {0xFF, 0xFE, 0x01, 0x00, 'R', 'o', 'a', 'd'};
  // The body is the string id, the byte count and the text: 4 + 4 + 8 bytes and the header make
  // 20, and four bytes of 0xCC fill it to 24.
  const Bytes string = UserData(11, 0x10, linkage_id::kString, Concat({Le32(9), Le32(8), text}), 0xCC);
  Bytes style = Concat({{0x13, 0x00, 0x00, 0x00}, Le32(0)});  // flags A: 0x0013 (vertical, one double)
  style.resize(style.size() + 8, 0x40);
  const Bytes textStyle = UserData(15, 0x10, linkage_id::kTextStyle, style, 0x11);
  // The root type sits in the flags word from bit 10 up: 0x0A00 >> 10 = 2. A root of this type
  // takes 40 bytes.
  Bytes dependency = {0x01, 0x00, 0x02, 0x00, 0x00, 0x0A, 0x01, 0x00};  // type 2, one root
  Bytes root(40, 0x5A);
  root[0] = 7;
  dependency.insert(dependency.end(), root.begin(), root.end());
  const Bytes dependencyLinkage = UserData(27, 0x10, linkage_id::kDependency, dependency);
  const Bytes generic = UserData(5, 0x30, 1234, {1, 2, 3, 4, 5, 6, 7}, 0xEE);
  return Concat({dmrs, entity, string, textStyle, dependencyLinkage, generic});
}

TEST(LinkageList, ReadLinkagesAreWrittenBackByteForByte) {
  const Bytes area = MixedArea();
  DgnLinkageList list;
  ASSERT_TRUE(list.Parse(area));
  ASSERT_EQ(list.Count(), 6u);
  EXPECT_EQ(list.GetSize(), area.size());
  // Equality here includes the AA, CC, 11 and EE padding, which no decoded field holds, so it
  // rests on the bytes kept from reading.
  EXPECT_EQ(Written(list), area);

  const auto* dmrs = list.At(0).As<DgnDmrsLinkage>();
  ASSERT_NE(dmrs, nullptr);
  EXPECT_EQ(dmrs->GetId(), 5);
  EXPECT_EQ(dmrs->GetMslink(), 0x561234u);
  EXPECT_EQ(dmrs->GetLtype(), 7);
  EXPECT_EQ(list.GetEntityId(), 4711u);
  ASSERT_NE(list.FindString(9), nullptr);
  EXPECT_EQ(list.FindString(9)->Utf8(), "Road");
  // Four marker bytes and four letters; Utf8() drops the marker, GetString() does not.
  EXPECT_EQ(list.GetString(9)->size(), 8u);  // the marker stays in the stored bytes
  const auto* style = list.FindByUserDataId(linkage_id::kTextStyle)->As<DgnTextStyleLinkage>();
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(style->IsVertical());
  const auto* dependency = list.FindDependency(1, 2);
  ASSERT_NE(dependency, nullptr);
  EXPECT_EQ(dependency->GetRootType(), 2);
  EXPECT_EQ(dependency->GetRoots().size(), 40u);
  EXPECT_EQ(list.At(5).Kind(), LinkageKind::Generic);

  // The copy of the whole list is encoded from fields, yet every kind states the size it really writes.
  DgnLinkageList copy(list);
  const Bytes encoded = Written(copy);
  // The size is compared with the copy's own statement, not with the area, because encoding from
  // fields need not repeat the padding that was read.
  EXPECT_EQ(encoded.size(), copy.GetSize());
  DgnLinkageList reread;
  ASSERT_TRUE(reread.Parse(encoded));
  EXPECT_EQ(reread.Count(), 6u);
  EXPECT_EQ(reread.GetEntityId(), 4711u);
  EXPECT_EQ(reread.FindString(9)->Utf8(), "Road");
}

TEST(LinkageList, ChangedLinkageIsEncodedAtItsOwnSizeWithZeroPadding) {
  DgnLinkageList list;
  ASSERT_TRUE(list.Parse(UserData(7, 0x10, linkage_id::kEntityId, Le32(1), 0xAA)));
  // Setting a value gives up the bytes kept from reading. The linkage shrinks from 16 bytes to the
  // 8 it needs, its length byte falls from 7 to 3, and the 0xAA padding is gone.
  list.FindEntityId()->SetValue(2);
  EXPECT_EQ(Written(list), Concat({{3, 0x10, 0x2F, 0x7D}, Le32(2)}));

  DgnLinkageList strings;
  strings.AddString(1, "abcde");
  const Bytes written = Written(strings);
  // Header, id, byte count and five letters make 17 bytes, rounded up to 24. The length byte is
  // then 24 / 2 - 1 = 11.
  ASSERT_EQ(written.size(), 24u);
  EXPECT_EQ(written[0], 11);
  EXPECT_EQ(written[1], 0x10);
  EXPECT_EQ(written[23], 0);
}

TEST(LinkageList, DatabaseLinksKeepTheirByteOrderAndCopiesStartAfresh) {
  // The first body word marks the link, while the linkage's own id, 20312, is something else; both
  // must survive reading. The mslink's high byte 0x56 comes before the ltype 9 here.
  const Bytes body = {0x81, 0x0F, 7, 0, 0x34, 0x12, 0x56, 9, 1, 0, 2, 0};  // word 2 = 3969
  DgnLinkageList list;
  ASSERT_TRUE(list.Parse(UserData(7, 0x10, 20312, body)));
  const auto* link = list.At(0).As<DgnDbLinkLinkage>();
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsDbLink());
  EXPECT_EQ(link->GetUserDataId(), 20312);
  EXPECT_EQ(link->GetId(), 7);
  EXPECT_EQ(link->GetMslink(), 0x561234u);
  EXPECT_EQ(link->GetLtype(), 9);
  EXPECT_EQ(link->GetWord6(), 1);
  EXPECT_EQ(link->GetWord7(), 2);
  const auto copy = link->Clone();
  const auto* fresh = copy->As<DgnDbLinkLinkage>();
  EXPECT_EQ(fresh->GetWord2(), 3969);
  // A clone carries over the key and word 2 but not word 6, so it must not be used where the read
  // linkage has to be reproduced exactly.
  EXPECT_EQ(fresh->GetWord6(), 0);
  EXPECT_EQ(fresh->GetMslink(), 0x561234u);
  EXPECT_EQ(list.FindDmrs(7), nullptr);  // only keys without user data are DMRS
}

TEST(LinkageList, SettingTheSameStringKeepsTheReadBytes) {
  const Bytes text = {'a', 'b'};
  // The ten bytes of 0x77 behind "ab" show whether the linkage was rewritten: an encoder would
  // leave zeros there.
  const Bytes area = Concat({UserData(11, 0x10, linkage_id::kString, Concat({Le32(1), Le32(2), text}), 0x77),
                             UserData(3, 0x10, linkage_id::kEntityId, Le32(5))});
  DgnLinkageList list;
  ASSERT_TRUE(list.Parse(area));
  list.SetStringText(1, "ab");
  EXPECT_EQ(Written(list), area);
  list.SetStringText(1, "abc");
  // The old string at position 0 is removed, which moves the entity id to 0 and puts the new
  // string at 1. Positions and pointers taken before such a call are therefore out of date.
  EXPECT_EQ(list.At(1).Kind(), LinkageKind::String);  // a new text is a new linkage at the end
  EXPECT_EQ(*list.GetString(1), "abc");
}

TEST(LinkageList, MalformedAreasSurviveUnchanged) {
  // A DB link declared as 8 bytes cannot hold its 16; a last linkage runs past the area's end.
  const Bytes shortLink = UserData(3, 0x10, 3969, {1, 2, 3, 4});
  // Length 0x20 declares 2 * (32 + 1) = 66 bytes, but only 6 are there.
  const Bytes cut = {0x20, 0x10, 0x41, 0x00, 9, 9};
  const Bytes area = Concat({shortLink, cut});
  DgnLinkageList list;
  // A false result does not mean an empty list: what could be read is in it, and the rest is held
  // as the unparsed tail, which Write puts out after the linkages.
  EXPECT_FALSE(list.Parse(area));
  ASSERT_EQ(list.Count(), 1u);
  // A linkage too short for the fields of its kind falls back to Generic, so code that looks one
  // up by id must still check the result of As.
  EXPECT_EQ(list.At(0).Kind(), LinkageKind::Generic);
  EXPECT_EQ(list.UnparsedTail().size(), cut.size());
  EXPECT_EQ(Written(list), area);

  DgnLinkageList empty;
  // An element without linkages is normal, so an empty area counts as success.
  EXPECT_TRUE(empty.Parse({}));
  EXPECT_TRUE(empty.Empty());
}

TEST(LinkageList, WriteAlignsToAWordOfTheRecord) {
  DgnLinkageList list;
  list.AddEntityId(1);
  // At offset 51 one zero byte comes first to reach an even offset, then the 8 bytes of the entity
  // id. At 52 none is needed.
  EXPECT_EQ(Written(list, 51).size(), 9u);
  EXPECT_EQ(Written(list, 51)[0], 0);
  EXPECT_EQ(Written(list, 52).size(), 8u);
}

TEST(LinkageList, ReplacingOperationsKeepOneLinkage) {
  DgnLinkageList list;
  // Zero means that there is no entity id linkage.
  EXPECT_EQ(list.GetEntityId(), 0u);
  list.SetStringText(3, "first");
  list.SetStringText(3, "second");
  list.AddElementIdDependency(7, 8, 1, 2);
  list.AddElementIdDependency(7, 8, 3, 4);
  // Two strings with id 3 and two dependencies with the key 7, 8 leave one linkage of each: the
  // later call replaces the earlier one.
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(*list.GetString(3), "second");
  const auto* dependency = list.FindDependency(7, 8);
  ASSERT_NE(dependency, nullptr);
  EXPECT_EQ(dependency->GetHead().dlflags, 0x0200);
  EXPECT_EQ(dependency->GetRoots(), Concat({Le32(3), Le32(4)}));
  list.SetStringText(4, "abcdef");
  std::array<char, 4> buffer{'x', 'x', 'x', 'x'};
  // Text that does not fit is cut and still ends in a zero, so true does not promise the whole
  // string. For an unknown id the buffer is emptied as well, and old content cannot be taken for a
  // result.
  EXPECT_TRUE(list.GetStringBuffer(4, buffer));
  EXPECT_STREQ(buffer.data(), "abc");
  EXPECT_FALSE(list.GetStringBuffer(99, buffer));
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_TRUE(list.RemoveString(4));
  EXPECT_TRUE(list.RemoveString(3));
  EXPECT_FALSE(list.RemoveString(3));

  // Roots of type 7 and above carry no data.
  DgnLinkageList none;
  // The flags word 0x1C00 gives type 7. The count says 5 roots, but the body stays at its 8 head
  // bytes and what follows is not read as roots.
  const Bytes body = {1, 0, 1, 0, 0, 0x1C, 5, 0};
  ASSERT_TRUE(none.Parse(UserData(7, 0x10, linkage_id::kDependency, body)));
  const auto* typeSeven = none.At(0).As<DgnDependencyLinkage>();
  ASSERT_NE(typeSeven, nullptr);
  EXPECT_EQ(typeSeven->GetRootType(), 7);
  EXPECT_EQ(typeSeven->GetBodySize(), 8u);
}

TEST(LinkageList, PatternFillFieldsFollowTheirFlags) {
  DgnLinkageList list;
  auto& fill = list.AddPatternFill();
  auto& record = fill.MutableRecord();
  // A field takes room only if its flag bit is set, so flags and values have to be changed
  // together.
  record.flags = 0x0002 | 0x0008 | 0x4000 | 0x40000;
  record.slotA = 1.5;
  record.lines.push_back({{1, 2, 3, 4, 5}, {0.5, 0.25}});
  record.value40000 = 77;
  // This adds up to 82 bytes, of which the one line takes 42 + 16: five numbers of 8 bytes with a
  // 2-byte count, then its two trailing numbers.
  EXPECT_EQ(fill.GetBodySize(), 4u + 8 + 8 + 2 + 42 + 16 + 2);
  DgnLinkageList reread;
  ASSERT_TRUE(reread.Parse(Written(list)));
  const auto* back = reread.At(0).As<DgnPatternFillLinkage>();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetRecord(), record);
}

TEST(LinkageList, DumpLines) {
  DgnLinkageList list;
  list.AddDmrs(1, 2, 3);
  list.AddSolidFill(0xFF0000);
  list.AddString(4, "x");
  std::vector<std::string> lines;
  list.DumpAll([&](const char* line) { lines.emplace_back(line); });
  // The size shown is the header's length byte, not a byte count: 0x07 stands for 2 * (7 + 1) = 16
  // bytes.
  const std::vector<std::string> expected = {
      "DMRS attribute: id = 1, mslink = 2, ltype = 3",
      "Solid fill attribute: 0x0041, size: 0x07, flags: 0x10",
      "    color: 0x00ff0000",
      "String attribute type: 0x56d2, size: 0x07, flags: 0x10, id: 4 = x",
  };
  EXPECT_EQ(lines, expected);
}

TEST(LinkageText, DecodesMarkersForCallers) {
  struct Case {
    std::string stored;
    std::string utf8;
  };
  // Explicit lengths keep the zero bytes inside the stored text, which a plain C string would end
  // at.
  for (const auto& c : {Case{std::string("\xFF\xFE\x01\x00"
                                         "Caf\xE9",
                                         8),
                             "Caf\xC3\xA9"},
                        Case{std::string("\xFF\xFEh\0i\0", 6), "hi"}, Case{"plain\xE9", "plain\xC3\xA9"}}) {
    EXPECT_EQ(DgnStringLinkage(1, c.stored).Utf8(), c.utf8);
  }
}

TEST(LinkageList, ArbitraryBytesParseAndRoundTrip) {
  // Headers that pick every kind, with bodies of random length and content: nothing read outside the area, and
  // every area written back as it was.
  std::mt19937 random(7);
  const std::uint16_t ids[] = {linkage_id::kString,
                               linkage_id::kEntityId,
                               linkage_id::kSolidFill,
                               linkage_id::kPatternFill,
                               linkage_id::kDependency,
                               linkage_id::kTextStyle,
                               3969,
                               1234};
  for (int round = 0; round < 3000; ++round) {
    Bytes area(random() % 120);
    for (auto& b : area) b = static_cast<std::uint8_t>(random());
    // Three rounds in four get the user-data flag and a listed id, because pure chance would
    // seldom reach the decoders of the known kinds. The other rounds stay fully random.
    if (area.size() >= 4 && round % 4 != 0) {
      area[1] = static_cast<std::uint8_t>((area[1] & 0xEF) | 0x10);
      const std::uint16_t id = ids[random() % std::size(ids)];
      area[2] = static_cast<std::uint8_t>(id & 0xFF);
      area[3] = static_cast<std::uint8_t>(id >> 8);
    }
    DgnLinkageList list;
    // The result is ignored on purpose: many of these areas are malformed, and they have to be
    // written back unchanged all the same.
    list.Parse(area);
    ASSERT_EQ(Written(list), area) << round;
    DgnLinkageList copy(list);  // encoded from the decoded fields
    EXPECT_EQ(Written(copy).size(), copy.GetSize()) << round;
  }
}

// Walks the elements of a V7 design file (16-bit words, the second word the words to follow) and hands each graphic
// element's linkage area, found from its attribute index, to `visit`.
template <class Visit>
void ForEachV7LinkageArea(const Bytes& file, Visit&& visit) {
  std::size_t at = 0;
  // FF FF marks the end of the design. The bound of four bytes covers the type and the word count
  // read below.
  while (at + 4 <= file.size() && !(file[at] == 0xFF && file[at + 1] == 0xFF)) {
    const int type = file[at + 1] & 0x7F;
    const std::size_t size = 2 * std::size_t(file[at + 2] | (file[at + 3] << 8)) + 4;
    if (at + size > file.size()) break;
    // An element needs at least 36 bytes here, so that the attribute index at bytes 30 and 31 can
    // be read.
    if (type != 8 && type != 9 && type != 10 && size >= 36) {
      // The index counts words from byte 32: in an element of 72 bytes, index 16 puts the area at
      // byte 64 and leaves 8 bytes of linkages.
      const std::size_t start = 32 + 2 * std::size_t(file[at + 30] | (file[at + 31] << 8));
      if (start < size) visit(std::span<const std::uint8_t>(file.data() + at + start, size - start));
    }
    at += size;
  }
}

TEST(LinkageList, RealV7LinkagesAreWrittenBackByteForByte) {
  const std::filesystem::path folder = MBX_SHARED_DIR "/drawings/dgn7";
  MBX_REQUIRE_SHARED(folder);
  std::size_t areas = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ForEachV7LinkageArea(file, [&](std::span<const std::uint8_t> area) {
      DgnLinkageList list;
      list.Parse(area);
      EXPECT_EQ(Written(list), Bytes(area.begin(), area.end())) << entry.path();
      ++areas;
    });
  }
  // Without this count the test would also pass if the walker found nothing at all.
  EXPECT_GT(areas, 100u);
}

// Hands the linkage area of every record of every record stream ("$n", in the models' element storages, the
// control storages and the second copy of the drawing alike) to `visit`. A stream holds its record count at 0 and
// the zlib data from 16; a record's size in words stands at 8, its words to attributes at 12.
template <class Visit>
void ForEachV8LinkageArea(const StorageEntry& storage, Visit&& visit) {
  for (const auto& child : storage.children) {
    if (child.isStorage) {
      ForEachV8LinkageArea(child, visit);
      continue;
    }
    if (child.name.size() < 2 || child.name[0] != '$' || child.bytes.size() < 16) continue;
    if (ByteCursor(child.bytes).U32() == 0) continue;
    const auto data = InflateAll(std::span(child.bytes).subspan(16));
    if (!data) continue;  // not a record stream
    // Streams whose records do not fill them hold something else.
    std::vector<std::span<const std::uint8_t>> areas;
    try {
      ByteCursor records(*data);
      while (records.Remaining() >= 16) {
        const std::size_t start = records.Position();
        records.Seek(start + 8);
        const std::size_t esize = records.U32();
        const std::size_t attributes = records.U32();
        records.Seek(start);
        // The sizes count words after the first four bytes: with a size of 20 and 16 words to
        // attributes, the record has 44 bytes and its area starts at byte 36. A size that runs
        // past the data ends in FormatError, which discards the stream.
        const auto record = records.Take(4 + 2 * esize);
        if (attributes != 0 && attributes < esize) areas.push_back(record.subspan(4 + 2 * attributes));
      }
      if (!records.AtEnd()) continue;
    } catch (const FormatError&) {
      continue;
    }
    for (const auto area : areas) visit(area);
  }
}

TEST(LinkageList, RealV8LinkagesAreWrittenBackByteForByte) {
  const std::filesystem::path folder = MBX_SHARED_DIR "/drawings/dgn8";
  MBX_REQUIRE_SHARED(folder);
  std::size_t areas = 0;
  std::size_t textStyles = 0;
  std::size_t markedStrings = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string error;
    const auto root = ReadCompoundFile(entry.path(), &error);
    ASSERT_TRUE(root) << entry.path() << ": " << error;
    ForEachV8LinkageArea(*root, [&](std::span<const std::uint8_t> area) {
      DgnLinkageList list;
      // Unlike in the V7 test, the area must also parse without a rest.
      EXPECT_TRUE(list.Parse(area)) << entry.path();
      EXPECT_EQ(Written(list), Bytes(area.begin(), area.end())) << entry.path();
      for (const DgnLinkage* l = list.Next(nullptr); l != nullptr; l = list.Next(l)) {
        if (const auto* string = l->As<DgnStringLinkage>()) {
          const std::string text = string->Utf8();
          EXPECT_TRUE(IsValidUtf8(text));
          EXPECT_EQ(text.find('\0'), std::string::npos);
          if (string->GetString().rfind("\xFF\xFE\x01", 0) == 0) {
            ++markedStrings;
            // EF BB BF is the UTF-8 form of FF FE read as a byte order mark, which would show that
            // the marker had been decoded as text.
            EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), std::string::npos);  // no marker left in the text
          }
        }
      }
      // The id alone is not enough, since a linkage with this id but an unfit body may be held as
      // another kind.
      if (list.FindByUserDataId(linkage_id::kTextStyle) != nullptr &&
          list.FindByUserDataId(linkage_id::kTextStyle)->As<DgnTextStyleLinkage>() != nullptr)
        ++textStyles;
      ++areas;
    });
  }
  EXPECT_GT(areas, 10000u);
  EXPECT_GT(textStyles, 100u);
  EXPECT_GT(markedStrings, 10u);
}

}  // namespace
}  // namespace mbx::dgn
