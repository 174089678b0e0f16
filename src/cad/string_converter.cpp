#include "cad/string_converter.h"

namespace mbx::cad {

StringConverter::StringConverter(std::string_view text, CodePage page) : page_(page), wide_(std::string(text)) {}

StringConverter StringConverter::FromNarrow(std::string_view bytes, CodePage page) {
  StringConverter converter;
  converter.page_ = page;
  converter.narrow_ = std::string(bytes);
  return converter;
}

const std::string& StringConverter::GetNarrow() {
  if (!narrow_) {
    auto encoded = EncodeFromUtf8(*wide_, page_);
    exact_ = encoded.exact;
    narrow_ = std::move(encoded.bytes);
  }
  return *narrow_;
}

const std::string& StringConverter::GetWide() {
  if (!wide_) wide_ = DecodeToUtf8(*narrow_, page_);
  return *wide_;
}

bool StringConverter::Exact() {
  GetNarrow();
  return exact_;
}

}  // namespace mbx::cad
