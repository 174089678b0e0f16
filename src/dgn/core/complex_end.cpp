#include "dgn/core/complex_end.h"

#include <vector>

#include "dgn/core/companion.h"
#include "dgn/core/document.h"

namespace mbx::dgn {

namespace {

class DgnComplexEndInterface : public ElementInterfaceBase {
 public:
  virtual bool NonGraphicQuery() const = 0;
};

class DgnComplexEndCompanion final : public ElementCompanion<DgnComplexEnd, DgnComplexEndInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  bool NonGraphicQuery() const override { return false; }
};

}  // namespace

DgnComplexEnd::DgnComplexEnd(ComplexEndKind kind, DgnElement* owner) : kind_(kind), owner_(owner) {
  isComplexEnd_ = true;
  SetType(element_type::kComplexEnd);
  SetCompanion(std::make_unique<DgnComplexEndCompanion>(this));
  if (owner != nullptr) InsertAfter(owner);
}

DgnComplexEnd* CreateComplexEnd(DgnDocument* document, std::uint32_t list, std::uint32_t model) {
  auto* end = new DgnComplexEnd();
  end->SetDocument(document);
  end->SetList(list);
  end->SetModel(model);
  return end;
}

void DgnInsertComplexEnds(DgnDocument& document) {
  DgnInsertComplexEnds(document, document.Next(), document.EndElement());
}

void DgnInsertComplexEnds(DgnDocument& document, DgnElement* first, DgnElement* stop) {
  // Each open header with the position where its run must end at the latest (its parent's end). A count that would
  // run past that limit makes the header keep no components: its would-be components stay with the parent, instead of
  // a header swallowing its neighbours.
  struct Open {
    DgnElement* header;
    std::uint32_t remaining;
  };
  std::vector<Open> open;
  for (DgnElement* e = first; e != nullptr && e != stop;) {
    DgnElement* next = e->Next();
    if (AsEnd(e) != nullptr) {
      e = next;
      continue;
    }
    // This element is a component of every open header.
    for (auto& o : open) --o.remaining;
    if (e->GetComponentCount() != 0 && !e->HasComponents()) {
      std::uint32_t available = 0;
      for (DgnElement* c = next; c != nullptr && c != stop; c = c->Next()) {
        if (AsEnd(c) == nullptr) ++available;
        if (available >= e->GetComponentCount()) break;
      }
      const bool fitsParent = open.empty() || e->GetComponentCount() <= open.back().remaining;
      if (available < e->GetComponentCount() || !fitsParent) {
        e->SetComponentCount(0);
      } else {
        open.push_back({e, e->GetComponentCount()});
      }
    }
    // Close every header whose count is used up, innermost first.
    DgnElement* after = e;
    while (!open.empty() && open.back().remaining == 0) {
      auto* end = new DgnComplexEnd(ComplexEndKind::Header, nullptr);
      end->InsertAfter(after);
      end->SetOwner(open.back().header);
      end->SetDocument(&document);
      DgnDocument::AttachEnd(*open.back().header, *end);
      after = end;
      open.pop_back();
    }
    e = next;
  }
  // Headers still open at the document's end lost their count above; nothing remains open here.
}

}  // namespace mbx::dgn
