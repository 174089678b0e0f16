#pragma once

// The library's process-wide state: the open count, the global element list and its optional lock.
//
// Every element of every document stands in one list so that iterators, undo generations and library close can reach
// all of them. The list owns its elements only at close: each element is owned by the run (document or complex
// header) it stands in, and destroying the list destroys whatever is left.

#include <cstdint>
#include <string>
#include <string_view>

namespace mbx::dgn {

class DgnElement;
class DgnDocument;
class ElementFactory;

inline constexpr std::int32_t kDgnLibraryVersion = 993;

class DgnSession {
 public:
  DgnSession() = default;
  /// Destroys every element still in the list, from the head.
  ~DgnSession();
  DgnSession(const DgnSession&) = delete;
  DgnSession& operator=(const DgnSession&) = delete;

  /// Destroys every element of the list.
  void DestroyAll();
  DgnElement* Head() const { return head_; }
  DgnElement* Tail() const { return tail_; }

  std::uint32_t GetGeneration() const { return current_; }
  std::uint32_t NewGeneration();
  void Undo();
  void Redo();
  void RedoAll();
  void Repeat();
  void Commit();
  void Refresh();
  std::uint32_t StartBase();

  /// The directory searched last for the files that reference attachments name; empty searches no further one.
  const std::string& ReferenceSearchPath() const { return referenceSearchPath_; }
  void SetReferenceSearchPath(std::string path) { referenceSearchPath_ = std::move(path); }
  /// How many reference attachments are being drawn: one drawing at a time, so that an attached file's own
  /// attachments are never drawn.
  int& ReferenceDrawingDepth() { return referenceDrawingDepth_; }

 private:
  friend class DgnElement;
  static bool LiveIn(const DgnElement& element, std::uint32_t generation);

  std::string referenceSearchPath_;
  int referenceDrawingDepth_ = 0;
  DgnElement* head_ = nullptr;
  DgnElement* tail_ = nullptr;
  std::uint32_t current_ = 0;
  std::uint32_t floor_ = 0;
  std::uint32_t ceiling_ = 0;
  bool lastWasUndo_ = false;
};

/// Opens the global list (counted); answers whether `version` is the library's. A wrong version still opens it.
/// Callers open the whole library with DgnLibraryInit of the element library, which also installs the kinds.
bool DgnSessionInit(std::int32_t version, std::uint8_t flags);
/// Closes one opening; the last destroys every element still alive.
void DgnSessionTerm();
std::int32_t DgnLibraryVersion();
std::string_view DgnLibraryVersionString();
void DgnLock();
void DgnUnlock();

/// The global list; null while the library is closed.
DgnSession* CurrentSession();
/// True while the last close of the library destroys every element still alive: documents then go in list order,
/// and one must not give back or destroy another that the same sweep destroys.
bool DgnSessionEnding();
/// The global list, or a logic error when the library is closed (elements can only live while it is open).
DgnSession& RequireSession();

/// The table that turns records into element kinds. The element library installs its table when it opens the
/// library; while none is installed, reading refuses every file.
void InstallElementFactory(const ElementFactory* factory);
const ElementFactory* InstalledElementFactory();

/// The open document whose path equals `path` exactly, or null.
DgnDocument* DgnFindOpenDocument(std::string_view path);

}  // namespace mbx::dgn
