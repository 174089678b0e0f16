#include "dgn/core/model_index.h"

#include "base/byte_cursor.h"
#include "base/code_page.h"

namespace mbx::dgn {

namespace {

constexpr std::uint32_t kSignature = 0xAA00BA11;
constexpr std::uint32_t kVersion = 4;
constexpr std::size_t kEntryFixedSize = 32;  // kind to save time, before the texts
constexpr std::uint16_t kDesignModel = 0;
constexpr std::uint16_t kFlag3d = 0x0001;

void PutUtf16(ByteWriter& out, const std::u16string& text) {
  for (char16_t c : text) out.U16(static_cast<std::uint16_t>(c));
}

}  // namespace

std::vector<std::uint8_t> BuildModelIndex(std::span<const ModelIndexEntry> models) {
  ByteWriter out;
  out.U32(kSignature);
  out.U32(kVersion);
  out.U32(static_cast<std::uint32_t>(models.size()));
  out.U32(0);  // the first model is the active one
  for (const ModelIndexEntry& model : models) {
    // A text longer than a 16-bit size can count is cut, never left to overrun its neighbours.
    std::u16string name = Utf8ToUtf16(model.name);
    std::u16string description = Utf8ToUtf16(model.description);
    const std::size_t room = (0xFFFF - kEntryFixedSize) / 2;
    name.resize(std::min(name.size(), room / 2));
    description.resize(std::min(description.size(), room / 2));
    const std::size_t nameBytes = 2 * name.size();
    const std::size_t descriptionBytes = 2 * description.size();
    out.U16(kDesignModel);
    out.U16(model.is3d ? kFlag3d : 0);
    out.U32(model.number);
    out.F64(0.0);  // time of the last change: none yet
    out.U16(static_cast<std::uint16_t>(kEntryFixedSize + nameBytes + descriptionBytes));
    out.U16(static_cast<std::uint16_t>(nameBytes));
    out.U32(static_cast<std::uint32_t>(descriptionBytes));
    out.U32(0);  // no further data
    out.U32(0);  // time of the last save: none yet
    PutUtf16(out, name);
    PutUtf16(out, description);
  }
  return out.Release();
}

}  // namespace mbx::dgn
