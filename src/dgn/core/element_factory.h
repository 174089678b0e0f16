#pragma once

// The choice of element kind for a stored record. The element library supplies the one table of kinds; the file
// core only asks it.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mbx::dgn {

class DgnElement;

/// The blocks of a new drawing, before any model: header (its 20 plain bytes first), settings, model file, summary.
struct SeedBlocks {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> settings;
  std::vector<std::uint8_t> modelFile;
  std::vector<std::uint8_t> summary;
};

class ElementFactory {
 public:
  virtual ~ElementFactory() = default;
  /// A new, unread element for a V8 record whose factory code is `code` (type, or type + 1000 for 3D records).
  virtual std::unique_ptr<DgnElement> MakeV8(std::uint32_t code, std::uint32_t level,
                                             std::span<const std::uint8_t> record) const = 0;
  /// A new, unread element for a V7 element of `type` and `level` in a 2D or 3D file; null for an element that
  /// makes none of its own.
  virtual std::unique_ptr<DgnElement> MakeV7(std::uint32_t type, std::uint32_t level, bool is3d) const = 0;
  /// The element that keeps a record no kind could read, raw.
  virtual std::unique_ptr<DgnElement> MakeUnknown() const = 0;

  // The seed of new drawings, built from the kinds' own field lists.
  virtual SeedBlocks MakeSeedBlocks(bool is3d) const = 0;
  /// A model's data block: 4096 bytes, then its model header record.
  virtual std::vector<std::uint8_t> MakeModelData(bool is3d) const = 0;
  /// The records of the non-model list (list 0) or of model 0's control list (list 2), back to back.
  virtual std::vector<std::uint8_t> MakeSeedRecords(bool is3d, std::uint32_t list) const = 0;
};

}  // namespace mbx::dgn
