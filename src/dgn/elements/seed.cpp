#include "dgn/elements/seed.h"

#include <array>
#include <bit>
#include <span>
#include <string>
#include <string_view>

#include "base/byte_cursor.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/linkage.h"
#include "dgn/core/model_info.h"
#include "dgn/core/record_fields.h"
#include "dgn/elements/line_style_entries.h"
#include "dgn/elements/view_elements.h"

namespace mbx::dgn::elements {

namespace {

constexpr std::size_t kHeaderBlockSize = 1596;
constexpr std::size_t kTcbDataSize = 10312;

/// The values the control data of every drawing this format's program saves holds alike, whatever the drawing, as
/// byte offsets into the data part; every other byte of a new drawing's control data is 0. The library reads none
/// of them, but the program that opens a new drawing finds the settings it expects.
struct ControlDouble {
  std::uint16_t offset;
  double value;
};
struct ControlWord {
  std::uint16_t offset;
  std::uint32_t value;
};

// Factors and ratios of 1 (scales of the views, the plot and the text), angles in degrees (45 and -45, 90, 30, 180),
// distances in master units (10, -5, 0.5, 100,000), and fractions and tolerances (0.75, 0.25, 0.3, 0.1, 0.02).
constexpr ControlDouble kControlDoubles[] = {
    {64, 1.0},    {96, 1.0},    {2768, 1.0},   {3800, 1.0},  {3808, 45.0}, {3816, -45.0}, {5088, 90.0},
    {5120, 10.0}, {5176, 30.0}, {5224, 90.0},  {5504, -5.0}, {5560, 1.0},  {5568, 1.0},   {5576, 1.0},
    {5584, 1.0},  {5592, 1.0},  {5600, 1.0},   {5608, 1.0},  {5616, 0.3},  {5624, 1.0},   {5632, 1.0},
    {5640, 1.0},  {5680, 1.0},  {5688, 1.0},   {5696, 1.0},  {5704, 0.02}, {5712, 0.5},   {7024, 0.75},
    {7032, 0.25}, {7120, 10.0}, {7136, 180.0}, {7248, 0.5},  {7608, 1.0},  {7624, 1.0},   {7648, 90.0},
    {7976, 0.1},  {7984, 0.1},  {8000, 0.1},   {8008, 0.1},  {8144, 0.5},  {8160, 0.5},   {8464, 100000.0},
    {8584, 0.1},  {8592, 0.1},  {8656, 1.0},   {8664, 0.1},  {8752, 0.1},
};

// Switches (1), counts and sizes (4, 7, 10, 20, 40, 65, 136, 192, 320, 787, 1000, 2000, 4096), packed pairs of 16-bit
// settings (6 and 3, 4 and 2, 2 and 768, 0 and 7) and one "none" (all ones).
constexpr ControlWord kControlWords[] = {
    {0, 8},          {208, 0xFFFFFFFF}, {704, 1},     {5084, 7},   {5240, 0x30006}, {5244, 0x20004}, {5248, 0x3000002},
    {5720, 0x70000}, {5724, 2000},      {6968, 1},    {6972, 4},   {6980, 4},       {6996, 1},       {7656, 1},
    {7660, 4},       {7668, 4},         {7676, 10},   {7680, 4},   {7688, 4},       {7696, 10},      {7704, 1},
    {7968, 65},      {7992, 1},         {8016, 320},  {8040, 787}, {8096, 1},       {8136, 1},       {8152, 1},
    {8384, 1},       {8400, 1},         {8440, 40},   {8512, 1},   {8560, 136},     {8564, 20},      {8608, 136},
    {8612, 20},      {8616, 20},        {8684, 10},   {8688, 10},  {8736, 192},     {9492, 1},       {9520, 2},
    {9528, 4},       {9532, 1000},      {9536, 4096}, {9544, 4},
};

/// The control data of a new drawing.
std::vector<std::uint8_t> ControlData() {
  std::vector<std::uint8_t> data(kTcbDataSize, 0);
  auto put = [&data](std::size_t offset, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      data[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  for (const ControlDouble& d : kControlDoubles) put(d.offset, std::bit_cast<std::uint64_t>(d.value), 8);
  for (const ControlWord& w : kControlWords) put(w.offset, w.value, 4);
  return data;
}

struct StringLink {
  std::uint32_t id;
  std::string text;
};

/// One V8 record: the element header, the body, then string linkages; sizes follow from the bytes.
class RecordBuilder {
 public:
  RecordBuilder(std::uint16_t type, std::uint32_t level, std::uint16_t flags, std::uint64_t id)
      : type_(type), level_(level), flags_(flags), id_(id) {}

  ByteWriter& Body() { return body_; }
  RecordBuilder& String(std::uint32_t id, std::string_view text) {
    linkages_.AddString(id, text);
    return *this;
  }

  void AppendTo(ByteWriter& out) const {
    std::size_t bodySize = body_.Size() + body_.Size() % 2;
    ByteWriter linkages;
    linkages_.Write(linkages, 0);
    const auto wordsToAttributes = static_cast<std::uint32_t>((32 + bodySize) / 2);
    const auto esize = static_cast<std::uint32_t>(wordsToAttributes + (linkages.Size() + 1) / 2);
    out.U32(0);
    out.U16(type_);
    out.U16(flags_);
    out.U32(esize);
    out.U32(wordsToAttributes);
    out.U32(level_);
    out.U64(id_);
    out.F64(0.0);
    out.Append(body_.Bytes());
    if (body_.Size() % 2 != 0) out.U8(0);
    out.Append(linkages.Bytes());
    if (linkages.Size() % 2 != 0) out.U8(0);
  }

 private:
  std::uint16_t type_;
  std::uint32_t level_;
  std::uint16_t flags_;
  std::uint64_t id_;
  ByteWriter body_;
  DgnLinkageList linkages_;
};

constexpr std::uint16_t kNonModel = 0x0480;
constexpr std::uint16_t kNonModelHeader = 0x2480;
constexpr std::uint16_t kNonModelComponent = 0x4480;

/// Table subtypes of the level field.
constexpr std::uint32_t kLevelTable = 1;
constexpr std::uint32_t kLevelFilterTable = 4;
constexpr std::uint32_t kTable5 = 5;
constexpr std::uint32_t kTable6 = 6;
constexpr std::uint32_t kLineStyleTable = 7;

class SeedWriter {
 public:
  explicit SeedWriter(std::uint64_t firstId) : nextId_(firstId) {}

  void FileHeader() {
    RecordBuilder header(9, 8, kNonModel, nextId_++);
    header.Body().Append(ControlData());
    header.AppendTo(out_);
    ++count_;
  }

  /// A table header (with its component count) and its entries, each named by string linkage 1.
  void Table(std::uint32_t subtype, const std::vector<std::string>& names) {
    RecordBuilder header(96, subtype, kNonModelHeader, nextId_++);
    header.Body().U32(static_cast<std::uint32_t>(names.size()));
    header.Body().Zeros(4);
    header.AppendTo(out_);
    ++count_;
    for (std::size_t i = 0; i < names.size(); ++i) {
      RecordBuilder entry(95, subtype, kNonModelComponent, nextId_++);
      if (subtype == kLineStyleTable) {
        // A line-style name entry holds its number and name itself; the drawing's own styles are numbered below 0.
        LineStyleNameBody body;
        body.styleNumber = -static_cast<std::int32_t>(i + 1);
        body.name = LineStyleNameUnits(names[i]);
        WriteFields(entry.Body(), body);
      } else {
        entry.Body().U32(0);
        entry.Body().U32(0xFFFFFFFF);
        entry.String(1, names[i]);
      }
      entry.AppendTo(out_);
      ++count_;
    }
  }

  void LevelTable() {
    RecordBuilder header(96, kLevelTable, kNonModelHeader, nextId_++);
    header.Body().U32(1);
    header.Body().Zeros(4);
    header.AppendTo(out_);
    ++count_;
    // The level "Default" as level 64, with the entry's standard body.
    DgnLevelData data;
    data.levelNumber = 64;
    data.levelNumberCopy = 0;
    RecordBuilder entry(95, kLevelTable, kNonModelComponent, nextId_++);
    WriteFields(entry.Body(), data);
    entry.String(1, "Default");
    entry.AppendTo(out_);
    ++count_;
  }

  void Views() {
    RecordBuilder group(97, 0, kNonModelHeader, nextId_++);
    ViewGroupBody groupBody;
    groupBody.count = 16;
    WriteFields(group.Body(), groupBody);
    group.String(1, "Default").String(2, "Default viewgroup for V7 conversion.");
    group.AppendTo(out_);
    ++count_;
    for (std::uint16_t view = 0; view < 8; ++view) {
      RecordBuilder spec(98, 0, static_cast<std::uint16_t>(kNonModelHeader | kNonModelComponent), nextId_++);
      ViewSpecBody specBody;
      specBody.count = 1;  // its level mask
      specBody.viewNumber = view;
      specBody.valid = view == 0 ? 1 : 0;
      specBody.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      WriteFields(spec.Body(), specBody);
      spec.AppendTo(out_);
      ++count_;
      RecordBuilder mask(99, 0, kNonModelComponent, nextId_++);
      LevelMaskBody maskBody;
      maskBody.viewNumber = view;
      maskBody.levelCount = 64;
      maskBody.maskBits.assign(8, 0xFF);
      WriteFields(mask.Body(), maskBody);
      mask.AppendTo(out_);
      ++count_;
    }
  }

  void ApplicationData(std::uint32_t level) {
    RecordBuilder data(66, level, 0x0080, nextId_++);
    data.Body().Zeros(16);
    data.AppendTo(out_);
    ++count_;
  }

  std::vector<std::uint8_t> Release() { return out_.Release(); }

 private:
  std::uint64_t nextId_;
  std::size_t count_ = 0;
  ByteWriter out_;
};

std::vector<std::string> LineStyleNames(bool is3d) {
  if (!is3d) return {"{ Cable / Tele }"};
  return {"{ Cable / Tele }", "{ Centre Line }", "{ Dash Dot }", "{ Dash Dot Dot }", "{ Dashed }",   "{ Dotted }",
          "{ Fence }",        "{ Gas Line }",    "{ Hidden }",   "{ Long Dash }",    "{ Phantom }",  "{ Pipe }",
          "{ Power Line }",   "{ Rail }",        "{ River }",    "{ Road }",         "{ Sewer }",    "{ Short Dash }",
          "{ Border }",       "{ Water }",       "{ Boundary }", "{ Thin Dash }",    "{ Wide Dash }"};
}

/// The summary information property set of a new drawing: one section in the summary-information format holding
/// its code page (UTF-16) and locale, padded to the size the stream has in new drawings.
std::vector<std::uint8_t> SummaryPropertySet() {
  constexpr std::size_t kSize = 22304;
  constexpr std::size_t kSectionOffset = 48;
  constexpr std::array<std::uint8_t, 16> kSummaryFormat = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                           0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  ByteWriter out;
  out.U16(0xFFFE);  // byte order
  out.U16(0);       // format version
  out.U32(0x00020006);
  out.Zeros(16);  // class id
  out.U32(1);     // one section
  out.Append(std::span<const std::uint8_t>(kSummaryFormat));
  out.U32(kSectionOffset);
  // The section: its size, two properties (code page 1200, locale 1033) as 16-bit and 32-bit integers.
  const std::size_t sectionSize = kSize - kSectionOffset;
  out.U32(static_cast<std::uint32_t>(sectionSize));
  out.U32(2);
  out.U32(1);  // PID_CODEPAGE
  out.U32(24);
  out.U32(0x80000000U);  // PID_LOCALE
  out.U32(32);
  out.U32(2);  // VT_I2
  out.U16(1200);
  out.U16(0);
  out.U32(19);  // VT_UI4
  out.U32(1033);
  out.Zeros(kSize - out.Size());
  return out.Release();
}

}  // namespace

SeedBlocks BuildSeedBlocks(bool is3d) {
  SeedBlocks seed;
  seed.header.assign(kHeaderBlockSize, 0);
  seed.header[0] = 0x01;
  seed.header[2] = 0x04;
  ByteWriter fields;
  auto put32 = [&seed](std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
      seed.header[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put32(292, is3d ? 1 : 0);
  // Words every saved drawing holds alike: 8 at 296, 2 at 304, and switches set at 804 and 924.
  put32(296, 8);
  put32(304, 2);
  put32(316, is3d ? 152 : 95);
  put32(332, is3d ? 3 : 1);
  put32(804, 1);
  put32(924, 1);
  seed.settings.assign(208, 0xFF);
  seed.modelFile.assign(276, 0);
  seed.modelFile[0] = 0x10;  // 272 as u32
  seed.modelFile[1] = 0x01;
  seed.summary = SummaryPropertySet();
  return seed;
}

std::vector<std::uint8_t> BuildModelData(bool is3d) {
  std::vector<std::uint8_t> data(4096, 0);
  data[0] = 1;
  DgnModelInfo info;
  info.flags2 = is3d ? 0xA1 : 0xA0;
  info.flags1 = 0x40;
  info.masterNum = 1;
  info.masterDiv = 1;
  info.subNum = 1000;
  info.subDiv = 1;
  info.uorScale = 10000;
  info.storageNum = 1;
  info.storageDiv = 1;
  RecordBuilder header(66, 32, 0x0080, 0);
  WriteFields(header.Body(), info);
  header.String(1, "Default").String(2, "Master Model").String(19, "mu").String(20, "su");
  ByteWriter record;
  header.AppendTo(record);
  data.insert(data.end(), record.Bytes().begin(), record.Bytes().end());
  return data;
}

std::vector<std::uint8_t> BuildSeedRecords(bool is3d, std::uint32_t list) {
  if (list == 2) {
    SeedWriter control(is3d ? 140 : 90);
    if (!is3d) control.ApplicationData(26);
    control.ApplicationData(20);
    return control.Release();
  }
  SeedWriter seed(is3d ? 97 : 40);
  seed.FileHeader();
  if (is3d) {
    seed.Table(kLevelFilterTable, {"Default"});
    seed.Table(kTable5, {"Default"});
    seed.Table(kLineStyleTable, LineStyleNames(true));
    seed.Views();
    seed.Table(kTable6, {"Default"});
  } else {
    seed.Table(kLineStyleTable, LineStyleNames(false));
    seed.Views();
    seed.Table(kTable5, {"Default"});
    seed.Table(kLevelFilterTable, {"Default", "All Levels"});
    seed.Table(kTable6, {"Default"});
  }
  seed.LevelTable();
  return seed.Release();
}

}  // namespace mbx::dgn::elements
