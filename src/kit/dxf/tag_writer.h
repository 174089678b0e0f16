#pragma once
// Writing group-code pairs, as text or binary, through a buffer into a file replaced only on success.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kit/dxf/dxf_text.h"
#include "kit/model/geometry.h"
#include "kit/model/handle.h"
#include "kit/model/tag.h"

namespace mbx::kit::dxf {

class TagWriter {
 public:
  /// `flush` takes each full buffer; the last part stays until Finish().
  TagWriter(bool binary, TextCodec codec, std::function<void(std::string_view)> flush);

  bool Binary() const { return binary_; }
  const TextCodec& Codec() const { return codec_; }

  void Text(int code, std::string_view utf8, bool multiline = false);
  void Name(int code, std::string_view utf8);
  /// Text already in the file's encoding (fixed words, handles).
  void Raw(int code, std::string_view text);
  void Real(int code, double value);
  void Int(int code, std::int64_t value);
  void HandleRef(int code, Handle h) { Raw(code, h.Hex()); }
  void Point(int code, const Point3& p) { Real(code, p.x), Real(code + 10, p.y), Real(code + 20, p.z); }
  void Point(int code, const Point2& p) { Real(code, p.x), Real(code + 10, p.y); }
  void Bytes(int code, std::string_view bytes);
  void Write(const Tag& tag);
  void Finish();

 private:
  void Code(int code);
  void MaybeFlush();

  bool binary_;
  TextCodec codec_;
  std::function<void(std::string_view)> flush_;
  std::string buffer_;
};

}  // namespace mbx::kit::dxf
