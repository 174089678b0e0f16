#include "kit/dwg/container/sections.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/byte_cursor.h"
#include "base/code_page.h"
#include "base/utf8.h"
#include "kit/dwg/container/bit_writer.h"
#include "kit/dwg/container/check_values.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg::detail {
namespace {

constexpr std::string_view kProgram = "Mondrabex";
constexpr std::string_view kProgramVersion = "0.1.0";

// Readers find the entries of an application list by these identifiers, not by their position.
using EntryId = std::array<std::uint8_t, 16>;
constexpr EntryId kVersionEntry = {0x1B, 0xD8, 0x48, 0xF3, 0xCC, 0x0A, 0x3E, 0x4D,
                                   0xBA, 0xB1, 0xCF, 0x81, 0xF7, 0xB4, 0x50, 0xB3};
constexpr EntryId kCommentEntry = {0xB8, 0xD0, 0xF0, 0x25, 0xA1, 0xD7, 0x93, 0x49,
                                   0xB2, 0xFA, 0x9B, 0xF9, 0x28, 0x6F, 0xA1, 0xFD};
// The history opens with an identifier of its own.
constexpr std::array<std::uint8_t, 32> kHistoryId = {0x53, 0xDE, 0x38, 0x1D, 0xEC, 0x43, 0x21, 0xCA, 0x96, 0x19, 0xE1,
                                                     0xE2, 0x17, 0x1A, 0x2A, 0x67, 0x3B, 0xD9, 0x7F, 0xF7, 0x3C, 0xBB,
                                                     0xCE, 0x08, 0xA0, 0x53, 0xD8, 0xED, 0xD2, 0x8D, 0xC5, 0xC7};

std::int64_t IntegerOr(const ContainerContent& c, const char* name, std::int64_t fallback) {
  const HeaderValue* v = c.header.Find(name);
  return v != nullptr && std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) : fallback;
}

// A u16 count of UTF-16 units with the terminator, then the units and the terminator.
void Utf16Text(ByteWriter& out, std::string_view utf8) {
  std::vector<std::uint16_t> units;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, at);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  out.U16(static_cast<std::uint16_t>(units.size() + 1));
  for (std::uint16_t u : units) out.U16(u);
  out.U16(0);
}

void Date(ByteWriter& out, const ContainerContent& c, const std::string& name) {
  out.U32(static_cast<std::uint32_t>(IntegerOr(c, (name + ".days").c_str(), name == "TDINDWG" ? 0 : 2460000)));
  out.U32(static_cast<std::uint32_t>(IntegerOr(c, (name + ".ms").c_str(), 0)));
}

void ApplicationList(ByteWriter& out, std::uint32_t listVersion) {
  out.U32(listVersion);
  Utf16Text(out, "AppInfoDataList");
  out.U32(2);
  out.Append(kVersionEntry);
  Utf16Text(out, kProgramVersion);
  out.Append(kCommentEntry);
  Utf16Text(out, std::string(kProgram) + " " + std::string(kProgramVersion) + " wrote this drawing.");
}

void Sentinel(ByteWriter& out, const std::uint8_t (&sentinel)[16], bool closing) {
  for (std::uint8_t b : sentinel) out.U8(closing ? static_cast<std::uint8_t>(~b) : b);
}

}  // namespace

std::vector<std::uint8_t> SummaryInfo(const ContainerContent& c) {
  ByteWriter out;
  const bool wide = AtLeast(c.version, Version::R2007);
  for (int text = 0; text < 8; ++text) {
    out.U16(1);  // the terminator alone
    if (wide) {
      out.U16(0);
    } else {
      out.U8(0);
    }
  }
  Date(out, c, "TDINDWG");
  Date(out, c, "TDCREATE");
  Date(out, c, "TDUPDATE");
  out.U16(0);  // custom properties
  out.U32(0), out.U32(0);
  return out.Release();
}

std::vector<std::uint8_t> AppInfo(const ContainerContent&) {
  ByteWriter out;
  ApplicationList(out, 3);
  return out.Release();
}

std::vector<std::uint8_t> AppInfoHistory(const ContainerContent&) {
  ByteWriter out;
  out.Append(kHistoryId);
  ApplicationList(out, 0);
  return out.Release();
}

std::vector<std::uint8_t> Preview(std::span<const std::uint8_t> bitmap, std::uint64_t address) {
  // Programs that show a preview take its header image, of fixed size and here blank, with the bitmap.
  constexpr std::uint32_t kHeaderImage = 80;
  constexpr std::size_t kImageEntry = 9;  // its code, place and size
  const std::uint8_t images = bitmap.empty() ? 0 : 2;
  ByteWriter out;
  Sentinel(out, kPreviewSentinel, false);
  out.U32(static_cast<std::uint32_t>(1 + kImageEntry * images + (images == 0 ? 0 : kHeaderImage + bitmap.size())));
  out.U8(images);
  if (images != 0) {
    const std::uint64_t headerAt = address + out.Size() + kImageEntry * images;
    out.U8(1), out.U32(static_cast<std::uint32_t>(headerAt)), out.U32(kHeaderImage);
    out.U8(2), out.U32(static_cast<std::uint32_t>(headerAt + kHeaderImage));
    out.U32(static_cast<std::uint32_t>(bitmap.size()));
    out.Zeros(kHeaderImage);
    out.Append(bitmap);
  }
  Sentinel(out, kPreviewSentinel, true);
  return out.Release();
}

std::vector<std::uint8_t> FileDepList(const ContainerContent& c) {
  const bool wide = AtLeast(c.version, Version::R2007);
  ByteWriter out;
  // A u32 count of bytes, then the text: in the file's code page, or UTF-16 units.
  auto text = [&](std::string_view utf8) {
    if (wide) {
      const std::u16string units = Utf8ToUtf16(utf8);
      out.U32(static_cast<std::uint32_t>(2 * units.size()));
      for (char16_t u : units) out.U16(static_cast<std::uint16_t>(u));
    } else {
      const std::string narrow = EncodeFromUtf8(utf8, CodePage{WindowsCodePage(c.codePage)}).bytes;
      out.U32(static_cast<std::uint32_t>(narrow.size()));
      out.Append(narrow);
    }
  };
  // Every file lists the text and plot configuration features; others come with the files that need them.
  std::vector<std::string> features = {"Acad:Text", "Acad:PlotConfig"};
  for (const FileDependency& d : c.dependencies) {
    if (std::find(features.begin(), features.end(), d.feature) == features.end()) features.push_back(d.feature);
  }
  out.U32(static_cast<std::uint32_t>(features.size()));
  for (const std::string& f : features) text(f);
  out.U32(static_cast<std::uint32_t>(c.dependencies.size()));
  for (const FileDependency& d : c.dependencies) {
    text(d.fileName);
    // Where the file was found, and the two identifiers of its content and version: nothing here looks for it.
    text(""), text(""), text("");
    out.U32(static_cast<std::uint32_t>(std::find(features.begin(), features.end(), d.feature) - features.begin()));
    out.U32(0), out.U32(0);  // its time and size, likewise unknown
    out.U16(d.affectsGraphics ? 1 : 0);
    out.U32(d.references);
  }
  return out.Release();
}

std::vector<std::uint8_t> SecondHeader(const ContainerContent& c, const SecondHeaderInput& in, std::uint32_t offset) {
  BitWriter bits(Version::R2000);
  bits.BL(offset);
  for (std::size_t i = 0; i < 13; ++i) bits.RC(in.fileStart.at(i));
  bits.BS(static_cast<std::uint16_t>(in.fileStart.at(0x11) | (in.fileStart.at(0x12) << 8)));
  bits.RS(c.codePage);
  bits.BS(static_cast<std::uint16_t>(in.locators.size()));
  for (const auto& l : in.locators) bits.RC(l.number), bits.BL(l.offset), bits.BL(l.size);
  static constexpr const char* kHandles[] = {
      "HANDSEED",           "BLOCK_CONTROL", "LAYER_CONTROL",   "STYLE_CONTROL", "LTYPE_CONTROL",
      "VIEW_CONTROL",       "UCS_CONTROL",   "VPORT_CONTROL",   "APPID_CONTROL", "DIMSTYLE_CONTROL",
      "VP_ENT_HDR_CONTROL", "NAMED_OBJECTS", "ACAD_MLINESTYLE", "ACAD_GROUP"};
  bits.BS(static_cast<std::uint16_t>(std::size(kHandles)));
  for (std::size_t i = 0; i < std::size(kHandles); ++i) {
    const std::uint64_t value = i == 0 ? c.handleSeed : c.header.HandleOf(kHandles[i]);
    std::uint8_t length = 0;
    while (length < 8 && (value >> (8 * length)) != 0) ++length;
    bits.RC(length);
    bits.RC(static_cast<std::uint8_t>(i));
    for (int b = length - 1; b >= 0; --b) bits.RC(static_cast<std::uint8_t>(value >> (8 * b)));
  }
  const std::vector<std::uint8_t> data = bits.Release();

  ByteWriter out;
  Sentinel(out, kSecondHeaderSentinel, false);
  const std::size_t sizeAt = out.Size();
  // The size counts everything between the sentinels: itself, the data, the check value and 8 more bytes.
  out.U32(static_cast<std::uint32_t>(4 + data.size() + 2 + 8));
  out.Append(data);
  out.U16(Crc16(std::span<const std::uint8_t>(out.Bytes().data() + sizeAt, 4 + data.size()), 0xC0C1));
  out.Zeros(8);
  Sentinel(out, kSecondHeaderSentinel, true);
  return out.Release();
}

}  // namespace mbx::kit::dwg::detail

namespace mbx::kit::dwg {

std::vector<FileDependency> FileDependencies(const Database& db) {
  std::vector<FileDependency> found;
  auto add = [&](std::string_view feature, const std::string& fileName, bool graphics) {
    if (fileName.empty()) return;
    // Names of files are compared as the systems that drawings come from compare them, without regard to case.
    const std::string folded = FoldCase(fileName);
    for (FileDependency& d : found) {
      if (d.feature == feature && FoldCase(d.fileName) == folded) {
        ++d.references;
        return;
      }
    }
    found.push_back({std::string(feature), fileName, graphics, 1});
  };
  // A font named without an extension is a shape font, which programs look for as such a file.
  auto font = [](const std::string& name) {
    return name.empty() || name.find('.') != std::string::npos ? name : name + ".shx";
  };
  for (const auto& style : db.textStyles) {
    add("Acad:Text", font(style->fontFile), true);
    add("Acad:Text", font(style->bigFontFile), true);
  }
  for (const auto& object : db.objects) {
    if (const auto* image = As<ImageDef>(object.get())) add("Acad:Image", image->fileName, false);
  }
  for (const auto& block : db.blocks) {
    if ((block->blockFlags & (BlockRecord::External | BlockRecord::Overlay)) != 0) {
      add("Acad:XRef", block->xrefPath, true);
    }
  }
  return found;
}

}  // namespace mbx::kit::dwg
