#include "dgn/elements/opaque_conic.h"

namespace mbx::dgn::elements {

std::vector<std::uint8_t>& DgnConicCompanion::GetData() { return Element().MutableData(); }

DgnConic::DgnConic() : ElementKind(kType) { MarkNewKind(); }

DgnConicCompanion* DgnConic::Create(DgnDocument& document, std::uint32_t list, std::uint32_t model) {
  DgnConicCompanion* made = ElementKind::Create(document, list, model);
  if (document.Is3d()) made->Element().Set3d();
  return made;
}

void DgnConic::ReadHeader(ByteCursor& record) {
  const std::size_t start = record.Position();
  // The display header stays in the raw data with the rest, so that the record is written back as it was read.
  DgnElement::ReadHeader(record);  // NOLINT(bugprone-parent-virtual-call)
  const std::size_t end = start + 4 + 2 * static_cast<std::size_t>(GetWordsToAttributes());
  // Attributes that would start inside the element header leave no data to keep: the record stays raw.
  if (end < record.Position()) record.Fail("the conic's attributes start inside its header");
  const auto bytes = record.Take(end - record.Position());
  data_.assign(bytes.begin(), bytes.end());
}

void DgnConic::CountComponents() {
  DropReadRecord();
  SetSizes(kElementHeaderSize - 4 + data_.size());
}

void DgnConic::WriteHeader(ByteWriter& out) {
  SetSizes(kElementHeaderSize - 4 + data_.size());
  WriteElementHeader(out);
  out.Append(data_);
  WriteLinkages(out);
}

void DgnConic::Dump(const LineCallback& line) const {
  line("Conic");
  line(nullptr);
}

}  // namespace mbx::dgn::elements
