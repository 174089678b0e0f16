#include "cad/dgn/v7_text_node.h"

#include "dgn/core/v7_codec.h"
#include "dgn/elements/unknown_element.h"

namespace mbx::cad {

namespace {

namespace el = dgn::elements;

constexpr std::uint16_t kTextNodeType = 7;
constexpr std::size_t kNodeDataStart = 36;  // after the element and display headers

}  // namespace

template <class D>
std::optional<el::TextNodeBody<D>> ReadV7TextNode(const dgn::DgnElement& element) {
  const auto* raw = dgn::ElementCast<el::DgnUnknownElement>(&element);
  if (raw == nullptr || !raw->IsFromV7() || element.GetType() != kTextNodeType) return std::nullopt;
  // The node's words: total length, component count, node number, two bytes of line lengths, font, justification,
  // line spacing, the two multipliers, then the rotation (an angle, or a quaternion in 3D) and the origin.
  constexpr std::size_t kSize = kNodeDataStart + 22 + (D::k3d ? 16 + 12 : 4 + 8);
  const std::vector<std::uint8_t>& bytes = raw->GetRawData();
  if (bytes.size() < kSize) return std::nullopt;
  ByteCursor cursor{std::span<const std::uint8_t>(bytes)};
  cursor.Seek(kNodeDataStart);
  el::TextNodeBody<D> node;
  cursor.U16();  // the words that the node and its components fill
  node.count = cursor.U16();
  node.nodeNumber = cursor.U16();
  cursor.U16();  // longest line allowed and used
  node.font = cursor.U8();
  node.justification = cursor.U8();
  node.lineSpacing = dgn::ReadV7Int32(cursor);
  node.lengthMultiplier = dgn::ReadV7Int32(cursor);
  node.heightMultiplier = dgn::ReadV7Int32(cursor);
  if constexpr (D::k3d) {
    node.rotation = dgn::ReadV7Quaternion(cursor);
  } else {
    node.rotation = dgn::ReadV7Angle(cursor);
  }
  node.origin = D::ReadV7(cursor);
  return node;
}

template std::optional<el::TextNodeBody<el::Dim2>> ReadV7TextNode(const dgn::DgnElement&);
template std::optional<el::TextNodeBody<el::Dim3>> ReadV7TextNode(const dgn::DgnElement&);

}  // namespace mbx::cad
