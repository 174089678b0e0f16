#pragma once

// Reads a kept object's tags one after another, each where its field list has it, past the subclass markers: the
// walk of objects whose parts nest between marks, or whose codes repeat in another meaning further on.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/fields/style_fields.h"
#include "kit/dwg/tags/counts.h"
#include "kit/dwg/tags/kept_tags.h"
#include "kit/model/objects.h"

namespace mbx::kit::dwg {

/// The tags of one object, taken in their order: each where the object's field list has its code, a mark where its
/// text is the one expected, a count held to the tags that remain. What stands elsewhere fails the walk, naming the
/// object's kind and handle and the codes.
class TagCursor {
 public:
  TagCursor(const kit::ObjectBase& o, std::string_view kind) : tags_(TagsOf(o)), kind_(kind), handle_(o.handle.value) {
    Skip();
  }
  explicit TagCursor(const kit::DbObject& o) : TagCursor(o, o.dxfName) {}

  /// Whether the tag at the cursor has the code `code`.
  bool At(int code) const { return at_ < tags_.size() && tags_[at_].code == code; }
  bool Done() const { return at_ >= tags_.size(); }
  /// The code of the tag at the cursor; -1 past the last.
  int Code() const { return Done() ? -1 : tags_[at_].code; }
  /// The tags left, markers too: what bounds a count.
  std::size_t Left() const { return tags_.size() - at_; }

  /// The tag at the cursor, which must have the code `code`, and the cursor moved past it.
  const kit::Tag& Take(int code) {
    if (!At(code)) {
      throw std::runtime_error(
          Done() ? fmt::format("the {} {:X} ends where its DWG fields have the group code {}", kind_, handle_, code)
                 : fmt::format("the {} {:X} holds the group code {} where its DWG fields have {}", kind_, handle_,
                               tags_[at_].code, code));
    }
    const kit::Tag& t = tags_[at_++];
    Skip();
    return t;
  }
  void Mark(int code, std::string_view text) {
    if (const kit::Tag& t = Take(code); t.text != text) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds \"{}\" where \"{}\" belongs", kind_, handle_, t.text, text));
    }
  }
  std::uint32_t Whole(int code) { return static_cast<std::uint32_t>(Take(code).Integer()); }
  std::int64_t Integer(int code) { return Take(code).Integer(); }
  double Real(int code) { return Take(code).Real(); }
  bool Flag(int code) { return Take(code).Integer() != 0; }
  StoredText Text(int code) { return {Take(code).text, false}; }
  std::uint64_t Ref(int code) { return HandleOf(Take(code)); }
  Point3 Point(int code) {
    Point3 p;
    p.x = Real(code), p.y = Real(code + 10), p.z = Real(code + 20);
    return p;
  }
  /// A count that the tags give, 0 where they give a negative one.
  std::uint32_t Count(int code) { return static_cast<std::uint32_t>(std::max<std::int64_t>(0, Take(code).Integer())); }
  /// A count of `items` that follow it, each of at least `tagsEach` tags, held to the tags that remain.
  std::uint32_t Count(int code, std::string_view items, std::size_t tagsEach) {
    const std::int64_t count = Take(code).Integer();
    return static_cast<std::uint32_t>(CountWithin(kind_, handle_, count, Left(), items, tagsEach));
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

  /// Throws where tags are left that no field took.
  void End() const {
    if (!Done()) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds the group code {}, which its DWG fields have no place for", kind_, handle_,
                      tags_[at_].code));
    }
  }
  [[noreturn]] void Refuse(std::string_view what) const {
    throw std::runtime_error(fmt::format("the {} {:X} {}", kind_, handle_, what));
  }

  std::string_view Kind() const { return kind_; }
  std::uint64_t Handle() const { return handle_; }

 private:
  void Skip() {
    while (at_ < tags_.size() && tags_[at_].code == 100) ++at_;
  }

  const kit::TagList& tags_;
  std::string kind_;
  std::uint64_t handle_;
  std::size_t at_ = 0;
};

}  // namespace mbx::kit::dwg
