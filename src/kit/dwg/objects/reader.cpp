/*
 * Opens one object of a container by reading its head, and reports a handle that differs from the
 * object map's.
 */
#include "kit/dwg/objects/reader.h"

#include "kit/dwg/objects/types.h"

namespace mbx::kit::dwg {

// The head is read through streams_, so streams_ must stay declared before head_.
OpenObject::OpenObject(const Container& container, const ObjectRecord& record)
    : container_(container),
      streams_(record.body, container.version, record.fileOffset, WindowsCodePage(container.codePage)),
      head_(ReadObjectHead(streams_, container.classes)) {
  if (head_.handle != record.handle) {
    streams_.data.Fail("the object map names handle " + std::to_string(record.handle) + " for an object of handle " +
                       std::to_string(head_.handle));
  }
}

std::string_view OpenObject::TypeName() const { return dwg::TypeName(head_.type, container_.classes); }

}  // namespace mbx::kit::dwg
