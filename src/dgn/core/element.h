#pragma once

// The base of every object a DGN document holds: graphic kinds, control kinds, level entries, documents, the end
// elements that close component runs and the position markers of iterators.
//
// Every element stands in one global list (DgnSession). A complex header owns the run of elements that follows it up
// to its end element; a document is such a header for all its elements. Keeping runs inside one list, instead of a
// tree of vectors, is what lets an iterator hold its place with a marker element while the caller deletes or moves
// the element it was just given.
//
// An element read from a file keeps its record bytes. Until a caller changes the kind's own data (and recomputes it),
// saving writes the header fields and then those bytes back, so an unchanged record leaves the library exactly as it
// came in, whatever the kind knows or does not know of it.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/byte_cursor.h"
#include "dgn/core/linkage.h"
#include "dgn/core/vector.h"

namespace mbx::dgn {

class CompanionRoot;
class DgnComplexEnd;
class DgnCompanionIterator;
class DgnDocument;
class DgnElementIterator;
struct DgnModelInfo;

/// Receives one dump line at a time; a null text ends the dump of one element.
using LineCallback = std::function<void(const char*)>;

namespace element_flag {
inline constexpr std::uint16_t kDeleted = 0x8000;
inline constexpr std::uint16_t kComplex = 0x4000;
inline constexpr std::uint16_t kComplexHeader = 0x2000;
inline constexpr std::uint16_t kGraphics = 0x1000;
inline constexpr std::uint16_t kLocked = 0x0800;
inline constexpr std::uint16_t kNonModel = 0x0400;
}  // namespace element_flag

namespace element_type {
inline constexpr std::uint16_t kComplexEnd = 1000;
inline constexpr std::uint16_t kDocument = 1001;
inline constexpr std::uint16_t kReferenceAttachment = 100;
}  // namespace element_type

/// List numbers: 0 components of definitions, 1 graphic elements, 2 control elements, 3 model headers.
namespace element_list {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kGraphic = 1;
inline constexpr std::uint32_t kControl = 2;
inline constexpr std::uint32_t kModelHeader = 3;
}  // namespace element_list

/// Why a save leaves an element out of the file: its type, the kind's subtype (-1 for kinds without one) and the
/// reason in words.
struct DgnUnwritten {
  std::uint16_t type = 0;
  std::int32_t subtype = -1;
  std::string reason;
  auto operator<=>(const DgnUnwritten&) const = default;
};

inline constexpr std::size_t kElementHeaderSize = 36;
inline constexpr std::size_t kV7HeaderSize = 28;

class DgnElement {
 public:
  DgnElement();
  virtual ~DgnElement();
  DgnElement(const DgnElement&) = delete;
  DgnElement& operator=(const DgnElement&) = delete;

  // Place in the global list. Null `other` means the tail (InsertAfter) or the head (InsertBefore).
  void InsertAfter(DgnElement* other);
  void InsertBefore(DgnElement* other);
  void Unlink();
  DgnElement* Next() const { return next_; }
  DgnElement* Previous() const { return previous_; }

  /// Iterators over this element's components; null when it has no component run.
  std::unique_ptr<DgnElementIterator> CreateComponentIterator(const DgnElementIterator* settings) const;
  std::unique_ptr<DgnCompanionIterator> CreateComponentCompanionIterator(const DgnCompanionIterator* settings) const;
  /// Destroys every component (each destroys its own) and the end element.
  void DeleteComponents();
  /// Moves `component` to the end of this element's run, creating the end element on first use.
  virtual void AppendComponent(DgnElement* component);
  DgnComplexEnd* EndElement() const { return end_; }
  bool HasComponents() const { return end_ != nullptr; }
  /// True for the end elements that close runs (and mark iterator places): set by their class alone, never by a
  /// stored type number. A plain flag, since every walk of the list asks it of every element.
  bool IsComplexEnd() const { return isComplexEnd_; }
  /// True for elements of the graphic class (DgnGraphicElement and every kind built on it), whatever their flags say.
  bool IsGraphicClass() const { return isGraphicClass_; }
  /// True for the blocks that hold the records of sealed elements in their place (DgnDocument::Seal).
  bool IsRecordBlock() const { return isRecordBlock_; }

  virtual std::uint16_t GetType() const { return type_; }
  virtual void MarkDeleted();
  virtual void Undelete();
  void SetMark() { mark_ = 1; }
  void ClearMark() { mark_ = 0; }
  std::uint8_t GetMark() const { return mark_; }

  /// Copies the common part into `target`, places it at the end of `document` (this element's own when null) with a
  /// new id, and clones the components into it.
  void CopyTo(DgnDocument* document, DgnElement& target, bool move) const;
  /// A copy of this element in `document`, owned by that document; null for kinds that are not copied.
  virtual DgnElement* Clone(DgnDocument* document, bool move) const;

  /// Reads a V8 record. `record` spans exactly the record (4 + 2 x esize bytes); kinds read their body after the base.
  virtual void ReadHeader(ByteCursor& record);
  /// Reads a V7 element; `element` spans exactly the element.
  virtual void ReadV7Header(ByteCursor& element);
  /// Recomputes sizes, counts and ranges after the kind's data changed.
  virtual void CountComponents();
  virtual std::uint32_t GetSizeInBytes() const { return 4 + 2 * esize_; }
  /// Writes the whole V8 record from the fields.
  virtual void WriteHeader(ByteWriter& out);
  virtual void Dump(const LineCallback& line) const;

  std::uint32_t GetList() const { return list_; }
  std::uint32_t GetModel() const { return model_; }
  void SetList(std::uint32_t list) { list_ = list; }
  void SetModel(std::uint32_t model) { model_ = model; }
  virtual bool IsGraphic() const { return false; }
  virtual bool IsHidden() const { return true; }

  const DgnModelInfo* GetModelInfo() const;
  double GetUnitScale() const;
  double GetUorPerMaster() const;
  void ToMasterUnits2d(Point2d& point) const;
  void ToMasterUnits3d(Point3d& point) const;
  std::string FormatDistance(double value, const char* prefix) const;
  std::string FormatPoint2d(const Point2d& point, const char* prefix) const;
  std::string FormatPoint3d(const Point3d& point, const char* prefix) const;
  virtual std::uint16_t GetLevelFlags() const;
  void SetFlags(std::uint16_t flags);

  // Fields of the element header.
  DgnDocument* GetDocument() const { return document_; }
  void SetDocument(DgnDocument* document) { document_ = document; }
  std::uint16_t GetFlags() const { return flags_; }
  void SetFlagBits(std::uint16_t bits) { flags_ |= bits; }
  void ClearFlagBits(std::uint16_t bits) { flags_ &= static_cast<std::uint16_t>(~bits); }
  std::uint32_t GetLevel() const { return level_; }
  void SetLevel(std::uint32_t level) { level_ = level; }
  std::uint64_t GetElementId() const { return elementId_; }
  void SetElementId(std::uint64_t id);
  std::uint32_t GetEsize() const { return esize_; }
  std::uint32_t GetWordsToAttributes() const { return wordsToAttributes_; }
  std::uint32_t GetComponentCount() const { return componentCount_; }
  void SetComponentCount(std::uint32_t count) { componentCount_ = count; }
  bool IsDeleted() const { return (flags_ & element_flag::kDeleted) != 0; }

  /// The attribute linkages. Changing them through the mutable form makes the next save write the record anew.
  const DgnLinkageList& GetLinkages() const;
  DgnLinkageList& MutableLinkages();
  /// The text of the string linkage with `stringId`, decoded for callers; false when there is none.
  bool GetStringLinkage(std::uint32_t stringId, std::string& text) const;
  /// Replaces (or adds) the string linkage with `stringId`, stored as the given bytes.
  void SetStringLinkage(std::uint32_t stringId, std::string_view bytes);

  CompanionRoot* GetCompanion() const { return companion_.get(); }
  /// The record stream this element was read from within its list and model (0 for new elements); a save puts the
  /// record back into the stream of the same number.
  std::uint32_t GetSourceStream() const { return sourceStream_; }
  void SetSourceStream(std::uint32_t stream) { sourceStream_ = stream; }

  /// Writes the record: unchanged read records by their header fields and the bytes that were read, everything else
  /// through WriteHeader. Answers false when the element has nothing to write (end elements, raw V7 data).
  bool WriteRecord(ByteWriter& out);
  /// Why WriteRecord writes nothing for this element, when a save has to leave it out; none for elements it writes
  /// and for those that no file holds on their own (end elements, iterator markers).
  virtual std::optional<DgnUnwritten> WhyUnwritten() const { return std::nullopt; }
  /// True while the kind's data is as it was read, so the read bytes can be written back.
  bool HasReadRecord() const { return !record_.empty(); }
  /// Keeps the bytes of the record just read (the factories call it once the kind has read them).
  void KeepReadRecord(std::span<const std::uint8_t> record) { record_.assign(record.begin(), record.end()); }
  /// Called by every change of a kind's own data; later saves write the record from the fields.
  void DropReadRecord() { record_.clear(); }

  // Generations of the global list (undo).
  std::uint32_t GetCreationGeneration() const { return createdIn_; }
  std::uint32_t GetDeletionGeneration() const { return deletedIn_; }
  void SetDeletionGeneration(std::uint32_t generation) { deletedIn_ = generation; }
  std::uint8_t GetDeletedByte() const { return deletedByte_; }
  void SetDeletedByte(std::uint8_t value) { deletedByte_ = value; }

 protected:
  /// True for the kind that keeps any record raw, even one whose linkages would start inside its headers.
  virtual bool KeepsMalformedRecords() const { return false; }
  /// Writes bytes 0-35 from the fields.
  void WriteElementHeader(ByteWriter& out) const;
  /// Bytes of the fixed headers that WriteRecord rewrites from the fields before the read bytes (36 or 108).
  virtual std::size_t FixedHeaderSize() const { return kElementHeaderSize; }
  /// Writes the fixed headers from the fields.
  virtual void WriteFixedHeaders(ByteWriter& out) const { WriteElementHeader(out); }
  /// Sizes of a kind whose body is `bodyBytes` long (from record byte 4): words to attributes and esize.
  void SetSizes(std::size_t bytesToAttributes);
  /// Writes the linkages after the body, with the pad byte that keeps them on a word.
  void WriteLinkages(ByteWriter& out) const;
  void SetCompanion(std::unique_ptr<CompanionRoot> companion);
  void SetType(std::uint16_t type) { type_ = type; }
  void SetEsize(std::uint32_t esize) { esize_ = esize; }
  void SetWordsToAttributes(std::uint32_t words) { wordsToAttributes_ = words; }
  void RaiseDocumentIdCounter() const;

  friend class CompanionRoot;
  friend class DgnComplexEnd;
  friend class DgnGraphicElement;
  friend class DgnDocument;
  friend class DgnRecordBlock;
  friend void DestroyFromCompanion(DgnElement* element);
  std::unique_ptr<CompanionRoot> ReleaseCompanion() { return std::move(companion_); }

 private:
  void LinkAfter(DgnElement* other);
  void LinkBefore(DgnElement* other);
  /// Links this element between two neighbours (null at the list's ends).
  void LinkBetween(DgnElement* previous, DgnElement* next);

  // List node.
  std::unique_ptr<CompanionRoot> companion_;
  DgnElement* previous_ = nullptr;
  DgnElement* next_ = nullptr;
  DgnComplexEnd* end_ = nullptr;  // owned through the list; destroyed by DeleteComponents
  std::uint32_t componentCount_ = 0;
  std::uint32_t createdIn_ = 0;
  std::uint32_t deletedIn_ = 0xFFFFFFFF;
  std::uint8_t deletedByte_ = 0;
  std::uint8_t mark_ = 1;
  bool isComplexEnd_ = false;
  bool isGraphicClass_ = false;
  bool isRecordBlock_ = false;

  // Element header.
  DgnDocument* document_ = nullptr;
  std::uint32_t leadWord_ = 0;
  std::uint16_t type_ = 0;
  std::uint16_t flags_ = 0x0080;
  std::uint32_t esize_ = 20;
  std::uint32_t wordsToAttributes_ = 20;
  std::uint32_t level_ = 0;
  std::uint64_t elementId_ = 0;
  double lastModified_ = 0.0;
  std::uint32_t list_ = 0;
  std::uint32_t model_ = 0;
  std::unique_ptr<DgnLinkageList> linkages_;  // made on first use: most new elements carry none

  std::vector<std::uint8_t> record_;          // the record as read, while the kind's data is unchanged
  bool storedZeroWordsToAttributes_ = false;  // written back as 0 while the record is unchanged
  bool linkagesParsed_ = false;               // the read record's linkage area went into the list
  std::uint32_t sourceStream_ = 0;
};

/// A checked cast: the element's class, not its type number, decides.
template <class Kind>
Kind* ElementCast(DgnElement* element) {
  return dynamic_cast<Kind*>(element);
}
template <class Kind>
const Kind* ElementCast(const DgnElement* element) {
  return dynamic_cast<const Kind*>(element);
}

}  // namespace mbx::dgn
