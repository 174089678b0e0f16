#pragma once

// Opening the objects of a container: their common part, and their own fields through a field list.

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/dwg/container/container.h"
#include "kit/dwg/objects/field_archive.h"
#include "kit/dwg/objects/head.h"

namespace mbx::kit::dwg {

/// An object opened for its own fields.
class OpenObject {
 public:
  OpenObject(const Container& container, const ObjectRecord& record);

  const ObjectHead& Head() const { return head_; }
  std::string_view TypeName() const;

  /// Reads a field list, and its handles when it has them. Returns how many bits of the data window were left,
  /// which is zero when the list matches the object.
  template <class F>
  std::uint64_t Read(F& fields) {
    FieldReader reader(streams_, head_.handle);
    fields.Fields(reader);
    if constexpr (requires { fields.Handles(reader); }) {
      fields.Handles(reader);
    }
    return streams_.data.BitsLeft();
  }

  ObjectStreams& Streams() { return streams_; }
  /// Bits of the handle window not yet read; below 8 once a field list has read every handle.
  std::uint64_t HandleBitsLeft() const { return streams_.handles.BitsLeft(); }

 private:
  const Container& container_;
  ObjectStreams streams_;
  ObjectHead head_;
};

}  // namespace mbx::kit::dwg
