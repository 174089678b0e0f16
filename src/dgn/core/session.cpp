#include "dgn/core/session.h"

#include <memory>
#include <mutex>
#include <stdexcept>

#include "dgn/core/document.h"
#include "dgn/core/element.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/font_table.h"

namespace mbx::dgn {

namespace {

struct LibraryState {
  std::int32_t users = 0;
  std::uint8_t lockSwitch = 0;
  std::unique_ptr<DgnSession> session;
  std::recursive_mutex lock;
  const ElementFactory* factory = nullptr;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

}  // namespace

DgnSession::~DgnSession() { DestroyAll(); }

void DgnSession::DestroyAll() {
  while (head_ != nullptr) {
    delete head_;  // each element unlinks itself (and its runs)
  }
}

bool DgnSession::LiveIn(const DgnElement& element, std::uint32_t generation) {
  return element.GetCreationGeneration() <= generation && element.GetDeletionGeneration() > generation;
}

std::uint32_t DgnSession::NewGeneration() {
  for (DgnElement* e = head_; e != nullptr;) {
    DgnElement* next = e->Next();
    if (e->GetCreationGeneration() > current_) {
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
    DgnElement* next = e->Next();
    if (!LiveIn(*e, current_)) delete e;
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
    state.session->DestroyAll();  // while the list is still reachable: dying elements unlink from it
    state.session.reset();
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
