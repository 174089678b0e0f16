/*
 * Turns the bytes after a matrix block's fixed fields into typed values, and prints matrix headers
 * and blocks as text. The number of values comes from the bytes present, while the stored alloc
 * and used counts are merely printed. The packed flags word is split differently for doubles and
 * for integers.
 */
#include "dgn/elements/matrix_elements.h"

#include <cstdio>

namespace mbx::dgn::elements {

DgnMatrixHeaderFields& DgnMatrixHeaderCompanion::GetMatrixHeaderFields() { return Element().MutableBody().fields; }

void DgnMatrixHeader::Dump(const LineCallback& line) const {
  line("Matrix Header");
  DgnElement::Dump(line);
  const auto& f = body_.fields;
  char text[256];
  std::snprintf(text, sizeof text, "numPerStruct %i, numPerRow %i, tag %i, ixtype %i, ixby %i",
                static_cast<int>(f.numPerStruct), static_cast<int>(f.numPerRow), static_cast<int>(f.tag),
                static_cast<int>(f.ixtype), static_cast<int>(f.ixby));
  line(text);
  line(nullptr);
}

template <class Value>
void DgnMatrixData<Value>::AfterRead() {
  // The values were read as the bytes past the fixed fields.
  auto& extra = this->extra_;
  // Whole values are taken until fewer bytes than one value remain: 20 bytes make two doubles and
  // leave 4 bytes over. The source is cleared afterwards, so the data is not held twice.
  ByteCursor values(extra);
  auto& out = this->body_.values;
  out.clear();
  out.reserve(extra.size() / sizeof(Value));
  while (values.Remaining() >= sizeof(Value)) out.push_back(values.Read<Value>());
  extra.clear();
}

template <class Value>
void DgnMatrixData<Value>::Dump(const LineCallback& line) const {
  line(std::is_same_v<Value, double> ? "Matrix Double Data" : "Matrix Integer Data");
  DgnElement::Dump(line);
  const auto& f = this->body_.fields;
  // Shifts a field down to bit 0 and masks it. For doubles, flags of 0x132 print as coord type 2,
  // dimension 3 and normalized 1.
  const auto bits = [&](unsigned shift, unsigned mask) { return static_cast<int>((f.matrixFlags >> shift) & mask); };
  char text[256];
  if constexpr (std::is_same_v<Value, double>) {
    std::snprintf(text, sizeof text, "alloc:%i, used:%i, coord type:%i, dimension:%i, normalized:%i",
                  static_cast<int>(f.alloc), static_cast<int>(f.used), bits(0, 15), bits(4, 15), bits(8, 1));
  } else {
    std::snprintf(text, sizeof text, "alloc:%i, used:%i, blocking:%i, base:%i, pad:%i, fSigned:%i",
                  static_cast<int>(f.alloc), static_cast<int>(f.used), bits(0, 15), bits(4, 15), bits(8, 15),
                  bits(12, 1));
  }
  line(text);
  line(nullptr);
}

template class DgnMatrixData<std::int32_t>;
template class DgnMatrixData<double>;

}  // namespace mbx::dgn::elements
