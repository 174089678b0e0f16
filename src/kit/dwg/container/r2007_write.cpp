#include "kit/dwg/container/r2007_write.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/byte_cursor.h"
#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/compression_r2007.h"
#include "kit/dwg/container/paged.h"
#include "kit/dwg/container/r2004_write.h"
#include "kit/dwg/container/reed_solomon.h"
#include "kit/dwg/container/sections.h"

namespace mbx::kit::dwg::detail {
namespace {

constexpr std::size_t kPagesStart = 0x480;
// The random seed is written as 0, so files are reproducible; the draws start where real files' do.
constexpr std::uint64_t kRandomSeed = 0;
constexpr std::size_t kFirstDraw = 160;
// Bits 5, 11, ... 59 of a random-encoded field carry the CRC seed, which is 0.
constexpr std::uint64_t kSeedBits = [] {
  std::uint64_t bits = 0;
  for (int bit = 5; bit < 60; bit += 6) bits |= std::uint64_t{1} << bit;
  return bits;
}();

// The most that an uncompressed data page holds: its data, padded to 8, must fit one codeword of 251 bytes.
constexpr std::size_t kRawPageBytes = 248;

std::size_t Up(std::size_t n, std::size_t m) { return (n + m - 1) / m * m; }

struct PlannedSection : PagedSection {
  explicit PlannedSection(PagedSection s) : PagedSection(std::move(s)) {
    if (stored) capacity = StoredCapacity();
  }
  struct Page {
    std::uint64_t offset, number, plainSize, storedSize, checksum, crc, address;
  };
  std::vector<Page> pages;
  std::size_t size = 0;  ///< Of the data, kept once the data is coded.
};

struct SystemPage {
  std::vector<std::uint8_t> bytes;
  std::uint64_t plainSize = 0, storedSize = 0, repeats = 0, plainCrc = 0, storedCrc = 0;
};

class R2007Writer {
 public:
  explicit R2007Writer(const ContainerContent& c) : c_(c), table_(kRandomSeed) {}

  std::vector<std::uint8_t> Run() {
    ObjectPages objects(c_, 0xF800);
    std::vector<PlannedSection> sections;
    for (PagedSection& s : PagedSections(c_, objects)) sections.emplace_back(std::move(s));
    // The data pages are coded first, on their own: an incompressible page is split into many small ones, so only
    // then is the page count known, and with it the size of the page map that precedes them in the file. Each
    // section's data is let go once it is coded.
    ByteWriter body;
    // Room for the objects at once, as they would stand coded but uncompressed (255 bytes for 248 at worst): a
    // growing buffer would for a moment hold them twice and more over, and room left unused is never touched.
    body.Reserve(objects.Size() + objects.Size() / 16 + 0x100000);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> dataEntries;
    std::uint64_t number = 3;
    for (PlannedSection& s : sections) {
      if (s.stored) {
        EncodeStoredPage(s, number, body, dataEntries);
      } else {
        s.size = PageSection(s, objects, s.capacity, [&](std::span<const std::uint8_t> plain, std::size_t offset) {
          EncodePage(s, plain, offset, number, body, dataEntries);
        });
      }
      s.data = {};
    }
    const std::uint64_t sectionMapNumber = number;
    const std::uint64_t highest = sectionMapNumber + 5;
    const std::size_t pageMapPageSize = SystemPageSize(16 * highest);
    const std::size_t dataStart = kPagesStart + 2 * pageMapPageSize;
    std::vector<std::uint8_t> coded = body.Release();
    for (PlannedSection& s : sections) {
      if (s.preview) PlacePreview(s, dataStart, coded);
      for (auto& p : s.pages) p.address += dataStart;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;
    entries.reserve(dataEntries.size() + 4);
    entries.emplace_back(pageMapPageSize, highest - 1);
    entries.emplace_back(pageMapPageSize, highest);
    entries.insert(entries.end(), dataEntries.begin(), dataEntries.end());
    dataEntries = {};
    const auto sectionMapPlain = SectionMap(sections);
    const SystemPage sectionMap = Encode(sectionMapPlain, sectionMapPlain.size());
    entries.emplace_back(sectionMap.bytes.size(), sectionMapNumber);
    entries.emplace_back(sectionMap.bytes.size(), sectionMapNumber + 1);
    ByteWriter pm;
    for (const auto& [size, n] : entries) pm.U64(size), pm.U64(n);
    const SystemPage pageMap = Encode(pm.Release(), 16 * highest);
    // The file is the coded pages with the maps put around them, in place: the room reserved for the pages holds
    // the rest too, so the pages are never copied to a second buffer.
    std::vector<std::uint8_t> out = std::move(coded);
    std::vector<std::uint8_t> front(kPagesStart, 0);
    for (int copy = 0; copy < 2; ++copy) front.insert(front.end(), pageMap.bytes.begin(), pageMap.bytes.end());
    out.insert(out.begin(), front.begin(), front.end());
    for (int copy = 0; copy < 2; ++copy) out.insert(out.end(), sectionMap.bytes.begin(), sectionMap.bytes.end());
    const std::uint64_t fileSize = out.size() + 0x400;

    std::uint64_t h[34] = {};
    h[0] = 0x70, h[1] = fileSize, h[2] = pageMap.storedCrc, h[3] = pageMap.repeats, h[4] = Draw(1) & ~kSeedBits;
    h[5] = pageMap.bytes.size(), h[6] = highest, h[7] = 0, h[8] = highest - 1, h[9] = out.size() - kPagesStart;
    h[10] = pageMap.storedSize, h[11] = pageMap.plainSize, h[12] = entries.size(), h[13] = highest;
    h[14] = 0x20, h[15] = 0x40, h[16] = pageMap.plainCrc, h[17] = 0xF800, h[18] = 4, h[19] = 1;
    h[20] = sections.size() + 1, h[21] = sectionMap.plainCrc, h[22] = sectionMap.storedSize;
    h[23] = sectionMapNumber + 1, h[24] = sectionMapNumber, h[25] = sectionMap.plainSize;
    h[26] = sectionMap.storedCrc, h[27] = sectionMap.repeats, h[28] = Draw(0) & ~kSeedBits, h[29] = 0x60100;
    h[30] = 0, h[31] = Draw(5) & ~kSeedBits, h[32] = kRandomSeed;
    std::vector<std::uint8_t> plain(0x110);
    std::memcpy(plain.data(), h, sizeof h);
    const std::uint64_t headerCrc = HeaderCrc2007(plain);
    std::memcpy(plain.data() + 0x108, &headerCrc, 8);
    const auto headerPage = HeaderPage(plain);
    out.insert(out.end(), headerPage.begin(), headerPage.end());
    std::copy(headerPage.begin(), headerPage.end(), out.begin() + 0x80);
    WriteStart(out, sections);
    return out;
  }

 private:
  std::uint64_t Draw(std::size_t k) const { return table_.Draw(kFirstDraw + 2 * k); }

  // A data page: compressed unless that gains nothing, padded to 8, completed with filler and interleaved.
  void EncodePage(PlannedSection& s, std::span<const std::uint8_t> plain, std::size_t offset, std::uint64_t& number,
                  ByteWriter& out, std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries) const {
    const std::vector<std::uint8_t> packed = CompressR2007(plain);
    if (packed.size() < plain.size()) return AppendPage(s, plain, packed, offset, number, out, entries);
    // Readers take an uncompressed page's bytes as they lie, without undoing the interleaving, so such a page holds
    // no more than one codeword's data, where both readings agree.
    for (std::size_t at = 0; at < plain.size(); at += kRawPageBytes) {
      const auto piece = plain.subspan(at, std::min(kRawPageBytes, plain.size() - at));
      AppendPage(s, piece, piece, offset + at, number, out, entries);
    }
  }

  void AppendPage(PlannedSection& s, std::span<const std::uint8_t> plain, std::span<const std::uint8_t> stored,
                  std::size_t offset, std::uint64_t& number, ByteWriter& out,
                  std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries) const {
    const ReedSolomon& code = ReedSolomon::Data();
    const std::size_t blocks = (Up(stored.size(), 8) + code.DataBytes() - 1) / code.DataBytes();
    std::vector<std::uint8_t> payload(stored.begin(), stored.end());
    payload.resize(Up(stored.size(), 8), 0);
    const auto fill = table_.Filler(blocks * code.DataBytes() - payload.size());
    payload.insert(payload.end(), fill.begin(), fill.end());
    std::vector<std::uint8_t> page = code.Interleaved(payload);
    const auto tail = table_.Filler(Up(page.size(), 32) - page.size());
    page.insert(page.end(), tail.begin(), tail.end());
    s.pages.push_back(
        {offset, number++, plain.size(), stored.size(), PageChecksum2007(plain), PageCrc2007(stored), out.Size()});
    entries.emplace_back(page.size(), s.pages.back().number);
    out.Append(page);
  }

  // A stored section: its bytes, padded to 8, then the parity of each block of 251, the last block completed by
  // filler that counts in the parity but is not stored.
  std::vector<std::uint8_t> StoredPage(std::span<const std::uint8_t> data, std::size_t capacity) const {
    const ReedSolomon& code = ReedSolomon::Data();
    std::vector<std::uint8_t> payload(data.begin(), data.end());
    payload.resize(Up(data.size(), 8), 0);
    const std::size_t aligned = payload.size();
    const std::size_t blocks = (aligned + code.DataBytes() - 1) / code.DataBytes();
    const auto fill = table_.Filler(blocks * code.DataBytes() - aligned);
    payload.insert(payload.end(), fill.begin(), fill.end());
    std::vector<std::uint8_t> page = code.Contiguous(payload, aligned);
    const std::size_t pageSize =
        Up(capacity + code.ParityBytes() * ((capacity + code.DataBytes() - 1) / code.DataBytes()), 32);
    const auto tail = table_.Filler(pageSize - page.size());
    page.insert(page.end(), tail.begin(), tail.end());
    return page;
  }

  void EncodeStoredPage(PlannedSection& s, std::uint64_t& number, ByteWriter& out,
                        std::vector<std::pair<std::uint64_t, std::uint64_t>>& entries) const {
    const std::vector<std::uint8_t> page = StoredPage(s.data, s.capacity);
    s.pages.push_back(
        {0, number++, s.data.size(), s.data.size(), PageChecksum2007(s.data), PageCrc2007(s.data), out.Size()});
    entries.emplace_back(page.size(), s.pages.back().number);
    out.Append(page);
    s.size = s.data.size();
  }

  // The preview names its images by their place in the file, known only once the page map's size is: it is made
  // and coded again there, in a page of the same size.
  void PlacePreview(PlannedSection& s, std::size_t dataStart, std::vector<std::uint8_t>& coded) const {
    PlannedSection::Page& p = s.pages.at(0);
    const std::vector<std::uint8_t> data = Preview(c_.previewBitmap, dataStart + p.address);
    const std::vector<std::uint8_t> page = StoredPage(data, s.capacity);
    std::copy(page.begin(), page.end(), coded.begin() + static_cast<std::ptrdiff_t>(p.address));
    p.checksum = PageChecksum2007(data), p.crc = PageCrc2007(data);
  }

  static std::vector<std::uint8_t> SectionMap(const std::vector<PlannedSection>& sections) {
    ByteWriter m;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const PlannedSection& s = sections[InMapOrder(i)];
      const std::vector<std::uint8_t> name = Utf16Name(s.name);
      for (std::uint64_t v : {std::uint64_t{s.size}, std::uint64_t{s.capacity}, std::uint64_t{s.encryption},
                              std::uint64_t{s.hash}, std::uint64_t{name.size()}, std::uint64_t{0},
                              std::uint64_t{s.stored ? 1u : 4u}, std::uint64_t{s.pages.size()}}) {
        m.U64(v);
      }
      m.Append(name);
      for (const auto& p : s.pages) {
        for (std::uint64_t v :
             {p.offset, std::uint64_t{s.capacity}, p.number, p.plainSize, p.storedSize, p.checksum, p.crc}) {
          m.U64(v);
        }
      }
    }
    for (std::uint64_t v : {0ull, 0xF800ull, 0ull, 0ull, 0ull, 0ull, 4ull, 0ull}) m.U64(v);
    return m.Release();
  }

  static std::vector<std::uint8_t> Utf16Name(std::string_view name) {
    std::vector<std::uint8_t> out;
    for (char ch : name) out.push_back(static_cast<std::uint8_t>(ch)), out.push_back(0);
    out.push_back(0), out.push_back(0);
    return out;
  }

  static std::size_t SystemPageSize(std::size_t sized) {
    return std::max<std::size_t>(0x400, Up((2 * Up(sized, 8) + 238) / 239 * 255, 32));
  }

  // A map's page: the compressed map, padded to 8, repeated as often as the page's codewords allow, interleaved.
  SystemPage Encode(const std::vector<std::uint8_t>& plain, std::size_t sized) const {
    const ReedSolomon& code = ReedSolomon::System();
    SystemPage p;
    std::vector<std::uint8_t> stored = CompressR2007(plain);
    if (stored.size() >= plain.size()) stored = plain;
    p.plainSize = plain.size(), p.storedSize = stored.size();
    p.plainCrc = PageCrc2007(plain), p.storedCrc = PageCrc2007(stored);
    const std::size_t pageSize = SystemPageSize(sized);
    const std::size_t padded = Up(stored.size(), 8);
    p.repeats = (pageSize / 255) * code.DataBytes() / padded;
    std::vector<std::uint8_t> payload;
    stored.resize(padded, 0);
    for (std::uint64_t i = 0; i < p.repeats; ++i) payload.insert(payload.end(), stored.begin(), stored.end());
    const std::size_t blocks = (payload.size() + code.DataBytes() - 1) / code.DataBytes();
    const auto fill = table_.Filler(blocks * code.DataBytes() - payload.size());
    payload.insert(payload.end(), fill.begin(), fill.end());
    p.bytes = code.Interleaved(payload);
    const auto tail = table_.Filler(pageSize - p.bytes.size());
    p.bytes.insert(p.bytes.end(), tail.begin(), tail.end());
    return p;
  }

  static std::uint64_t Rotate(std::uint64_t v, std::uint64_t by) {
    by &= 31;
    return by == 0 ? v : (v << by) | (v >> (64 - by));
  }

  static std::vector<std::uint8_t> Words(const std::vector<std::uint64_t>& values) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t v : values) {
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return out;
  }

  // The header page: the compressed header in a keyed record, repeated, coded in three codewords, and the trailer
  // of check values over the random draws.
  std::vector<std::uint8_t> HeaderPage(const std::vector<std::uint8_t>& plain) const {
    const ReedSolomon& code = ReedSolomon::System();
    const std::uint64_t key = Draw(6);
    std::vector<std::uint8_t> packed = CompressR2007(plain);
    std::int32_t storedSize = static_cast<std::int32_t>(packed.size());
    if (packed.size() >= plain.size()) packed = plain, storedSize = -static_cast<std::int32_t>(plain.size());
    ByteWriter record;
    record.U64(ForwardCrc2007(Words({key, Rotate(key, key)}), PageCrcStart2007(16)));
    record.U64(key);
    record.U64(HeaderCrc2007(packed));
    record.I32(storedSize);
    record.U32(0);
    record.Append(packed);
    record.Zeros(Up(record.Size(), 8) - record.Size());
    const std::vector<std::uint8_t> one = record.Release();
    std::vector<std::uint8_t> payload;
    while (payload.size() + one.size() <= 3 * code.DataBytes()) payload.insert(payload.end(), one.begin(), one.end());
    const auto fill = table_.Filler(3 * code.DataBytes() - payload.size());
    payload.insert(payload.end(), fill.begin(), fill.end());
    std::vector<std::uint8_t> page = code.Interleaved(payload);
    const auto tail = table_.Filler(0x3D8 - page.size());
    page.insert(page.end(), tail.begin(), tail.end());

    const std::uint64_t a = Draw(2), b = Draw(3), trailerSeed = Draw(4) & ~kSeedBits;
    std::vector<std::uint64_t> fw;
    {
      std::uint64_t prev = b;
      const std::optional<std::uint64_t> list[8] = {
          a, std::nullopt, b, std::nullopt, a, std::nullopt, std::nullopt, std::nullopt};
      for (const auto& v : list) fw.push_back(prev = Rotate(v ? *v : prev, prev));
    }
    const std::uint64_t f = ForwardCrc2007(Words(fw), ~b);
    std::vector<std::uint64_t> rv;
    {
      std::uint64_t prev = b;
      const std::optional<std::uint64_t> list[8] = {a, f, b, f, a, f, b, std::nullopt};
      for (const auto& v : list) rv.push_back(prev = Rotate(v ? *v : prev, prev));
    }
    const std::uint64_t r = ReflectedCrc2007(Words(rv), ~a);
    ByteWriter t;
    t.U64(f), t.U64(r), t.U64(a), t.U64(b), t.U64(trailerSeed);
    const auto trailer = t.Release();
    page.insert(page.end(), trailer.begin(), trailer.end());
    return page;
  }

  void WriteStart(std::vector<std::uint8_t>& out, const std::vector<PlannedSection>& sections) const {
    // The descriptive sections are found from the file's start too, by their page's place in the file.
    const auto bytes = PagedFileStart(c_, FirstPagePlaces(sections, 0));
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 0x80), out.begin());
  }

  const ContainerContent& c_;
  RandomTable table_;
};

}  // namespace

std::vector<std::uint8_t> WriteR2007(const ContainerContent& c) { return R2007Writer(c).Run(); }

}  // namespace mbx::kit::dwg::detail
