/*
 * Converts one application's extended data between its packed bytes and the model's typed items.
 * Both directions switch on the same one-byte code, which is the item's code less 1000, and the
 * code alone fixes the layout of the value after it. Texts are the part that depends on the
 * version. Layers are stored as handles but held by name, so both functions take a callback for
 * the lookup. A change to one switch needs its counterpart in the other, or data no longer
 * survives a round trip.
 */
#include "kit/dwg/objects/extended_data.h"

#include <stdexcept>

#include <fmt/format.h>

#include "base/byte_cursor.h"
#include "base/code_page.h"
#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/container/bit_writer.h"

namespace mbx::kit::dwg {
namespace {

// References in extended data are eight bytes, most significant first.
std::uint64_t BigEndian64(ByteCursor& c) {
  std::uint64_t v = 0;
  for (std::uint8_t b : c.Take(8)) v = (v << 8) | b;
  return v;
}

// The shift runs from 56 down to 0, so 0x12A is written as six zero bytes, then 01 and 2A.
void PutBigEndian64(ByteWriter& out, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) out.U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// No count is stored, so items are read until the bytes run out. A byte of 40, for instance,
// becomes code 1040 and takes the next eight bytes as a double. An unknown code has to fail,
// because without its length the start of the next item cannot be found.
std::vector<kit::XDataItem> DecodeExtendedData(std::span<const std::uint8_t> bytes, Version version, int codePage,
                                               std::uint64_t offset,
                                               const std::function<std::string(std::uint64_t)>& layerName) {
  ByteCursor c(bytes, offset);
  std::vector<kit::XDataItem> items;
  while (!c.AtEnd()) {
    const std::uint8_t code = c.U8();
    kit::XDataItem item;
    item.code = static_cast<std::int16_t>(1000 + code);
    switch (code) {
      case 0:
        if (AtLeast(version, Version::R2007)) {
          const std::uint16_t length = c.U16();
          item.value = DecodeUtf16Le(c.Take(std::size_t{length} * 2));
        } else {
          const std::uint8_t length = c.U8();
          c.U16();  // the text's code page; the drawing's is used
          const auto raw = c.Take(length);
          item.value = DecodeUnicodeEscapes(DecodeToUtf8(raw, CodePage{codePage}));
        }
        break;
      case 2:
        // Any byte but zero closes the group; the encoder writes 1 for that.
        item.value = std::string(c.U8() == 0 ? "{" : "}");
        break;
      case 3:
        item.value = layerName(BigEndian64(c));
        break;
      case 4: {
        const auto raw = c.Take(c.U8());
        item.value = kit::Bytes(raw.begin(), raw.end());
        break;
      }
      case 5:
        item.value = kit::Handle(BigEndian64(c)).Hex();
        break;
      case 10:
      case 11:
      case 12:
      case 13: {
        kit::Point3 p;
        p.x = c.F64(), p.y = c.F64(), p.z = c.F64();
        item.value = p;
        break;
      }
      case 40:
      case 41:
      case 42:
        item.value = c.F64();
        break;
      case 70:
        item.value = c.I16();
        break;
      case 71:
        item.value = c.I32();
        break;
      default:
        c.Fail(fmt::format("extended data with the unknown code {}", code));
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Each item is written as its code byte and value, with nothing between items. Failures are thrown
// as standard exceptions, and the partly filled buffer is dropped with them. An item whose value
// has another type than its code calls for is written as an empty text, a zero or an empty chunk.
std::vector<std::uint8_t> EncodeExtendedData(const std::vector<kit::XDataItem>& items, Version version, int codePage,
                                             const std::function<std::uint64_t(const std::string&)>& layerHandle) {
  ByteWriter out;
  for (const kit::XDataItem& item : items) {
    const int code = item.code - 1000;
    // Checked before the cast to a byte: code 999 would give -1 and be stored as 255. Codes inside
    // the range that have no layout, such as 1001, are refused by the default case below.
    if (code < 0 || code > 71) throw std::invalid_argument(fmt::format("extended data code {}", item.code));
    out.U8(static_cast<std::uint8_t>(code));
    const auto text = [&]() -> std::string {
      const auto* s = std::get_if<std::string>(&item.value);
      return s != nullptr ? *s : std::string();
    };
    switch (code) {
      case 0:
        if (AtLeast(version, Version::R2007)) {
          const std::u16string units = Utf8ToUtf16(text());
          // The limit counts UTF-16 units, as the stored length does, so a character outside the
          // basic plane takes two.
          if (units.size() > 0xFFFF) throw std::length_error("an extended data text over 65535 characters");
          out.U16(static_cast<std::uint16_t>(units.size()));
          for (char16_t u : units) out.U16(static_cast<std::uint16_t>(u));
        } else {
          const std::string narrow = EncodeNarrow(text(), codePage);
          // The length has a single byte here, and it counts bytes after conversion to the code
          // page, not characters.
          if (narrow.size() > 255) throw std::length_error("an extended data text over 255 bytes");
          // The length, then the code page most significant byte first: a reader that takes the first two bytes
          // as the length still finds it.
          out.U8(static_cast<std::uint8_t>(narrow.size()));
          out.U8(0), out.U8(30);
          out.Append(narrow);
        }
        break;
      case 2:
        out.U8(text() == "}" ? 1 : 0);
        break;
      case 3:
        PutBigEndian64(out, layerHandle(text()));
        break;
      case 4: {
        const auto* b = std::get_if<kit::Bytes>(&item.value);
        const std::size_t n = b != nullptr ? b->size() : 0;
        if (n > 255) throw std::length_error("an extended data chunk over 255 bytes");
        out.U8(static_cast<std::uint8_t>(n));
        if (b != nullptr) out.Append(*b);
        break;
      }
      case 5:
        // A text that is not a valid hexadecimal handle is stored as the default handle instead of
        // failing.
        PutBigEndian64(out, kit::Handle::FromHex(text()).value_or(kit::Handle()).value);
        break;
      case 10:
      case 11:
      case 12:
      case 13: {
        const auto* p = std::get_if<kit::Point3>(&item.value);
        const kit::Point3 v = p != nullptr ? *p : kit::Point3{};
        out.F64(v.x), out.F64(v.y), out.F64(v.z);
        break;
      }
      case 40:
      case 41:
      case 42: {
        const auto* d = std::get_if<double>(&item.value);
        out.F64(d != nullptr ? *d : 0.0);
        break;
      }
      case 70: {
        const auto* i = std::get_if<std::int16_t>(&item.value);
        out.I16(i != nullptr ? *i : std::int16_t{0});
        break;
      }
      case 71: {
        const auto* i = std::get_if<std::int32_t>(&item.value);
        out.I32(i != nullptr ? *i : 0);
        break;
      }
      default:
        throw std::invalid_argument(fmt::format("extended data code {}", item.code));
    }
  }
  return out.Release();
}

}  // namespace mbx::kit::dwg
