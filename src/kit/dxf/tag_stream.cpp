/*
 * Splits the bytes of a DXF file into typed group-code pairs. The constructor settles the format
 * and leaves position_ on the first pair; from then on Next sends each call to the text or the
 * binary decoder, and both take the value's type from its code through TagTypeOf. position_ is the
 * one cursor they share. Texts are views into the caller's bytes, which must outlive the tags.
 * Errors leave through Fail, which throws.
 */
#include "kit/dxf/tag_stream.h"

#include <charconv>
#include <cstring>

#include "kit/dxf/binary_sentinel.h"

namespace mbx::kit::dxf {

DxfError::DxfError(ResultCode code, std::uint64_t line, std::uint64_t offset, const std::string& what)
    : KitError(code,
               line ? "line " + std::to_string(line) + ": " + what : "offset " + std::to_string(offset) + ": " + what),
      line_(line),
      offset_(offset) {}

TagStream::TagStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
  const auto sentinel = BinarySentinel();
  if (bytes_.size() >= sentinel.size() && std::memcmp(bytes_.data(), sentinel.data(), sentinel.size()) == 0) {
    binary_ = true;
    // With two-byte codes the same pair starts with two zero bytes, so the second byte settles it.
    // A file that ends here keeps two-byte codes.
    position_ = sentinel.size();
    // The first pair is 0/SECTION: a zero byte followed by 'S' means one-byte group codes.
    shortCodes_ = position_ + 1 < bytes_.size() && bytes_[position_] == 0 && bytes_[position_ + 1] == 'S';
  } else if (bytes_.size() >= 3 && bytes_[0] == 0xEF && bytes_[1] == 0xBB && bytes_[2] == 0xBF) {
    position_ = 3;  // a UTF-8 byte order mark
  }
}

void TagStream::Fail(ResultCode code, const std::string& what) const {
  throw DxfError(code, binary_ ? 0 : line_, position_, what);
}

// PushBack goes back one pair only, by handing out the copy in last_; Line and Offset don't move
// back with it.
bool TagStream::Next(RawTag& tag) {
  if (pushedBack_) {
    pushedBack_ = false;
    tag = last_;
    return true;
  }
  const bool got = binary_ ? NextBinary(tag) : NextText(tag);
  if (got) last_ = tag;
  return got;
}

// Takes the rest of the bytes when no newline is left. "10\r\n" gives "10" and moves position_ by
// 4.
std::string_view TagStream::ReadLine() {
  const char* data = reinterpret_cast<const char*>(bytes_.data());
  const std::size_t size = bytes_.size();
  const std::size_t start = position_;
  const void* nl = std::memchr(data + start, '\n', size - start);
  std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : size;
  position_ = nl ? end + 1 : size;
  ++line_;
  if (end > start && data[end - 1] == '\r') --end;
  return {data + start, end - start};
}

namespace {
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}
}  // namespace

bool TagStream::NextText(RawTag& tag) {
  // Skip blank lines between pairs only at the very end of the file.
  if (position_ >= bytes_.size()) return false;
  const std::string_view codeText = Trim(ReadLine());
  // A blank line with nothing after it ends the data; one with bytes after it finds no digits
  // below and throws.
  if (codeText.empty() && position_ >= bytes_.size()) return false;
  int code = 0;
  const auto [end, error] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
  // The end check refuses "10x", where from_chars stops after 10, and the range makes the cast to
  // int16 exact.
  if (error != std::errc() || end != codeText.data() + codeText.size() || code < 0 || code > 1071) {
    Fail(ResultCode::BadDxfFile, "a group code was expected, not \"" + std::string(codeText.substr(0, 40)) + "\"");
  }
  // An empty value still needs its line: "1\n\n" is an empty text, "1\n" is a cut pair.
  if (position_ >= bytes_.size())
    Fail(ResultCode::UnexpectedEndOfFile, "the value of group code " + std::to_string(code) + " is missing");
  tag.code = static_cast<std::int16_t>(code);
  tag.type = TagTypeOf(code);
  // Kept untrimmed, since spaces belong to a text; ParseValue trims only for numbers.
  tag.text = ReadLine();
  ParseValue(tag);
  return true;
}

void TagStream::ParseValue(RawTag& tag) const {
  switch (tag.type) {
    case TagType::Real: {
      const std::string_view t = Trim(tag.text);
      const char* first = t.data();
      if (!t.empty() && *first == '+') ++first;
      const auto [end, error] = std::from_chars(first, t.data() + t.size(), tag.real);
      if (error != std::errc() || end != t.data() + t.size()) {
        Fail(ResultCode::BadDxfFile, "group code " + std::to_string(tag.code) + " needs a number, not \"" +
                                         std::string(t.substr(0, 40)) + "\"");
      }
      break;
    }
    case TagType::Int16:
    case TagType::Int32:
    case TagType::Int64:
    case TagType::Int8:
    case TagType::Bool: {
      const std::string_view t = Trim(tag.text);
      const char* first = t.data();
      if (!t.empty() && *first == '+') ++first;
      auto [end, error] = std::from_chars(first, t.data() + t.size(), tag.integer);
      if (error != std::errc() || end != t.data() + t.size()) {
        // Some writers put reals where integers belong ("1.0"); take the whole part.
        double real = 0;
        auto [end2, error2] = std::from_chars(first, t.data() + t.size(), real);
        // The bound keeps the cast inside int64, and the negated test also catches nan. "2.9"
        // becomes 2 and "-2.9" becomes -2.
        if (error2 != std::errc() || end2 != t.data() + t.size() || !(std::abs(real) < 9.2e18)) {
          Fail(ResultCode::BadDxfFile, "group code " + std::to_string(tag.code) + " needs an integer, not \"" +
                                           std::string(t.substr(0, 40)) + "\"");
        }
        tag.integer = static_cast<std::int64_t>(real);
      }
      tag.real = static_cast<double>(tag.integer);
      break;
    }
    default:
      break;
  }
}

bool TagStream::NextBinary(RawTag& tag) {
  const std::size_t size = bytes_.size();
  if (position_ >= size) return false;
  // Called before the bytes are touched; comparing with what is left avoids an overflowing sum.
  auto need = [&](std::size_t n, const char* what) {
    if (size - position_ < n) Fail(ResultCode::UnexpectedEndOfFile, what);
  };
  int code;
  if (shortCodes_) {
    code = bytes_[position_++];
    // 255 announces a two-byte code: FF E8 03 is 1000.
    if (code == 255) {
      need(2, "a group code is cut");
      code = bytes_[position_] | (bytes_[position_ + 1] << 8);
      position_ += 2;
    }
  } else {
    need(2, "a group code is cut");
    code = bytes_[position_] | (bytes_[position_ + 1] << 8);
    position_ += 2;
  }
  if (code > 1071) Fail(ResultCode::BadDxfFile, "group code " + std::to_string(code) + " is out of range");
  tag.code = static_cast<std::int16_t>(code);
  tag.type = TagTypeOf(code);
  const std::uint8_t* p = bytes_.data() + position_;
  auto little = [&](int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  };
  switch (tag.type) {
    case TagType::Real:
      need(8, "a real is cut");
      // Copied because p may be unaligned; the host must store doubles little-endian, as the file
      // does.
      std::memcpy(&tag.real, p, 8);
      position_ += 8;
      break;
    case TagType::Int16:
      if (shortCodes_ && code >= 280 && code <= 289) {  // one byte before R13
        need(1, "an integer is cut");
        tag.integer = p[0] < 0x80 ? p[0] : p[0] - 0x100;  // a signed byte
        position_ += 1;
        break;
      }
      need(2, "an integer is cut");
      // The cast restores the sign: FF FF is 65535 and becomes -1.
      tag.integer = static_cast<std::int16_t>(little(2));
      position_ += 2;
      break;
    case TagType::Int32:
      need(4, "an integer is cut");
      tag.integer = static_cast<std::int32_t>(little(4));
      position_ += 4;
      break;
    case TagType::Int64:
      need(8, "an integer is cut");
      tag.integer = static_cast<std::int64_t>(little(8));
      position_ += 8;
      break;
    case TagType::Int8:
    case TagType::Bool:
      need(1, "a flag is cut");
      tag.integer = p[0];
      position_ += 1;
      break;
    case TagType::Binary: {
      need(1, "binary data is cut");
      const std::size_t n = p[0];
      need(1 + n, "binary data is cut");
      tag.text = {reinterpret_cast<const char*>(p + 1), n};
      position_ += 1 + n;
      break;
    }
    default: {
      const void* zero = std::memchr(p, 0, size - position_);
      if (!zero) Fail(ResultCode::UnexpectedEndOfFile, "a text is not terminated");
      const std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p);
      tag.text = {reinterpret_cast<const char*>(p), n};
      position_ += n + 1;
      break;
    }
  }
  // Texts and binary chunks set neither number, so only text counts for them.
  tag.real = tag.type == TagType::Real ? tag.real : static_cast<double>(tag.integer);
  return true;
}

}  // namespace mbx::kit::dxf
