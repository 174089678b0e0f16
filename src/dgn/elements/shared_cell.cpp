#include "dgn/elements/shared_cell.h"

#include <cstdio>

#include "dgn/core/element_iterator.h"
#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn::elements {

namespace {
int& NestingDepth() {
  static int depth = 0;
  return depth;
}
}  // namespace

template <bool kDefinition>
DgnSharedCell<kDefinition>::DgnSharedCell() : DgnSharedCell::RecordKind(kType) {
  this->SetFlagBits(element_flag::kGraphics);
  this->SetProperties(static_cast<std::uint16_t>(this->GetProperties() | property_bit::kScreen | property_bit::k3d));
  if (kDefinition) this->SetFlagBits(element_flag::kNonModel);
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::AfterRead() {
  if constexpr (kDefinition) this->SetComponentCount(this->body_.count);
  this->GetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    this->GetStringLinkage(2, description_);
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::ReadV7Header(ByteCursor& element) {
  ByteCursor whole(element);
  this->ReadAttributes(whole.Take(whole.Remaining()));
  ByteCursor header(element);
  // The records of both dimensions share this class; in a V7 file the element's own 3D bit decides the matrix.
  this->SetProperties(static_cast<std::uint16_t>(this->GetProperties() & ~property_bit::k3d));
  DgnGraphicElement::ReadV7Header(element);
  const bool is3d = this->Is3d();
  auto& body = this->body_;
  body = SharedCellBody{};
  body.count = CountV7Run(*this, header, kV7GraphicHeaderSize);
  this->SetComponentCount(kDefinition ? body.count : 0);
  element.Skip(2 + 14);  // the total length, then seven words of no use here
  // Ranges and origins are 32-bit integers stored low word first, unlike the other V7 integers.
  auto lowWordFirst = [&element] { return static_cast<double>(static_cast<std::int32_t>(element.U32())); };
  for (double& v : body.range) v = lowWordFirst();
  if (is3d) {
    for (double& v : body.transform) v = ReadVaxDouble(element);
  } else {
    body.transform = {
        ReadVaxDouble(element), ReadVaxDouble(element), 0, ReadVaxDouble(element), ReadVaxDouble(element), 0, 0, 0, 1};
    element.Skip(40);
  }
  body.origin.x = lowWordFirst();
  body.origin.y = lowWordFirst();
  body.origin.z = lowWordFirst();
  element.Skip(4);  // a 32-bit value that the instance's id does not need: ids come from the linkages
  std::string name;
  while (element.Remaining() > 0) {
    const auto c = static_cast<char>(element.U8());
    if (c == '\0') break;
    name.push_back(c);
  }
  name_ = std::move(name);
  description_.clear();
  this->SetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::BeforeSizing() {
  if constexpr (kDefinition) this->body_.count = this->GetComponentCount();
  this->SetStringLinkage(1, name_);
  if constexpr (kDefinition) {
    if (!description_.empty()) this->SetStringLinkage(2, description_);
    if (this->GetDocument() != nullptr) this->GetDocument()->IndexSharedCell(name_, *this);
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::CopyOwnFields(const DgnSharedCell& source) {
  DgnSharedCell::RecordKind::CopyOwnFields(source);
  name_ = source.name_;
  description_ = source.description_;
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::Draw(const DgnElementIterator* filter, DgnGeometrySink& sink) {
  if constexpr (kDefinition) {
    this->DrawComponents(filter, sink);
  } else {
    DgnDocument* document = this->GetDocument();
    DgnElement* found = document != nullptr ? document->FindSharedCellDefinition(name_) : nullptr;
    auto* definition = ElementCast<DgnSharedCellDefinition>(found);
    int& depth = NestingDepth();
    if (definition == nullptr || depth >= kMaxNesting) return;
    const auto& b = this->body_;
    Matrix4 placement;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Row vectors: the stored rows act on points as columns.
        placement(column, row) = b.transform[static_cast<std::size_t>(3 * row + column)];
      }
    }
    placement(3, 0) = b.origin.x;
    placement(3, 1) = b.origin.y;
    placement(3, 2) = b.origin.z;
    TransformStack& stack = sink.GetTransformStack();
    stack.Push();
    stack.PreMultiply(placement);
    ++depth;
    // A definition's components belong to no model and to list 0, which a walk over a model would skip.
    DgnElementIterator settings(filter);
    settings.Filter().skipList0 = false;
    settings.Filter().model = 0x7FFFFFFF;
    definition->DrawComponents(&settings, sink);
    --depth;
    stack.Pop();
  }
}

template <bool kDefinition>
void DgnSharedCell<kDefinition>::Dump(const LineCallback& line) const {
  line(kDefinition ? "Shared cell definition" : "Shared cell instance");
  DgnGraphicElement::Dump(line);
  char text[256];
  if constexpr (kDefinition) {
    std::snprintf(text, sizeof text, "Nr. elements: %u", this->GetComponentCount());
    line(text);
  }
  std::snprintf(text, sizeof text, "Name: %s", name_.c_str());
  line(text);
  if constexpr (kDefinition) {
    std::snprintf(text, sizeof text, "Description: %s", description_.c_str());
    line(text);
  } else {
    line(this->FormatPoint3d(this->body_.origin, "at: ").c_str());
  }
  line(nullptr);
}

template class DgnSharedCell<true>;
template class DgnSharedCell<false>;

}  // namespace mbx::dgn::elements
