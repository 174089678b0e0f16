// A V7 design file: it opens or it is refused; every element it yields dumps, draws its range and writes a record.

#include <cstdint>
#include <span>

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::dgn;
  DgnLibraryInit(kDgnLibraryVersion, 0);
  {
    DgnDocumentCompanion* companion = DgnCreateDocument();
    DgnDocument& document = companion->Document();
    if (document.OpenV7Bytes(std::span<const std::uint8_t>(data, size))) {
      auto walk = document.CreateComponentIterator(nullptr);
      walk->Filter().descend = true;
      while (DgnElement* e = walk->Next()) {
        e->Dump([](const char*) {});
        if (auto* graphic = ElementCast<DgnGraphicElement>(e)) graphic->ComputeRange();
        mbx::ByteWriter out;
        e->WriteRecord(out);
      }
    }
    delete companion;
  }
  DgnLibraryTerm();
  return 0;
}
