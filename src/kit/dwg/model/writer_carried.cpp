// What a save in the version read copies as it stands: every object of the file that the model does not rewrite.
// An object that reading could not decode although its kind is known here, or whose own handle is not the one the
// object map files it under, is copied as good only at the reader's expense: the readers of the saved file meet it
// as they met it in the file. The save is refused naming it, as a change of version refuses what it would lose.

#include <fmt/format.h>

#include "kit/dwg/model/writer.h"

namespace mbx::kit::dwg {

void ModelWriter::RefuseUndecodedCarried() const {
  for (const std::uint64_t handle : source_->undecoded) {
    const auto found = source_->objects.find(handle);
    if (found == source_->objects.end()) continue;
    const ObjectRecord& record = found->second;
    std::uint16_t type = 0;
    std::uint64_t own = handle;
    try {
      BitReader r(record.body, source_->version, record.fileOffset);
      type = r.BS();
      if (AtLeast(source_->version, Version::R2000)) (void)r.RL();
      own = r.H().value;
    } catch (const std::exception&) {
      // a body too short for its head: what the reader could not decode, of no kind known
    }
    const std::string_view name = TypeName(type, source_->classes);
    if (own != handle) {
      throw DwgWriteError(
          fmt::format("the {} filed under the handle {:X} in the drawing's object map gives {:X} as its own handle, "
                      "and a save would copy it as it stands; nothing was written",
                      name.empty() ? std::string("object") : std::string(name), handle, own));
    }
    // A kind that a field list reads, or that the model itself reads, was meant to decode.
    const bool known = !name.empty() && (FindObjectKind(name) != nullptr || type < 500);
    if (!known) continue;
    std::string why;
    try {
      OpenObject open(*source_, record);
    } catch (const std::exception& e) {
      why = e.what();
    }
    throw DwgWriteError(
        fmt::format("the {} {:X} does not decode as its kind{}{}, and a save would copy it as it "
                    "stands; nothing was written",
                    name, handle, why.empty() ? "" : ": ", why));
  }
}

}  // namespace mbx::kit::dwg
