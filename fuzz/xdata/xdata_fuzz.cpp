// An "XDList" text: it is read into extended data or refused, and what it gives writes a document that reads back to
// the same extended data.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cad/dwg/xdata_conversion.h"
#include "cad/xdata_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mbx::cad;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto database = mbx::kit::Database::NewDrawing();
  const auto xdata = DocumentToXData(text, database.get());
  const auto document = EntityXDataToDocument(xdata);
  // Items that carry their value through the document must survive a second round unchanged.
  const auto again = DocumentToXData(document, nullptr);
  if (EntityXDataToDocument(again) != document) std::abort();
  if (auto reader = CadXDataReader::Parse(text)) {
    while (!reader->AtEnd()) {
      reader->ReadBinary();
      reader->ReadDouble();
      if (!reader->Enter()) reader->Next();
    }
  }
  return 0;
}
