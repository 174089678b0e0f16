#pragma once

// How a field list that names a record or object finds its handle: the writer that knows the drawing's handles
// answers, so that a list built from the model or from a seed's tags names what the drawing holds.

#include <cstdint>
#include <string_view>

namespace mbx::kit::dwg {

/// The handles of named records and objects; 0 where the drawing has none of the name.
class NameLookup {
 public:
  virtual ~NameLookup() = default;
  virtual std::uint64_t Block(std::string_view name) const = 0;
  virtual std::uint64_t DimStyle(std::string_view name) const = 0;
  virtual std::uint64_t TextStyle(std::string_view name) const = 0;
  /// The style that loads a shape file: the drawing's first, else the standard style.
  virtual std::uint64_t ShapeFile() const = 0;
  virtual std::uint64_t MLineStyle(std::string_view name) const = 0;
};

}  // namespace mbx::kit::dwg
