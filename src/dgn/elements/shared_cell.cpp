#include "dgn/elements/shared_cell.h"

#include <cstdio>

#include "dgn/core/geometry_sink.h"
#include "dgn/core/transform_stack.h"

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
    definition->DrawComponents(filter, sink);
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
