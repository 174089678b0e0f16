/*
 * Constructs text nodes and prints their fields line by line, in 2D and 3D; drawing, transforming
 * and count keeping sit inline in the header.
 */
#include "dgn/elements/text_node.h"

#include <cstdio>

#include "dgn/core/angle.h"

namespace mbx::dgn::elements {

template <class D>
DgnTextNode<D>::DgnTextNode() : DgnTextNode::RecordKind(kType) {
  this->MarkNewKind(D::k3d);
}

template <class D>
void DgnTextNode<D>::Dump(const LineCallback& line) const {
  const auto& b = this->body_;
  line(D::k3d ? "3d Text Node" : "2d Text Node");
  DgnGraphicElement::Dump(line);
  char text[256];
  // Takes the live component count, because body_.count is only brought up to date in
  // BeforeSizing.
  std::snprintf(text, sizeof text, "Number of entities: %u", this->GetComponentCount());
  line(text);
  line(D::Format(*this, b.origin, "at: ").c_str());
  line(this->FormatDistance(b.lineSpacing, "line spacing: ").c_str());
  if constexpr (D::k3d) {
    std::snprintf(text, sizeof text, "rotation: %g, %g, %g, %g", b.rotation.w, b.rotation.x, b.rotation.y,
                  b.rotation.z);
  } else {
    // The 2D rotation is held in radians, so a quarter turn prints as 90.
    std::snprintf(text, sizeof text, "angle: %g", RadiansToDegrees(b.rotation));
  }
  line(text);
  std::snprintf(text, sizeof text, "font: %u, justification: %u, node id: %u", b.font, b.justification, b.nodeNumber);
  line(text);
  line(nullptr);
}

template class DgnTextNode<Dim2>;
template class DgnTextNode<Dim3>;

}  // namespace mbx::dgn::elements
