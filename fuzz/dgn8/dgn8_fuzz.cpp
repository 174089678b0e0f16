// The content of a V8 record stream (a record count, then the records). What is read is written again; read once
// more, the records must come back byte for byte.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"

namespace {

std::vector<std::uint8_t> WriteAll(mbx::dgn::DgnDocument& document, std::uint32_t& count) {
  mbx::ByteWriter out;
  count = 0;
  for (mbx::dgn::DgnElement* e = document.Next(); e != nullptr && e != document.EndElement(); e = e->Next()) {
    if (mbx::dgn::AsEnd(e) != nullptr) continue;
    if (e->WriteRecord(out)) ++count;
  }
  return out.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::dgn;
  if (size < 4) return 0;
  mbx::ByteCursor head(std::span<const std::uint8_t>(data, 4));
  // The count as it stands: a stream runs out of records long before a large count does, and deep nesting must cost
  // no more than flat records.
  const std::uint32_t count = head.U32();
  const std::span<const std::uint8_t> records(data + 4, size - 4);
  DgnLibraryInit(kDgnLibraryVersion, 0);
  {
    DgnDocumentCompanion* first = DgnCreateDocument();
    if (first->Document().ReadRecords(records, count, 1, 0)) {
      std::uint32_t written = 0;
      const std::vector<std::uint8_t> once = WriteAll(first->Document(), written);
      DgnDocumentCompanion* second = DgnCreateDocument();
      if (!second->Document().ReadRecords(once, written, 1, 0)) std::abort();
      std::uint32_t again = 0;
      const std::vector<std::uint8_t> twice = WriteAll(second->Document(), again);
      if (twice != once) {
        std::size_t at = 0;
        while (at < once.size() && at < twice.size() && once[at] == twice[at]) ++at;
        std::fprintf(stderr, "records differ at byte %zu of %zu/%zu\n", at, once.size(), twice.size());
        std::abort();
      }
      delete second;
    }
    delete first;
  }
  DgnLibraryTerm();
  return 0;
}
