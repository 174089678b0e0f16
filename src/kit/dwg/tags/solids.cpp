#include "kit/dwg/tags/solids.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kit/dwg/tags/kept_tags.h"

namespace mbx::kit::dwg {
namespace {

// A drawing cuts the modeler's text into blocks of this many bytes, the last one shorter.
constexpr std::size_t kBlockSize = 4096;

// The title and version that lead the modeler's binary form as later programs keep it in the ACDSDATA section.
constexpr std::string_view kLaterBinaryTitle = "ASM BinaryFile4";

// A line as the exchange format gives it, with its control characters written as a caret and the character 64 on
// ("^J"), and a caret itself as a caret and a space: the enciphered "A" is a caret.
std::string Uncareted(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '^' && i + 1 < line.size() && (line[i + 1] == ' ' || (line[i + 1] >= '@' && line[i + 1] <= '_'))) {
      out.push_back(line[i + 1] == ' ' ? '^' : static_cast<char>(line[i + 1] - '@'));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The text lines as the drawing stores them: the exchange format's characters, once their carets are read (both
// encipher each printable character c as 159 - c and leave spaces be), each line ended by a new line, in blocks.
std::vector<std::vector<std::uint8_t>> Blocks(const std::vector<std::string>& lines) {
  std::vector<std::uint8_t> all;
  for (const std::string& line : lines) {
    const std::string stored = Uncareted(line);
    all.insert(all.end(), stored.begin(), stored.end());
    all.push_back('\n');
  }
  std::vector<std::vector<std::uint8_t>> blocks;
  for (std::size_t at = 0; at < all.size(); at += kBlockSize) {
    const auto end = all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), at + kBlockSize));
    blocks.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at), end);
  }
  return blocks;
}

std::vector<std::uint8_t> FromHex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    std::uint8_t b = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, b, 16);
    if (error != std::errc() || end != text.data() + i + 2) {
      throw std::runtime_error(
          fmt::format("the ACDSDATA section holds \"{}\" where its data is in hex", text.substr(i, 2)));
    }
    bytes.push_back(b);
  }
  return bytes;
}

// The binary data that the ACDSDATA section keeps for the entity `handle`: the chunks of the record whose id names
// it and whose data is the modeler's; empty when the section holds none.
std::vector<std::uint8_t> SectionData(const kit::Database& db, std::uint64_t handle) {
  std::vector<std::uint8_t> data;
  for (const kit::OtherSection& s : db.otherSections) {
    if (s.name != "ACDSDATA") continue;
    bool ours = false, inData = false;
    for (std::size_t i = 0; i < s.tags.size(); ++i) {
      const kit::Tag& t = s.tags[i];
      if (t.code == 101 || t.code == 0) {  // the next record
        if (ours && inData) return data;
        ours = inData = false;
      } else if (t.code == 320) {
        ours = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value == handle;
      } else if (t.code == 2) {
        inData = ours && t.text == "ASM_Data";
      } else if (t.code == 310 && inData) {
        const std::vector<std::uint8_t> chunk = t.kind == kit::Tag::Kind::Binary
                                                    ? std::vector<std::uint8_t>(t.text.begin(), t.text.end())
                                                    : FromHex(t.text);
        data.insert(data.end(), chunk.begin(), chunk.end());
      }
    }
    if (ours && inData) return data;
  }
  return data;
}

// The modeler version that leads the data: the text's first number, or the number after either binary title.
std::uint32_t VersionOf(const ModelerData& shape) {
  if (shape.format == 2 && shape.binary.size() >= kLaterBinaryTitle.size() + 4 &&
      std::memcmp(shape.binary.data(), kLaterBinaryTitle.data(), kLaterBinaryTitle.size()) == 0) {
    const std::uint8_t* v = shape.binary.data() + kLaterBinaryTitle.size();
    return v[0] | (v[1] << 8) | (v[2] << 16) | (std::uint32_t{v[3]} << 24);
  }
  return shape.ModelerVersion();
}

}  // namespace

std::optional<ObjectType> TaggedShapeType(std::string_view dxfName) {
  if (dxfName == "3DSOLID") return ObjectType::Solid3d;
  if (dxfName == "REGION") return ObjectType::Region;
  if (dxfName == "BODY") return ObjectType::Body;
  return std::nullopt;
}

Solid3dFields ShapeOfTags(const kit::UnknownEntity& shape, const kit::Database& db, Version v) {
  Solid3dFields f;
  const std::string what = fmt::format("the {} {:X}", shape.dxfName, shape.handle.value);
  std::vector<std::string> lines;
  bool inSection = false;
  for (const kit::Tag& t : TagsOf(shape)) {
    switch (t.code) {
      case 100:
        break;
      case 70:
        if (t.Integer() != 1) {
          throw std::runtime_error(
              fmt::format("{} holds modeler data of the exchange format {}, where only 1 is known", what, t.Integer()));
        }
        break;
      case 1:
        lines.push_back(t.text);
        break;
      case 3:
        if (lines.empty())
          throw std::runtime_error(fmt::format("{} continues a line of its modeler data before the first", what));
        lines.back() += t.text;
        break;
      case 290:  // the data is in the ACDSDATA section
        inSection = t.Integer() != 0;
        break;
      case 2:  // the shape's id in that section's records
        break;
      case 350:
        if (shape.dxfName != "3DSOLID") {
          throw std::runtime_error(fmt::format("{} names a history, which only a solid has", what));
        }
        f.history = kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value;
        break;
      default:
        throw std::runtime_error(
            fmt::format("{} holds the group code {}, which its DWG fields have no place for", what, t.code));
    }
  }
  ModelerData& data = f.shape;
  if (!lines.empty()) {
    data.empty = false, data.unknown = true, data.format = 1, data.blocks = Blocks(lines);
  } else if (inSection) {
    data.binary = SectionData(db, shape.handle.value);
    if (data.binary.empty()) {
      throw std::runtime_error(
          fmt::format("{} keeps its modeler data in the ACDSDATA section, which holds none for it", what));
    }
    data.empty = false, data.unknown = false, data.format = 2;
    const auto& end = ModelerData::kBinaryEnd;
    if (VersionOf(data) <= ModelerVersionHeld(v) &&
        (data.binary.size() < end.size() || !std::equal(end.begin(), end.end(), data.binary.end() - end.size()))) {
      throw std::runtime_error(
          fmt::format("{} keeps modeler data in the ACDSDATA section without its closing mark", what));
    }
  }
  // The drawing's wireframe without wires: the exchange format gives none. Readers part ways over where the bit
  // after the wireframe lies when there is none, and agree where there is one. The lines that draw a curved face
  // are the drawing's own number.
  data.wireframe = true, data.hasPoint = false, data.hasIsolines = false, data.emptyAfter = true;
  data.isolines = 4;
  if (const kit::HeaderVariable* isolines = db.FindHeader("$ISOLINES"); isolines && !isolines->values.empty()) {
    data.isolines = static_cast<std::uint32_t>(std::max<std::int64_t>(0, isolines->values.front().Integer()));
  }
  if (!data.empty) {
    const std::uint32_t version = VersionOf(data);
    const std::uint32_t held = ModelerVersionHeld(v);
    if (version == 0) {
      throw NotHeld(
          fmt::format("the shape {:X} holds modeler data of no version that a DWG {} drawing is known to hold",
                      shape.handle.value, VersionName(v)));
    }
    if (version > held) {
      throw NotHeld(
          fmt::format("the shape {:X} holds modeler data of version {}, where a DWG {} drawing holds {} at most",
                      shape.handle.value, version, VersionName(v), held));
    }
  }
  if (!AtLeast(v, Version::R2007)) f.history = 0;  // before 2007 the history names the solid, not the solid it
  return f;
}

ProxyFields ProxyObjectOfTags(const kit::DbObject& proxy,
                              const std::function<std::uint32_t(std::int64_t)>& classNumber) {
  ProxyFields f;
  const std::string what = fmt::format("the {} {:X}", proxy.dxfName, proxy.handle.value);
  std::optional<std::uint64_t> bits;
  bool ended = false;
  for (const kit::Tag& t : TagsOf(proxy)) {
    if (ended && t.code != 95 && t.code != 70) {
      throw std::runtime_error(fmt::format("{} holds the group code {} after its references", what, t.code));
    }
    switch (t.code) {
      case 100:
        break;
      case 90:
        if (t.Integer() != 499) throw std::runtime_error(fmt::format("{} gives the proxy class {}", what, t.Integer()));
        break;
      case 91:
        f.classId = classNumber(t.Integer());
        break;
      case 93:
        bits = static_cast<std::uint64_t>(std::max<std::int64_t>(0, t.Integer()));
        break;
      case 95:
        f.drawingFormat = static_cast<std::uint32_t>(t.Integer());
        break;
      case 70:
        f.fromDxf = t.Integer() != 0;
        break;
      case 310:
        if (!f.references.empty()) throw std::runtime_error(fmt::format("{} gives data after its references", what));
        f.data.insert(f.data.end(), t.text.begin(), t.text.end());
        break;
      case 330:
      case 340:
      case 350:
      case 360: {
        // 330 soft and 340 hard pointers, 350 soft and 360 hard owners, as the codes of a reference say.
        const std::uint8_t code = t.code == 330 ? 4 : (t.code == 340 ? 5 : (t.code == 350 ? 2 : 3));
        f.references.push_back({code, kit::Handle::FromHex(t.text).value_or(kit::Handle{}).value});
        break;
      }
      case 94:
        ended = true;
        break;
      default:
        throw std::runtime_error(
            fmt::format("{} holds the group code {}, which its DWG fields have no place for", what, t.code));
    }
  }
  const std::uint64_t held = std::uint64_t{f.data.size()} * 8;
  if (bits && *bits > held) {
    throw std::runtime_error(fmt::format("{} gives {} bits of data in {} bytes", what, *bits, f.data.size()));
  }
  f.dataBits = bits.value_or(held);
  return f;
}

}  // namespace mbx::kit::dwg
