/*
 * Gathers group-code pairs in buffer_, as text lines or binary bytes, and passes them to flush_
 * once about a mebibyte is full. The value methods write the code, then the value and its
 * terminator, and only then call MaybeFlush, so a block never ends inside a pair. Finish has to
 * come last: nothing else sends out the part still in the buffer.
 */
#include "kit/dxf/tag_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mbx::kit::dxf {

namespace {
constexpr std::size_t kFlushSize = 1 << 20;
}

TagWriter::TagWriter(bool binary, TextCodec codec, std::function<void(std::string_view)> flush)
    : binary_(binary), codec_(codec), flush_(std::move(flush)) {
  // The extra 4096 bytes hold the pair that crosses the limit, so short pairs cause no
  // reallocation.
  buffer_.reserve(kFlushSize + 4096);
}

void TagWriter::MaybeFlush() {
  if (buffer_.size() >= kFlushSize) {
    // flush_ gets a view of buffer_ and must use it before it returns.
    flush_(buffer_);
    buffer_.clear();
  }
}

void TagWriter::Finish() {
  if (!buffer_.empty()) flush_(buffer_);
  buffer_.clear();
}

// Binary codes take two bytes, low byte first: 1000 is E8 03. As text, 5 becomes two spaces and
// "5", 70 one space and "70", and 1071 fills four columns.
void TagWriter::Code(int code) {
  if (binary_) {
    buffer_.push_back(static_cast<char>(code & 0xFF));
    buffer_.push_back(static_cast<char>((code >> 8) & 0xFF));
    return;
  }
  // Right-aligned in three columns, as DXF files are usually written.
  char text[6] = {' ', ' ', ' ', ' ', '\n', 0};
  if (code < 1000 && code >= 0) {
    text[2] = static_cast<char>('0' + code % 10);
    if (code >= 10) text[1] = static_cast<char>('0' + code / 10 % 10);
    if (code >= 100) text[0] = static_cast<char>('0' + code / 100);
    text[3] = '\n';
    buffer_.append(text, 4);
    return;
  }
  text[3] = static_cast<char>('0' + code % 10);
  text[2] = static_cast<char>('0' + code / 10 % 10);
  text[1] = static_cast<char>('0' + code / 100 % 10);
  text[0] = static_cast<char>('0' + code / 1000 % 10);
  buffer_.append(text, 5);
}

// One unsuitable character sends the whole name through SafeName. '*' isn't on the list, so
// *Model_Space goes out as it is.
void TagWriter::Name(int code, std::string_view utf8) {
  for (unsigned char c : utf8) {
    if (c < 0x20 || c >= 0x7F || c == '<' || c == '>' || c == '/' || c == '\\' || c == '"' || c == ':' || c == ';' ||
        c == '?' || c == ',' || c == '=' || c == '`') {
      Text(code, SafeName(utf8));
      return;
    }
  }
  Raw(code, utf8);
}

// The text must hold no newline in a text file and no zero byte in a binary one, as that would end
// the value early.
void TagWriter::Raw(int code, std::string_view text) {
  Code(code);
  buffer_.append(text);
  buffer_.push_back(binary_ ? '\0' : '\n');
  MaybeFlush();
}

void TagWriter::Text(int code, std::string_view utf8, bool multiline) {
  Code(code);
  bool plain = true;
  // Control characters go to the codec too, since a bare newline would end the value line early.
  for (unsigned char c : utf8) {
    if (c < 0x20 || c >= 0x7F) {
      plain = false;
      break;
    }
  }
  if (plain) {
    buffer_.append(utf8);
  } else {
    buffer_ += codec_.Encode(utf8, multiline);
  }
  buffer_.push_back(binary_ ? '\0' : '\n');
  MaybeFlush();
}

void TagWriter::Real(int code, double value) {
  Code(code);
  if (!std::isfinite(value)) value = 0;  // no reader takes nan or inf
  if (binary_) {
    char raw[8];
    std::memcpy(raw, &value, 8);
    buffer_.append(raw, 8);
  } else {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    std::string_view t(text, static_cast<std::size_t>(end - text));
    buffer_.append(t);
    // to_chars gives the shortest form that reads back equal, so 5.0 comes out as "5" and gets its
    // ".0" here; 1e+20 stays.
    if (t.find_first_of(".e") == std::string_view::npos) buffer_ += ".0";
    buffer_.push_back('\n');
  }
  MaybeFlush();
}

void TagWriter::Int(int code, std::int64_t value) {
  Code(code);
  if (binary_) {
    int size = 2;
    // The width must match what NextBinary reads for the same code. Only the low bytes are
    // written, so the value has to fit.
    switch (TagTypeOf(code)) {
      case TagType::Int32:
        size = 4;
        break;
      case TagType::Int64:
        size = 8;
        break;
      case TagType::Bool:
      case TagType::Int8:
        size = 1;
        break;
      default:
        break;
    }
    for (int i = 0; i < size; ++i)
      buffer_.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
  } else {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    (void)error;
    buffer_.append(text, static_cast<std::size_t>(end - text));
    buffer_.push_back('\n');
  }
  MaybeFlush();
}

void TagWriter::Bytes(int code, std::string_view bytes) {
  constexpr std::size_t kChunk = 127;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // 300 bytes make chunks of 127, 127 and 46; the second condition lets empty data still write one
  // empty pair.
  for (std::size_t at = 0; at < bytes.size() || (at == 0 && bytes.empty()); at += kChunk) {
    const std::string_view part = bytes.substr(at, kChunk);
    Code(code);
    if (binary_) {
      buffer_.push_back(static_cast<char>(part.size()));
      buffer_.append(part);
    } else {
      for (unsigned char c : part) {
        buffer_.push_back(kHex[c >> 4]);
        buffer_.push_back(kHex[c & 15]);
      }
      buffer_.push_back('\n');
    }
    if (bytes.empty()) break;
  }
  MaybeFlush();
}

void TagWriter::Write(const Tag& tag) {
  switch (TagTypeOf(tag.code)) {
    case TagType::Real:
      Real(tag.code, tag.Real());
      return;
    case TagType::Int16:
    case TagType::Int32:
    case TagType::Int64:
    case TagType::Int8:
    case TagType::Bool:
      Int(tag.code, tag.Integer());
      return;
    case TagType::Binary:
      Bytes(tag.code, tag.text);
      return;
    case TagType::Handle:
      // An empty handle goes out as 0, the null handle.
      Raw(tag.code, tag.text.empty() ? std::string_view("0") : std::string_view(tag.text));
      return;
    case TagType::Text:
      Text(tag.code, tag.text);
      return;
  }
}

}  // namespace mbx::kit::dxf
