/*
 * Reads, sizes, writes and prints the header record of a model. ReadHeader fills info_ from the
 * fixed block and keeps the bytes between it and the attributes in extra_. CountComponents sizes
 * the record from the same two parts, and WriteHeader puts them out in the order they were read,
 * so that bytes the code does not interpret survive a round trip.
 */
#include "dgn/core/model_header.h"

#include <cstdio>
#include <string>

#include "dgn/core/record_fields.h"

namespace mbx::dgn {

namespace {
// Record offset where the fixed fields end; a field added to DgnModelInfo moves it.
constexpr std::size_t kModelBodyEnd = 500;
}

DgnModelHeader::DgnModelHeader() {
  SetType(kType);
  SetLevel(kLevel);
  SetCompanion(std::make_unique<DgnModelHeaderCompanion>(this));
}

void DgnModelHeader::ReadHeader(ByteCursor& record) {
  const std::size_t start = record.Position();
  DgnElement::ReadHeader(record);
  ReadFields(record, info_);
  // The word count leaves out the first 4 bytes: 248 words end the body at 4 + 496 = 500, and 250
  // words leave 4 bytes for extra_.
  const std::size_t bodyEnd = start + 4 + 2 * static_cast<std::size_t>(GetWordsToAttributes());
  if (bodyEnd > record.Position()) {
    const auto rest = record.Take(bodyEnd - record.Position());
    extra_.assign(rest.begin(), rest.end());
  }
}

void DgnModelHeader::CountComponents() {
  // Leaves out the first 4 bytes too, so a header without extra bytes counts 496.
  SetSizes(kModelBodyEnd - 4 + extra_.size());
  DropReadRecord();
}

void DgnModelHeader::WriteHeader(ByteWriter& out) {
  WriteElementHeader(out);
  WriteFields(out, info_);
  out.Append(extra_);
  WriteLinkages(out);
}

void DgnModelHeader::Dump(const LineCallback& line) const {
  char text[512];
  // Every line shares one buffer, so the callback must copy a text it wants to keep.
  auto say = [&](const char* format, auto... values) {
    std::snprintf(text, sizeof text, format, values...);
    line(text);
  };
  // A text linkage of the header, cut to `most` characters; empty when it has none.
  auto linkage = [this](std::uint32_t id, std::size_t most) {
    std::string value = GetLinkages().GetString(id).value_or(std::string());
    if (value.size() > most) value.resize(most);
    return value;
  };
  // The units words keep the unit's base in bits 0-2 and its system in bits 3-5.
  auto base = [](std::uint32_t word) { return static_cast<int>(word & 7U); };
  // A word of 0x0A, for example, gives base 2 and system 1.
  auto system = [](std::uint32_t word) { return static_cast<int>((word >> 3) & 7U); };
  say("Application Data - type %i Model %i Header", static_cast<int>(GetLevel()), static_cast<int>(GetModel()));
  say("  Name: %s", linkage(1, 255).c_str());
  say("  Description: %s", linkage(2, 255).c_str());
  say("  UOR Scale - %g", info_.uorScale);
  say("  Storage units - mbase: %i, msys:%i, num: %g, div: %g", base(info_.storageUnitsWord),
      system(info_.storageUnitsWord), info_.storageNum, info_.storageDiv);
  say("  Master units: %s - mbase: %i, msys:%i, num: %g, div: %g", linkage(19, 3).c_str(), base(info_.masterUnitsWord),
      system(info_.masterUnitsWord), info_.masterNum, info_.masterDiv);
  say("  Sub units: %s - mbase: %i, msys:%i, num: %g, div: %g", linkage(20, 3).c_str(), base(info_.subUnitsWord),
      system(info_.subUnitsWord), info_.subNum, info_.subDiv);
  say("  mtype: %i, flags1: %08x, flags2: %08x, bkcolor: %i", static_cast<int>(info_.mtype), info_.flags1, info_.flags2,
      static_cast<int>(info_.bkcolor));
  say("  Model origin (unscaled): %g,%g,%g", info_.globalOrigin[0], info_.globalOrigin[1], info_.globalOrigin[2]);
  line(nullptr);
}

}  // namespace mbx::dgn
