#pragma once

// The element that closes a component run: of a document (kind 1), of a complex header (kind 2), or the place
// marker of an iterator (kind 3). It is never read from or written to a file and dumps nothing.

#include <cstdint>

#include "dgn/core/element.h"

namespace mbx::dgn {

enum class ComplexEndKind : std::uint32_t { None = 0, Document = 1, Header = 2, IteratorMarker = 3 };

class DgnComplexEnd final : public DgnElement {
 public:
  /// Joins the list at its tail, or directly after `owner` when one is given.
  DgnComplexEnd(ComplexEndKind kind, DgnElement* owner);
  DgnComplexEnd() : DgnComplexEnd(ComplexEndKind::None, nullptr) {}

  ComplexEndKind GetKind() const { return kind_; }
  void SetKind(ComplexEndKind kind) { kind_ = kind; }
  DgnElement* GetOwner() const { return owner_; }
  void SetOwner(DgnElement* owner) { owner_ = owner; }

  void ReadHeader(ByteCursor&) override {}
  void ReadV7Header(ByteCursor&) override {}
  void CountComponents() override {}
  void WriteHeader(ByteWriter&) override {}
  void Dump(const LineCallback&) const override {}

 private:
  ComplexEndKind kind_;
  DgnElement* owner_;
};

/// The end element behind `e`, or null: the class decides, never the stored type number (a record may claim any).
inline DgnComplexEnd* AsEnd(DgnElement* e) {
  return e != nullptr && e->IsComplexEnd() ? static_cast<DgnComplexEnd*>(e) : nullptr;
}
inline const DgnComplexEnd* AsEnd(const DgnElement* e) {
  return e != nullptr && e->IsComplexEnd() ? static_cast<const DgnComplexEnd*>(e) : nullptr;
}

/// An end element of no document, for callers that build runs by hand.
DgnComplexEnd* CreateComplexEnd(DgnDocument* document, std::uint32_t list, std::uint32_t model);

/// Places the end elements of every complex header of `document` from the component counts that were read. A header
/// whose count runs past its parent's end (or the document's) keeps no components and a count of 0.
void DgnInsertComplexEnds(DgnDocument& document);
/// The same for the top-level elements from `first` up to (not including) `stop`, which lie in `document`'s run.
void DgnInsertComplexEnds(DgnDocument& document, DgnElement* first, DgnElement* stop);

}  // namespace mbx::dgn
