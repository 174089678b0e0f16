#include "kit/dwg/container/r2004_write.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "kit/dwg/container/check_values.h"
#include "kit/dwg/container/compression_r2004.h"
#include "kit/dwg/container/paged.h"
#include "kit/dwg/container/r2004.h"
#include "kit/dwg/container/sections.h"

namespace mbx::kit::dwg::detail {
namespace {

constexpr std::uint32_t kCapacity = 0x7400;

std::size_t Up32(std::size_t n) { return (n + 31) & ~std::size_t{31}; }

struct PlannedSection : PagedSection {
  explicit PlannedSection(PagedSection s) : PagedSection(std::move(s)) {}
  std::size_t size = 0;  ///< Of the section, once its pages are written.
  struct Page {
    std::uint32_t number, storedSize;
    std::uint64_t offset, address;
  };
  std::vector<Page> pages;

  std::uint32_t Capacity() const { return stored ? static_cast<std::uint32_t>(StoredCapacity()) : kCapacity; }
};

class R2004Writer {
 public:
  explicit R2004Writer(const ContainerContent& c) : c_(c) {}

  std::vector<std::uint8_t> Run() {
    ObjectPages objects(c_, kCapacity);
    // Room for the objects at once, as they would stand uncompressed: a growing buffer would for a moment hold the
    // file twice and more over, and room that compression leaves unused is never touched.
    out_.Reserve(objects.Size() + objects.Size() / 8 + 0x100000);
    out_.Zeros(0x100);
    std::vector<PlannedSection> sections;
    for (PagedSection& s : PagedSections(c_, objects)) sections.emplace_back(std::move(s));
    for (PlannedSection& s : sections) {
      // A stored page's data follows its 32-byte head at once.
      if (s.preview) s.data = Preview(c_.previewBitmap, out_.Size() + 32);
      s.size = PageSection(s, objects, s.Capacity(),
                           [&](std::span<const std::uint8_t> data, std::size_t offset) { WritePage(s, data, offset); });
    }
    const std::uint32_t sectionMapNumber = ++lastPage_;
    const std::uint64_t sectionMapAt = out_.Size();
    WriteSystemPage(kSectionMapTag, SectionMap(sections));
    pageSizes_.emplace_back(sectionMapNumber, static_cast<std::uint32_t>(out_.Size() - sectionMapAt));
    const std::uint32_t pageMapNumber = ++lastPage_;
    const std::uint64_t pageMapAt = out_.Size();
    // The page map lists itself, so its size is settled by trying until it stays put.
    std::uint32_t declared = 0x600;
    for (int attempt = 0; attempt < 4; ++attempt) {
      auto entries = pageSizes_;
      entries.emplace_back(pageMapNumber, declared);
      const auto packed = CompressR2004(PageMap(entries));
      const std::uint32_t needed = static_cast<std::uint32_t>(Up32(40 + packed.size() + 0x6C));
      if (needed <= declared) break;
      declared = needed;
    }
    auto entries = pageSizes_;
    entries.emplace_back(pageMapNumber, declared);
    WriteSystemPage(kPageMapTag, PageMap(entries));
    const std::uint64_t copyAt = out_.Size();
    const auto header = FileHeader(pageMapNumber, pageMapAt, sectionMapNumber, copyAt, declared);
    out_.Append(header);
    WriteStart(header, sections);
    return out_.Release();
  }

 private:
  void WritePage(PlannedSection& s, std::span<const std::uint8_t> data, std::size_t offset) {
    {
      const std::size_t capacity = s.Capacity();
      std::vector<std::uint8_t> plain(capacity, 0);  // every page expands to the full capacity
      std::memcpy(plain.data(), data.data(), data.size());
      const auto packed = s.stored ? plain : CompressR2004(plain);
      const std::uint32_t number = ++lastPage_;
      const std::uint64_t address = out_.Size();
      const std::uint32_t pageSize = static_cast<std::uint32_t>(Up32(32 + packed.size()));
      std::uint8_t head[32];
      auto put = [&](int at, std::uint32_t v) { std::memcpy(head + at, &v, 4); };
      put(0, kDataPageTag), put(4, s.id), put(8, static_cast<std::uint32_t>(packed.size())), put(12, pageSize);
      const std::uint64_t off64 = offset;
      std::memcpy(head + 16, &off64, 8);
      put(24, 0);
      const std::uint32_t dataSum = PageChecksum(packed, 0);
      put(28, dataSum);
      put(24, PageChecksum(std::span<const std::uint8_t>(head, 32), dataSum));
      ApplyDataPageHeaderMask(head, address);
      out_.Append(std::span<const std::uint8_t>(head, 32));
      out_.Append(packed);
      out_.Zeros(pageSize - 32 - packed.size());
      s.pages.push_back({number, static_cast<std::uint32_t>(packed.size()), offset, address});
      pageSizes_.emplace_back(number, pageSize);
    }
  }

  static std::vector<std::uint8_t> SectionMap(const std::vector<PlannedSection>& sections) {
    ByteWriter m;
    const std::uint32_t count = static_cast<std::uint32_t>(sections.size() + 1);
    m.U32(count), m.U32(2), m.U32(kCapacity), m.U32(0), m.U32(count);
    auto entry = [&](std::uint64_t size, std::uint32_t pages, std::uint32_t capacity, bool stored, std::uint32_t id,
                     std::uint32_t encryption, const char* name) {
      m.U64(size), m.U32(pages), m.U32(capacity), m.U32(1), m.U32(stored ? 1 : 2), m.U32(id), m.U32(encryption);
      char field[64] = {};
      std::strncpy(field, name, 63);
      m.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(field), 64));
    };
    entry(0, 0, kCapacity, false, 0, 0, "");
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const PlannedSection& s = sections[InMapOrder(i)];
      entry(s.size, static_cast<std::uint32_t>(s.pages.size()), s.Capacity(), s.stored, s.id, s.encryption, s.name);
      for (const auto& p : s.pages) m.U32(p.number), m.U32(p.storedSize), m.U64(p.offset);
    }
    return m.Release();
  }

  static std::vector<std::uint8_t> PageMap(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries) {
    ByteWriter m;
    for (const auto& [number, size] : entries) m.U32(number), m.U32(size);
    return m.Release();
  }

  void WriteSystemPage(std::uint32_t tag, const std::vector<std::uint8_t>& plain) {
    const auto packed = CompressR2004(plain);
    std::uint8_t head[20];
    auto put = [&](int at, std::uint32_t v) { std::memcpy(head + at, &v, 4); };
    put(0, tag), put(4, static_cast<std::uint32_t>(plain.size())), put(8, static_cast<std::uint32_t>(packed.size()));
    put(12, 2), put(16, 0);
    put(16, PageChecksum(packed, PageChecksum(std::span<const std::uint8_t>(head, 20), 0)));
    const std::size_t start = out_.Size();
    out_.Append(std::span<const std::uint8_t>(head, 20));
    out_.Append(packed);
    out_.U32(tag), out_.U32(0), out_.U32(0), out_.U32(2), out_.U32(0);
    if (tag == kSectionMapTag) out_.Zeros(Up32(out_.Size() - start) - (out_.Size() - start));
  }

  std::vector<std::uint8_t> FileHeader(std::uint32_t pageMapNumber, std::uint64_t pageMapAt,
                                       std::uint32_t sectionMapNumber, std::uint64_t copyAt, std::uint32_t declared) {
    ByteWriter h;
    h.Append(std::string_view("AcFssFcAJMB\0", 12));
    for (std::uint32_t v : {0u, 0x6Cu, 4u, 0u, 0u, 0u, 1u, pageMapNumber}) h.U32(v);
    h.U64(pageMapAt + declared - 0x100);
    h.U64(copyAt);
    h.U32(0), h.U32(static_cast<std::uint32_t>(pageSizes_.size() + 1)), h.U32(0x20), h.U32(0x80), h.U32(0x40);
    h.U32(pageMapNumber), h.U64(pageMapAt - 0x100), h.U32(sectionMapNumber), h.U32(pageMapNumber), h.U32(0);
    h.U32(0);
    std::vector<std::uint8_t> plain = h.Release();
    const std::uint32_t crc = Crc32(plain);
    std::memcpy(plain.data() + 0x68, &crc, 4);
    ApplyR2004HeaderMask(plain);
    return plain;
  }

  void WriteStart(const std::vector<std::uint8_t>& header, const std::vector<PlannedSection>& sections) {
    // The descriptive sections are found from the file's start too, by the first byte of their data.
    const auto bytes = PagedFileStart(c_, FirstPagePlaces(sections, 32));
    for (std::size_t i = 0; i < bytes.size() && i < 0x80; ++i) out_.Patch<std::uint8_t>(i, bytes[i]);
    for (std::size_t i = 0; i < header.size(); ++i) out_.Patch<std::uint8_t>(0x80 + i, header[i]);
    // The rest of the header block carries the mask itself, as over zeros.
    std::vector<std::uint8_t> mask(0x80, 0);
    ApplyR2004HeaderMask(mask);
    for (std::size_t i = 0x6C; i < 0x80; ++i) out_.Patch<std::uint8_t>(0x80 + i, mask[i]);
  }

  const ContainerContent& c_;
  ByteWriter out_;
  std::uint32_t lastPage_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pageSizes_;
};

}  // namespace

std::vector<std::uint8_t> WriteR2004(const ContainerContent& c) { return R2004Writer(c).Run(); }

}  // namespace mbx::kit::dwg::detail
