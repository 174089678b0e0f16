/*
 * Walks the element list by moving a marker element through it. Next looks at what follows the
 * marker, moves the marker past it and only then tests it against the filter, so the marker is
 * already beyond the element it returns. Sealed record blocks are opened on the way.
 * DgnCompanionIterator runs the same walk but answers companions.
 */
#include "dgn/core/element_iterator.h"

#include "dgn/core/companion.h"
#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/graphic_element.h"
#include "dgn/core/record_block.h"
#include "dgn/core/session.h"

namespace mbx::dgn {

DgnElementIterator::DgnElementIterator(const DgnElementIterator* settings)
    : DgnElementIterator(settings, nullptr, nullptr) {}

DgnElementIterator::DgnElementIterator(const DgnElementIterator* settings, DgnElement* first, DgnElement* end) {
  DgnSession& session = RequireSession();
  DgnLock();
  first_ = first != nullptr ? first : session.Head();
  end_ = end != nullptr ? end : session.Tail();
  DgnUnlock();
  if (settings != nullptr) filter_ = settings->filter_;
  // A walk that starts at sealed records starts at their elements: the block itself goes.
  while (DgnRecordBlock* block = AsRecordBlock(first_)) {
    // A block with no document cannot be unsealed, so the walk starts at the block and Next steps
    // over it.
    if (block->GetDocument() == nullptr) break;
    first_ = block->GetDocument()->Unseal(*block);
  }
  marker_ = std::make_unique<DgnComplexEnd>(ComplexEndKind::IteratorMarker, nullptr);
  marker_->InsertBefore(first_);
}

DgnElementIterator::~DgnElementIterator() = default;

DgnElement* DgnElementIterator::Next() {
  current_ = nullptr;
  while (!done_) {
    DgnElement* e = marker_->Next();
    if (e == nullptr) return nullptr;
    if (DgnRecordBlock* block = AsRecordBlock(e)) {
      // Sealed elements are walked as elements: the block gives them back in its place, right after the marker.
      if (block->GetDocument() != nullptr) {
        block->GetDocument()->Unseal(*block);
      } else {
        marker_->InsertAfter(block);
      }
      continue;
    }
    current_ = e;
    // Without descend the marker jumps past the whole complex element, so its components are never
    // met.
    if (!filter_.descend && e->HasComponents()) {
      marker_->InsertAfter(e->EndElement());
    } else {
      marker_->InsertAfter(e);
    }
    // Tested before the filter, so a last element that is skipped still ends the walk.
    if (e == end_ || (!filter_.descend && e->EndElement() == end_)) done_ = true;
    // A header raises the depth for what follows it and its end element lowers it again; other end
    // kinds leave it alone.
    if (filter_.descend && e->HasComponents()) ++depth_;
    if (const DgnComplexEnd* end = AsEnd(e)) {
      if (end->GetKind() == ComplexEndKind::Header) --depth_;
      current_ = nullptr;
      continue;
    }
    if (!Passes(*e)) {
      current_ = nullptr;
      continue;
    }
    return e;
  }
  return nullptr;
}

// Reference attachments skip the graphic, displayed and level tests, but still answer to the list
// and model tests.
bool DgnElementIterator::Passes(const DgnElement& e) const {
  if (e.GetType() != element_type::kReferenceAttachment) {
    if (filter_.graphicOnly && !e.IsGraphic()) return false;
    if (filter_.displayedOnly && e.IsHidden()) return false;
    if (filter_.levelFilter != nullptr) {
      const auto* test = dynamic_cast<const LevelTest*>(filter_.levelFilter);
      if (test != nullptr && !test->IsLevelOn(e.GetLevel())) return false;
    }
  }
  if (filter_.primaryClassOnly && e.IsGraphic()) {
    const auto* graphic = AsGraphic(&e);
    if (graphic != nullptr && graphic->GetClass() != 0) return false;
  }
  if (filter_.skipList0 && e.GetList() == 0) return false;
  if (filter_.skipList1 && e.GetList() == 1) return false;
  if (filter_.skipList2 && e.GetList() == 2) return false;
  if (filter_.model != 0x7FFFFFFF && e.GetModel() != static_cast<std::uint32_t>(filter_.model)) return false;
  return true;
}

// The filter is kept, and first_ must still be in the list.
void DgnElementIterator::Reset() {
  marker_->InsertBefore(first_);
  done_ = false;
  current_ = nullptr;
  depth_ = 0;
}

// Next has already raised the depth when it returns a header, so one is taken off: a top header
// has depth_ 1 and answers 0, its components answer 1.
std::int32_t DgnElementIterator::GetDepth() const {
  return filter_.descend && current_ != nullptr && current_->HasComponents() ? depth_ - 1 : depth_;
}

DgnCompanionIterator::DgnCompanionIterator(const DgnCompanionIterator* settings)
    : inner_(settings != nullptr ? &settings->inner_ : nullptr) {}

DgnCompanionIterator::DgnCompanionIterator(const DgnCompanionIterator* settings, DgnElement* first, DgnElement* end)
    : inner_(settings != nullptr ? &settings->inner_ : nullptr, first, end) {}

// Stores a plain pointer, so the mask must outlive its use by the walk; null removes the level
// test.
void DgnCompanionIterator::SetLevelFilter(const CompanionRoot* levelMask) {
  inner_.Filter().levelFilter = levelMask != nullptr ? levelMask->GetImplementation() : nullptr;
}

CompanionRoot* DgnCompanionIterator::Next() {
  DgnElement* e = inner_.Next();
  return e != nullptr ? e->GetCompanion() : nullptr;
}

}  // namespace mbx::dgn
