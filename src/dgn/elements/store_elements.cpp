/*
 * Hands out references to the data and fields that the store elements hold, so a caller's changes
 * reach the element itself, and prints each element as a title, the base element's lines and a
 * closing null.
 */
#include "dgn/elements/store_elements.h"

namespace mbx::dgn::elements {

std::vector<std::uint8_t>& DgnStoreComponentCompanion::GetData() { return Element().Data(); }
DgnStoreComponentFields& DgnStoreComponentCompanion::GetStoreComponentFields() { return Element().MutableBody(); }
std::vector<std::uint8_t>& DgnStoreHeaderCompanion::GetData() { return Element().Data(); }

void DgnStoreComponent::Dump(const LineCallback& line) const {
  line("DgnStore Component (Smart Geometry)");
  DgnElement::Dump(line);
  line(nullptr);
}

// Stops at the first zero byte; a signature that fills its field needs none.
std::string DgnStoreHeader::Signature() const {
  std::string text;
  for (std::uint8_t c : body_.signature) {
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void DgnStoreHeader::Dump(const LineCallback& line) const {
  line(("DgnStore Header - signature: " + Signature()).c_str());
  DgnElement::Dump(line);
  line(nullptr);
}

}  // namespace mbx::dgn::elements
