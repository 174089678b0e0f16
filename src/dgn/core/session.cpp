#include "dgn/core/session.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "dgn/core/complex_end.h"
#include "dgn/core/document.h"
#include "dgn/core/element.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/font_table.h"

namespace mbx::dgn {

namespace {

// The lock is declared before the session so that it outlives it: a session still open at exit takes the lock
// while its elements unlink.
struct LibraryState {
  std::int32_t users = 0;
  std::uint8_t lockSwitch = 0;
  std::recursive_mutex lock;
  std::unique_ptr<DgnSession> session;
  const ElementFactory* factory = nullptr;
  bool ending = false;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

// The first element behind `e` that destroying `e` leaves alive: a header destroys its whole run, so a walk that
// deletes as it goes must step past the run, not into it.
DgnElement* AfterRun(const DgnElement& e) {
  if (const DgnElement* end = e.EndElement(); end != nullptr) return end->Next();
  return e.Next();
}

}  // namespace

DgnSession::~DgnSession() { DestroyAll(); }

void DgnSession::DestroyAll() {
  // The walk does not wait for the dying elements to move the head: a session that is no longer the current one
  // (as while it is destroyed) sees no unlinking of its head.
  for (DgnElement* e = head_; e != nullptr;) {
    DgnElement* next = AfterRun(*e);
    delete e;
    e = next;
  }
  head_ = tail_ = nullptr;
}

bool DgnSession::LiveIn(const DgnElement& element, std::uint32_t generation) {
  return element.GetCreationGeneration() <= generation && element.GetDeletionGeneration() > generation;
}

std::uint32_t DgnSession::NewGeneration() {
  for (DgnElement* e = head_; e != nullptr;) {
    const bool dies = e->GetCreationGeneration() > current_;
    DgnElement* next = dies ? AfterRun(*e) : e->Next();
    if (dies) {
      delete e;
    } else if (e->GetDeletionGeneration() > current_) {
      e->SetDeletionGeneration(0xFFFFFFFF);
      e->SetDeletedByte(0);
    }
    e = next;
  }
  ++current_;
  ceiling_ = current_;
  lastWasUndo_ = false;
  return current_;
}

void DgnSession::Undo() {
  lastWasUndo_ = true;
  if (current_ > floor_) {
    --current_;
    Refresh();
  }
}

void DgnSession::Redo() {
  lastWasUndo_ = false;
  if (current_ < ceiling_) {
    ++current_;
    Refresh();
  }
}

void DgnSession::RedoAll() {
  lastWasUndo_ = false;
  if (current_ < ceiling_) {
    current_ = ceiling_;
    Refresh();
  }
}

void DgnSession::Repeat() {
  if (lastWasUndo_) {
    Redo();
  } else {
    Undo();
  }
}

void DgnSession::Commit() {
  floor_ = current_;
  for (DgnElement* e = head_; e != nullptr;) {
    const bool dies = !LiveIn(*e, current_);
    DgnElement* next = dies ? AfterRun(*e) : e->Next();
    if (dies) delete e;
    e = next;
  }
}

void DgnSession::Refresh() {
  for (DgnElement* e = head_; e != nullptr; e = e->Next()) {
    e->SetDeletedByte(LiveIn(*e, current_) ? 0 : 1);
  }
}

std::uint32_t DgnSession::StartBase() {
  ++current_;
  floor_ = current_;
  return current_;
}

bool DgnSessionInit(std::int32_t version, std::uint8_t flags) {
  LibraryState& state = State();
  state.lockSwitch |= flags;
  if (++state.users == 1) state.session = std::make_unique<DgnSession>();
  return version == kDgnLibraryVersion;
}

void DgnSessionTerm() {
  LibraryState& state = State();
  if (state.users <= 0) return;
  if (--state.users == 0) {
    state.ending = true;
    state.session->DestroyAll();  // while the list is still reachable: dying elements unlink from it
    state.session.reset();
    state.ending = false;
    DgnFreeFontTable();
  }
}

std::int32_t DgnLibraryVersion() { return kDgnLibraryVersion; }
std::string_view DgnLibraryVersionString() { return "0.993"; }

void DgnLock() {
  if (State().lockSwitch != 0) State().lock.lock();
}

void DgnUnlock() {
  if (State().lockSwitch != 0) State().lock.unlock();
}

DgnSession* CurrentSession() { return State().session.get(); }
bool DgnSessionEnding() { return State().ending; }

DgnSession& RequireSession() {
  DgnSession* session = CurrentSession();
  if (session == nullptr) throw std::logic_error("the DGN library is not open");
  return *session;
}

void InstallElementFactory(const ElementFactory* factory) { State().factory = factory; }
const ElementFactory* InstalledElementFactory() { return State().factory; }

DgnDocument* DgnFindOpenDocument(std::string_view path) {
  DgnElementIterator walk(nullptr);
  while (DgnElement* e = walk.Next()) {
    auto* document = ElementCast<DgnDocument>(e);
    if (document != nullptr && document->GetPath() == path) return document;
  }
  return nullptr;
}

}  // namespace mbx::dgn
