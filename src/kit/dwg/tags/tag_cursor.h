#pragma once

// Reads a kept object's tags in the order that its writer here gives them: each field takes the tag of its code at
// the cursor, so that a code may mean one field early in the object and another further on. The subclass markers are
// passed over.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kit/dwg/container/bit_reader.h"
#include "kit/dwg/tags/kept_tags.h"
#include "kit/model/object.h"

namespace mbx::kit::dwg {

class TagCursor {
 public:
  TagCursor(const kit::ObjectBase& o, std::string_view kind) : tags_(TagsOf(o)), kind_(kind), handle_(o.handle.value) {
    Skip();
  }

  /// Whether the tag at the cursor has the code `code`.
  bool At(int code) const { return at_ < tags_.size() && tags_[at_].code == code; }
  bool Done() const { return at_ >= tags_.size(); }
  /// The tags left, markers too: what bounds a count.
  std::size_t Left() const { return tags_.size() - at_; }

  /// The tag at the cursor, which must have the code `code`, and the cursor moved past it.
  const kit::Tag& Take(int code) {
    if (!At(code)) {
      if (Done()) {
        throw std::runtime_error(fmt::format("the {} {:X} ends where the group code {} is due", kind_, handle_, code));
      }
      throw std::runtime_error(fmt::format("the {} {:X} holds the group code {} where its DWG fields have the code {}",
                                           kind_, handle_, tags_[at_].code, code));
    }
    const kit::Tag& t = tags_[at_++];
    Skip();
    return t;
  }
  double Real(int code) { return Take(code).Real(); }
  std::int64_t Integer(int code) { return Take(code).Integer(); }
  bool Flag(int code) { return Take(code).Integer() != 0; }
  std::uint64_t Link(int code) { return HandleOf(Take(code)); }
  Point3 Point(int code) {
    Point3 p;
    p.x = Real(code), p.y = Real(code + 10), p.z = Real(code + 20);
    return p;
  }

  /// Throws where tags are left that no field took.
  void End() const {
    if (!Done()) {
      throw std::runtime_error(
          fmt::format("the {} {:X} holds the group code {}, which its DWG fields have no place for", kind_, handle_,
                      tags_[at_].code));
    }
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
