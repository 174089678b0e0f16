/*
 * Fills a DgnDocument without reading a file. The installed element factory supplies the drawing's
 * content as bytes, and the model header and seed records go through ReadV8Record to become
 * elements. CreateWorkFile runs the steps in a fixed order: seed blocks, model, then the records
 * of two lists. currentModel_ and currentList_ are set before each batch is read, so the order of
 * assignments matters.
 */
#include "base/byte_cursor.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_factory.h"
#include "dgn/core/model_header.h"
#include "dgn/core/session.h"

// New drawings: the seed blocks, the first model and the seed records, all built by the element library in code.

namespace mbx::dgn {

namespace {

const ElementFactory& RequireFactory() {
  const ElementFactory* factory = InstalledElementFactory();
  if (factory == nullptr) throw std::logic_error("no element kinds are installed");
  return *factory;
}

}  // namespace

void DgnDocument::CreateSeedBlocks(bool is3d) {
  SeedBlocks seed = RequireFactory().MakeSeedBlocks(is3d);
  headerBlock_ = std::move(seed.header);
  settingsBlock_ = std::move(seed.settings);
  modelFileBlock_ = std::move(seed.modelFile);
  summaryBlock_ = std::move(seed.summary);
}

std::int32_t DgnDocument::CreateModel(bool is3d) {
  std::uint32_t m = 0;
  while (m < kMaxModels && modelHeaders_[m] != nullptr) ++m;
  if (m == kMaxModels) return -1;
  std::vector<std::uint8_t> data = RequireFactory().MakeModelData(is3d);
  ByteCursor sizes(data);
  // The model header record starts at byte 4096, and its size field at byte 8 counts 16-bit words
  // beyond the first 4 bytes: a field of 100 means 4 + 200 = 204 bytes.
  sizes.Seek(4096 + 8);
  const std::size_t size = 4 + 2 * static_cast<std::size_t>(sizes.U32());
  currentModel_ = m;
  currentList_ = element_list::kModelHeader;
  auto* header =
      ElementCast<DgnModelHeader>(ReadV8Record(std::span<const std::uint8_t>(data).subspan(4096, size), false, 0));
  if (header == nullptr) return -1;
  header->Unlink();
  modelHeaders_[m] = header;
  modelData_[m] = std::move(data);
  return static_cast<std::int32_t>(m);
}

void DgnDocument::LoadSeedRecords(std::span<const std::uint8_t> records, bool default3d) {
  ByteCursor cursor(records);
  while (!cursor.AtEnd()) {
    // The copy reads the size field while cursor stays at the record's start, so Take returns the
    // record whole.
    ByteCursor peek(cursor);
    peek.Skip(8);
    const std::size_t size = 4 + 2 * static_cast<std::size_t>(peek.U32());
    ReadV8Record(cursor.Take(size), default3d, 0);
  }
}

bool DgnDocument::CreateWorkFile(const char* path, bool is3d) {
  path_ = path != nullptr ? path : "(work).dgn";
  readOnly_ = false;
  v8_ = true;
  is3d_ = is3d;
  currentList_ = 0;
  currentModel_ = 0;
  CreateSeedBlocks(is3d);
  CreateModel(is3d);
  const ElementFactory& factory = RequireFactory();
  // CreateModel leaves the list set to kModelHeader, so both are set again before reading.
  currentModel_ = 0;
  currentList_ = element_list::kNone;
  LoadSeedRecords(factory.MakeSeedRecords(is3d, element_list::kNone), is3d);
  currentList_ = element_list::kControl;
  LoadSeedRecords(factory.MakeSeedRecords(is3d, element_list::kControl), is3d);
  DgnInsertComplexEnds(*this);  // the seed's tables and views own their entries, as in a file that was read
  currentList_ = element_list::kGraphic;
  return true;
}

}  // namespace mbx::dgn
