#include "host/topology/overlay_base.h"

namespace mbx::host::topology {
namespace {

/// Takes a reference to the new object before giving the old one back; the same object changes nothing.
void AssignCounted(Ref<IUnknown>& to, const Ref<IUnknown>& from) {
  if (to.Get() != from.Get()) to = from;
}

}  // namespace

// Member by member: a copy shares the counted objects, each with a reference of its own.
OverlayBase::OverlayBase(const OverlayBase& other) = default;

OverlayBase::~OverlayBase() = default;

OverlayBase& OverlayBase::operator=(const OverlayBase& other) {
  AssignCounted(overlayExtent, other.overlayExtent);
  overlayFlag = other.overlayFlag;
  for (std::size_t i = 0; i < overlayObjects.size(); ++i) AssignCounted(overlayObjects[i], other.overlayObjects[i]);
  overlayWords = other.overlayWords;
  overlayBlock = other.overlayBlock;
  engineHandle = other.engineHandle;
  engineGraph = other.engineGraph;
  overlayWord = other.overlayWord;
  graphFlag = other.graphFlag;
  overlaySettings = other.overlaySettings;
  overlayLastWord = other.overlayLastWord;
  overlayFlags = other.overlayFlags;
  return *this;
}

}  // namespace mbx::host::topology
