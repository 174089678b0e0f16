/*
 * Loads a V7 design file by walking its elements from length to length, letting the installed
 * factory make an object for each live one and appending it to the document's graphic run. The
 * first file header has to be read before the model is set up, because the model takes its
 * dimension, units and origin from it. An element whose content is malformed is kept raw, whereas
 * a broken sequence of elements fails the whole load.
 */
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element_factory.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/level_entry.h"
#include "dgn/core/model_header.h"
#include "dgn/core/session.h"

// The V7 design file: one flat sequence of elements in 16-bit words, read but never written.

namespace mbx::dgn {

namespace {

constexpr std::uint32_t kFileHeaderType = 9;
constexpr std::uint32_t kLevelTableType = 10;
constexpr std::uint32_t kApplicationType = 66;
constexpr std::uint32_t kLevelNamesLevel = 6;
constexpr std::uint32_t kRasterReferenceType = 90;
constexpr std::uint32_t kSharedCellDefinitionType = 34;
constexpr std::uint32_t kEndOfDesign = 127;

}  // namespace

bool DgnDocument::ReadV7(std::span<const std::uint8_t> file) {
  v8_ = false;
  // Compares the entire byte, so a first element with the deleted bit set (0x89) is refused too.
  if (file.size() < 4 || file[1] != kFileHeaderType) return Fail("not a design file");
  const ElementFactory* factory = InstalledElementFactory();
  if (factory == nullptr) return Fail("no element kinds are installed");
  v7Data_ = file;
  struct ForgetData {
    std::span<const std::uint8_t>& data;
    // The span does not own the file's bytes, so the destructor clears it on every way out,
    // failures and exceptions included.
    ~ForgetData() { data = {}; }
  } forget{v7Data_};
  bool skipNext = false;
  bool headerPending = true;
  std::uint32_t definitionRun = 0;
  std::size_t position = 0;
  bool ended = false;
  try {
    // The end-of-design mark is one word; it may be the file's last.
    while (file.size() - position >= 2) {
      const std::uint8_t typeByte = file[position + 1];
      const std::uint32_t type = typeByte & 0x7F;
      // The low seven bits are the type and the top bit marks deletion. Type 0 ends the file as
      // well, so zero padding counts as a proper end.
      if (type == kEndOfDesign || type == 0) {
        ended = true;
        break;
      }
      // One to three bytes left over cannot hold a length; the loop ends without the mark, and the
      // load fails below.
      if (file.size() - position < 4) break;
      // The stored count leaves out the first two words: 34 stands for 4 + 68 = 72 bytes.
      const std::size_t length = 4 + 2 * static_cast<std::size_t>(file[position + 2] | (file[position + 3] << 8));
      if (length > file.size() - position) return Fail("the design file is cut short in an element");
      const std::span<const std::uint8_t> bytes = file.subspan(position, length);
      const std::size_t start = position;
      // Advanced before the skips below, so that each continue goes on with the next element.
      position += length;
      // Tested before the deleted bit: the element right behind a raster reference is dropped even
      // if it is deleted, and the skip does not carry over to a later one.
      if (skipNext) {
        skipNext = false;
        continue;
      }
      if ((typeByte & 0x80) != 0) continue;  // deleted
      const std::uint32_t level = bytes[0] & 0x3F;
      if (type == kApplicationType && level == kLevelNamesLevel) {
        DgnReadV7LevelNames(*this, bytes);
        continue;
      }
      // No continue here: the level table yields level entries and is then offered to the factory
      // like other elements.
      if (type == kLevelTableType) DgnCreateV7LevelEntries(*this, bytes, EndElement());
      std::unique_ptr<DgnElement> element = factory->MakeV7(type, level, is3d_);
      if (!element) continue;
      element->SetDocument(this);
      element->SetList(element_list::kGraphic);
      element->SetModel(0);
      element->InsertBefore(EndElement());
      // The dimension is set before the element reads its fields. is3d_ itself comes from the file
      // header read earlier.
      if (auto* graphic = ElementCast<DgnGraphicElement>(element.get()); graphic != nullptr && is3d_) graphic->Set3d();
      ByteCursor cursor(file.subspan(start), start);
      ByteCursor own = cursor.Sub(length);
      try {
        element->ReadV7Header(own);
      } catch (const FormatError&) {
        // A malformed element stays as an unknown element, raw.
        element = factory->MakeUnknown();
        element->SetDocument(this);
        element->SetList(element_list::kGraphic);
        element->InsertBefore(EndElement());
        // A new cursor, since the failed read may have moved the first one. A FormatError in this
        // second read reaches the outer handler and fails the load.
        ByteCursor again(bytes, start);
        element->ReadV7Header(again);
        ++unreadRecords_[type];
      }
      DgnElement* read = element.release();  // owned by the document's run
      if (type == kRasterReferenceType) skipNext = true;
      if (read->GetType() == kFileHeaderType && headerPending) {
        headerPending = false;
        SetupV7Model();
      }
      if (read->GetType() == kSharedCellDefinitionType && definitionRun == 0) {
        // The extra 1 is the definition itself, which the countdown below also takes in. With 3
        // components the run is 4: the definition and the next three elements leave the graphic
        // list, and the fifth stays. A definition inside a run does not restart the count.
        definitionRun = read->GetComponentCount() + 1;
      }
      if (definitionRun != 0) {
        --definitionRun;
        read->SetList(element_list::kNone);
      }
    }
  } catch (const FormatError& e) {
    return Fail(e.what());
  }
  // A design file ends with its end-of-design mark; one that stops before it was cut, even between two elements.
  if (!ended) return Fail("the design file is cut short: it has no end-of-design mark");
  return true;
}

void DgnDocument::SetupV7Model() {
  // The file header's read has set the 3D flag, the units and the origin; the first model carries them on.
  CreateSeedBlocks(is3d_);
  const std::int32_t m = CreateModel(is3d_);
  // Without a model the function just returns, and ReadV7 carries on with the remaining elements.
  if (m < 0) return;
  DgnModelHeader* header = GetModelRecord(static_cast<std::uint32_t>(m));
  if (header == nullptr) return;
  DgnModelInfo& info = header->MutableInfo();
  info.storageNum = info.storageDiv = info.masterNum = info.masterDiv = info.subNum = info.subDiv = 1.0;
  info.uorScale = static_cast<double>(unitValues_[1] * unitValues_[2]);
  info.globalOrigin = {globalOrigin_.x, globalOrigin_.y, globalOrigin_.z};
  header->SetStringLinkage(1, "Default");
  header->SetStringLinkage(2, "Default");
  header->SetStringLinkage(19, masterLabel_);
  header->SetStringLinkage(20, subLabel_);
  // Runs last, after the four string linkages have been attached.
  header->CountComponents();
}

}  // namespace mbx::dgn
