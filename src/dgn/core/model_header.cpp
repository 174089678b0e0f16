#include "dgn/core/model_header.h"

#include <cstdio>

#include "dgn/core/record_fields.h"

namespace mbx::dgn {

namespace {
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
  const std::size_t bodyEnd = start + 4 + 2 * static_cast<std::size_t>(GetWordsToAttributes());
  if (bodyEnd > record.Position()) {
    const auto rest = record.Take(bodyEnd - record.Position());
    extra_.assign(rest.begin(), rest.end());
  }
}

void DgnModelHeader::CountComponents() {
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
  char text[256];
  line("Model header");
  DgnElement::Dump(line);
  std::snprintf(text, sizeof text, "mtype: %u, flags1: 0x%x, 3D: %u, UOR Scale: %g", info_.mtype, info_.flags1,
                info_.flags2 & 1U, info_.uorScale);
  line(text);
  std::snprintf(text, sizeof text, "master: %g/%g, sub: %g/%g, storage: %g/%g", info_.masterNum, info_.masterDiv,
                info_.subNum, info_.subDiv, info_.storageNum, info_.storageDiv);
  line(text);
  std::snprintf(text, sizeof text, "origin: %g,%g,%g", info_.globalOrigin[0], info_.globalOrigin[1],
                info_.globalOrigin[2]);
  line(text);
  line(nullptr);
}

}  // namespace mbx::dgn
