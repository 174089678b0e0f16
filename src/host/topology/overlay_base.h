#pragma once

// The host's base of overlay objects: what every overlay holds for the topology engine, the overlay extent and the
// other host objects it keeps counted, and its plain overlaySettings. The coverage builder is one.

#include <array>
#include <cstdint>

#include "host/core/counted_object.h"

namespace mbx::host::topology {

/// Copies share the host objects: each copy holds its own reference to every object, so an overlay copied for a
/// second pass keeps them alive after the first is gone. Assigning over an overlay takes a reference to each object
/// that differs from the one held and only then gives the old one back, so assigning an overlay to itself, or one
/// that holds the same objects, changes no count. The copy operations are exported by the library, since the host
/// copies overlays that it received from it.
class OverlayBase {
 public:
  OverlayBase() = default;
  [[gnu::visibility("default")]] OverlayBase(const OverlayBase& other);
  [[gnu::visibility("default")]] OverlayBase& operator=(const OverlayBase& other);
  virtual ~OverlayBase();

  /// The extent an overlay is limited to; none for an unlimited one.
  Ref<IUnknown> overlayExtent;
  std::array<Ref<IUnknown>, 6> overlayObjects;
  bool overlayFlag = false;
  std::array<std::uint32_t, 8> overlayWords{};
  std::array<std::uint8_t, 258> overlayBlock{};
  std::uint64_t engineHandle = 0;  ///< what the callbacks are registered under
  std::uint64_t engineGraph = 0;   ///< the engine's graph of this overlay
  std::uint32_t overlayWord = 0;
  bool graphFlag = false;
  std::array<double, 3> overlaySettings{};
  std::uint32_t overlayLastWord = 0;
  /// The builder sets the second when it constructs itself.
  std::array<bool, 3> overlayFlags{};
};

}  // namespace mbx::host::topology
