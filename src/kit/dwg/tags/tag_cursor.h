#pragma once

// Reads an object's tags one after another, each where its field list has it, past the subclass markers: the walk of
// objects whose parts nest between marks, or whose codes repeat in another meaning further on.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/kept_tags.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// The tags of one object, taken in their order: each where the object's field list has its code, a mark where its
/// text is the one expected, a count held to the tags that remain. What stands elsewhere fails the walk, naming the
/// object and the codes.
class TagCursor {
 public:
  explicit TagCursor(const kit::DbObject& o) : o_(o), tags_(TagsOf(o)) {}

  const kit::Tag& Take(int code) {
    Skip();
    if (at_ >= tags_.size() || tags_[at_].code != code) {
      throw std::runtime_error(
          at_ < tags_.size() ? fmt::format("the {} {:X} holds the group code {} where its DWG fields have the code {}",
                                           o_.dxfName, o_.handle.value, tags_[at_].code, code)
                             : fmt::format("the {} {:X} ends where its DWG fields have the code {}", o_.dxfName,
                                           o_.handle.value, code));
    }
    return tags_[at_++];
  }
  void Mark(int code, std::string_view text) {
    if (const kit::Tag& t = Take(code); t.text != text) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds \"{}\" where \"{}\" belongs", o_.dxfName, o_.handle.value, t.text, text));
    }
  }
  bool At(int code) {
    Skip();
    return at_ < tags_.size() && tags_[at_].code == code;
  }
  bool Done() {
    Skip();
    return at_ >= tags_.size();
  }
  std::uint32_t Whole(int code) { return static_cast<std::uint32_t>(Take(code).Integer()); }
  double Real(int code) { return Take(code).Real(); }
  StoredText Text(int code) { return {Take(code).text, false}; }
  std::uint64_t Ref(int code) { return HandleOf(Take(code)); }
  /// A count of `items` that follow it, each of at least `tagsEach` tags, held to the tags that remain.
  std::uint32_t Count(int code, std::string_view items, std::size_t tagsEach) {
    const std::int64_t count = Take(code).Integer();
    return static_cast<std::uint32_t>(
        CountWithin(o_.dxfName, o_.handle.value, count, tags_.size() - at_, items, tagsEach));
  }
  /// A text in pieces of code `piece` before its last of code `last`.
  std::string Pieces(int piece, int last) {
    std::string text;
    while (At(piece)) text += Take(piece).text;
    return text + Take(last).text;
  }
  /// A colour as its index, with its true colour and its name after it where it has them.
  StyleColour Colour() {
    const auto index = static_cast<std::int16_t>(Take(62).Integer());
    StyleColour c;
    c.index = 0;
    c.word = index == 257 ? 0xC8000000u : IndexColourWord(index);
    if (At(420)) c.word = 0xC2000000u | (static_cast<std::uint32_t>(Take(420).Integer()) & 0xFFFFFF);
    if (At(430)) c.colourName.value = Take(430).text, c.names |= 1;
    return c;
  }
  [[noreturn]] void Refuse(std::string_view what) const {
    throw std::runtime_error(fmt::format("the {} {:X} {}", o_.dxfName, o_.handle.value, what));
  }

 private:
  void Skip() {
    while (at_ < tags_.size() && tags_[at_].code == 100) ++at_;
  }
  const kit::DbObject& o_;
  const kit::TagList& tags_;
  std::size_t at_ = 0;
};

}  // namespace mbx::kit::dwg
