#pragma once
// V7 text nodes. The library keeps a V7 text node (type 7) as an unknown element, its record raw, with its text
// elements as components; the node's own settings are read here from that record, in the form of the library's V8
// text nodes, so that both import alike.
#include <optional>

#include "dgn/elements/text_node.h"

namespace mbx::cad {

/// The font, justification, line spacing, multipliers, rotation and origin (units of resolution) of a V7 text node,
/// and its count of components; none for any other element, and for a record too short to hold them. `D` is the
/// document's dimension.
template <class D>
std::optional<dgn::elements::TextNodeBody<D>> ReadV7TextNode(const dgn::DgnElement& element);

}  // namespace mbx::cad
