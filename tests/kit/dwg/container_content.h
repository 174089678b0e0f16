#pragma once

// What a writer needs to write a file that was read, for the tests that change its objects and save it again.

#include "kit/dwg/container/container.h"
#include "kit/dwg/container/write.h"

namespace mbx::kit::dwg {

/// The content of `source` as a writer takes it, to write the file again as it is.
inline ContainerContent ContentOf(const Container& source) {
  ContainerContent content;
  content.version = source.version;
  content.codePage = source.codePage;
  content.classes = source.classes;
  content.header.Read(source.headerVariables, source.version, 1252, 0);
  for (const auto& [handle, record] : source.objects) content.objects[handle] = record.body;
  return content;
}

}  // namespace mbx::kit::dwg
