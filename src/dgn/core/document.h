#pragma once

// One DGN drawing in memory: itself the header of a run that holds all its elements, plus what those elements ask
// of their file (models and their units, levels, the id counter and the look-ups by id, font and cell name).
//
// Opening reads the whole file before the document becomes writable: a cut or damaged file fails Open, and the
// document stays read-only, so that no partial drawing can be saved over a good one. Saving writes beside the target
// and renames on success; every entry the library does not interpret is carried as it was read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/allocation_budget.h"
#include "base/utf8.h"
#include "dgn/core/bitmap.h"
#include "dgn/core/companion.h"
#include "dgn/core/compound_storage.h"
#include "dgn/core/dgn_stream.h"
#include "dgn/core/element.h"
#include "dgn/core/element_id_index.h"
#include "dgn/core/font.h"
#include "dgn/core/model_info.h"
#include "dgn/core/v7_codec.h"

namespace mbx::dgn {

class DgnComplexEnd;
class DgnLevelEntry;
class DgnModelHeader;
class DgnRecordBlock;

inline constexpr std::uint32_t kMaxModels = 1024;
inline constexpr std::uint32_t kMaxLevels = 4096;
inline constexpr std::size_t kRecordStreamLimit = 2097152;  // uncompressed bytes of one record stream

struct DgnRangeRecord {
  double low[3] = {0, 0, 0};
  double high[3] = {0, 0, 0};
  bool hasPoints = false;
};

/// What the document asks of a view specification element.
class ViewSpecQuery {
 public:
  virtual ~ViewSpecQuery() = default;
  virtual bool IsInUse() const = 0;
  virtual std::uint16_t ViewNumber() const = 0;
};

/// What the document asks of its file header element.
class FileHeaderQuery {
 public:
  virtual ~FileHeaderQuery() = default;
  /// The 32-bit word at byte 560 of the control data.
  virtual std::uint32_t HeaderWord() const = 0;
};

/// What the document asks of a font table entry.
class FontEntryQuery {
 public:
  virtual ~FontEntryQuery() = default;
  virtual std::uint32_t FontNumber() const = 0;
  virtual std::string FontName() const = 0;
};

class DgnDocument final : public DgnElement, public DgnFontNameSource {
 public:
  DgnDocument();
  ~DgnDocument() override;

  std::uint16_t GetType() const override { return element_type::kDocument; }
  void ReadHeader(ByteCursor&) override {}
  void CountComponents() override {}
  void WriteHeader(ByteWriter&) override {}
  DgnComplexEnd* EndElement() const { return DgnElement::EndElement(); }

  /// Reads a V8 compound file, or else a V7 design file. False (and a read-only document) when the file is neither
  /// or is cut or damaged; `LastError` says why.
  bool Open(const std::filesystem::path& path);
  /// Writes the document as V8 beside `path` and renames it over; false, with the target untouched, on any failure.
  bool Save(const std::filesystem::path& path);
  /// Makes the document a new writable drawing from the built-in 2D or 3D seed.
  bool CreateWorkFile(const char* path, bool is3d);
  /// A new model from the seed; its number, or -1 when all are taken.
  std::int32_t CreateModel(bool is3d);
  const std::string& LastError() const { return lastError_; }
  /// Reads a V7 design file held in memory, as Open does a file.
  bool OpenV7Bytes(std::span<const std::uint8_t> file);
  /// Reads one record stream's content (records back to back, `count` of them) into `list` and `model`; false when
  /// the records do not fill the content exactly.
  bool ReadRecords(std::span<const std::uint8_t> records, std::uint32_t count, std::uint32_t list, std::uint32_t model);

  /// Expires when the document is destroyed: for holders of its elements that may outlive it.
  std::weak_ptr<const void> Life() const { return life_; }
  bool IsWritable() const { return !readOnly_; }
  bool Is3d() const { return is3d_; }
  void Set3d(bool is3d) { is3d_ = is3d; }
  bool IsV8() const { return v8_; }
  std::uint64_t NextElementId() { return nextElementId_++; }
  std::uint64_t PeekNextElementId() const { return nextElementId_; }
  void RaiseNextElementId(std::uint64_t id);
  const std::string& GetPath() const { return path_; }
  std::uint32_t GetRecordsRead() const { return recordsRead_; }
  /// The records that broke their kind's layout and were kept raw as unknown elements, counted by element type.
  const std::map<std::uint16_t, std::uint32_t>& UnreadRecords() const { return unreadRecords_; }
  /// The elements that the last save had to leave out of the file, counted by type, subtype and reason.
  const std::map<DgnUnwritten, std::uint32_t>& UnwrittenRecords() const { return unwrittenRecords_; }

  // Models.
  std::uint32_t CountModels() const;
  /// The next model header from `index` on (advancing it), or null.
  DgnModelHeader* NextModel(std::int32_t& index) const;
  DgnModelHeader* GetModelRecord(std::uint32_t model) const;
  const DgnModelInfo* GetModelInfo(std::uint32_t model) const;
  bool IsModel3d(std::uint32_t model) const;
  std::string GetModelName(std::uint32_t model) const;
  std::string GetModelDescription(std::uint32_t model) const;
  std::string GetMasterUnitLabel(std::uint32_t model) const;
  std::int32_t FindModelByName(std::string_view name) const;
  std::uint32_t GetModelBackgroundColor(std::uint32_t model) const;
  Point3d GetGlobalOrigin(std::uint32_t model) const;
  double GetUnitScale(std::uint32_t model) const;
  double GetUorPerMaster(std::uint32_t model) const;
  void ModelToMasterUnits3d(std::uint32_t model, Point3d& point) const;
  std::uint32_t GetCurrentModel() const { return currentModel_; }
  void SetCurrentModel(std::uint32_t model) { currentModel_ = model; }

  // Levels.
  std::uint32_t SetLevelEntry(std::uint32_t level, DgnLevelEntry* entry);
  DgnLevelEntry* GetLevelEntry(std::uint32_t level) const;
  std::uint32_t NewLevelNumber() const;
  DgnLevelEntry* NextLevelEntry(std::int32_t& index) const;
  std::uint16_t GetLevelFlagsOf(std::uint32_t level) const;

  // Look-ups. Every index forgets an element when it dies.
  DgnElement* FindElementById(std::uint64_t id) const;
  DgnElement* FindSharedCellDefinition(std::string_view name) const;
  DgnElement* FindTableHeader(std::uint32_t subtype) const;
  /// The first view specification in use of `model` for `view`, or null.
  DgnElement* FindViewSpec(std::uint32_t model, std::uint16_t view) const;
  /// The name of a font number from the drawing's font table entries (the first of that number in the drawing), or
  /// none.
  std::optional<std::string> FindFontName(std::uint32_t fontNumber) const;
  /// The drawing's own name for a font number, else the library font table's.
  std::optional<std::string> GetFontName(std::uint32_t number) const override;
  /// The fonts this drawing's texts are measured and drawn with; hand them to a sink before drawing.
  DgnFontCache& Fonts();
  void IndexElement(DgnElement& element);
  void IndexSharedCell(std::string_view name, DgnElement& definition);
  /// A font entry was read, joined the drawing or took another number: the font look-up is rebuilt at its next use.
  void FontEntriesChanged() { fontsStale_ = true; }
  void AppendComponent(DgnElement* component) override;
  void ForgetElement(const DgnElement& element);

  DgnElement* GetFileHeader() const { return fileHeader_; }
  std::uint32_t GetFileHeaderWord() const;
  void SetFileHeader(DgnElement* header) {
    if (fileHeader_ == nullptr) fileHeader_ = header;
  }
  std::uint32_t GetHeaderValue() const { return headerValue_; }
  void SetHeaderValue(std::uint32_t value) { headerValue_ = value; }
  std::uint32_t GetHeaderValue2() const { return headerValue2_; }
  bool HasWideText() const { return wideText_; }
  void SetWideText() { wideText_ = true; }

  // V7 design file values (used for documents without model headers).
  void SetV7Units(std::uint32_t subPerMaster, std::uint32_t uorPerSub) {
    unitValues_[1] = subPerMaster;
    unitValues_[2] = uorPerSub;
  }
  void SetV7UnitLabels(std::string master, std::string sub) {
    masterLabel_ = std::move(master);
    subLabel_ = std::move(sub);
  }
  void SetV7GlobalOrigin(const Point3d& origin) { globalOrigin_ = origin; }

  /// Decodes the thumbnail of the summary information into the preview picture; false (and no picture) when there
  /// is none or it cannot be decoded. Opening a V8 file does this.
  bool LoadPreview();
  /// The preview picture, or null.
  const DibBitmap* GetPreviewBitmap() const { return preview_ ? &*preview_ : nullptr; }
  /// Copies the preview picture unscaled into `target` with its top left corner at (x, y); nothing without one.
  void DrawPreview(DibBitmap& target, int x, int y) const;

  /// Rebuilds COMPLEX and CPLXHDR flags and every header's component count from the runs.
  void RecountComponents();

  /// Turns a finished top-level element and its components into records kept in the document, as the save writes
  /// them, and destroys the objects: the caller holds no pointer to any of them afterwards. Walks and look-ups that
  /// reach the records get them back as elements read from them (Unseal), and a save writes them as they are; a
  /// sealed element leaves the undo history. False, with nothing changed, for an element that is not a graphic
  /// element of a model's graphic list standing at the top of this document's run, one deleted or kept for a stream
  /// of the file it was read from, one whose run holds another kind or an iterator's place, or one the save could not
  /// write.
  bool Seal(DgnElement& element);
  /// Seals the top-level elements among `elements`, which may hold headers and their components (each given once);
  /// the rest stay as they are. Answers how many were sealed.
  std::size_t Seal(std::span<DgnElement* const> elements);
  /// Gives the sealed elements of `block` back as elements read from their records, in their place, and destroys
  /// the block; answers the first of them (the element after the block when it held none).
  DgnElement* Unseal(DgnRecordBlock& block);
  /// The range of the drawable elements of one model.
  DgnRangeRecord ComputeModelRange(std::uint32_t model);

  /// The drawing's own colour table (its level-1 group data), replacing the built-in one for its elements.
  void SetColourTable(std::span<const std::uint8_t> table) { colourTable_ = ReadColourTable(table); }
  /// A colour index through the drawing's own table, else the built-in one.
  std::uint32_t ColorIndexToRgb(std::int32_t index) const {
    return DgnColorIndexToRgb(index, colourTable_ ? &*colourTable_ : nullptr);
  }

  /// Users of the document: its companion, and each reference attachment of another document that shares it.
  std::uint32_t AddRef() { return ++users_; }
  /// Destroys the document at 0.
  std::uint32_t Release();
  /// Its companion is being destroyed: the document lets go of it and gives back that user, so that it outlives its
  /// companion exactly as long as an attachment still shares it.
  void CompanionReleased();

  // Used by the readers.
  std::uint32_t CurrentList() const { return currentList_; }
  void SetCurrentList(std::uint32_t list) { currentList_ = list; }
  /// Builds, places and reads the element of one V8 record; null for deleted records. A record that its kind cannot
  /// read stays as an unknown element, raw.
  DgnElement* ReadV8Record(std::span<const std::uint8_t> record, bool default3d, std::uint32_t stream);
  static void AttachEnd(DgnElement& header, DgnComplexEnd& end);
  /// While a V7 file loads: the whole file, so that complex headers can count the elements that follow them.
  std::span<const std::uint8_t> V7Data() const { return v7Data_; }

 private:
  struct CarriedTree;
  bool ReadV8(const StorageEntry& root);
  bool ReadV7(std::span<const std::uint8_t> file);
  bool ReadRecordData(std::span<const std::uint8_t> data, std::uint32_t count, bool default3d, std::uint32_t stream,
                      const std::string& where);
  bool ReadRecordStreams(const StorageEntry& storage, std::uint32_t list, std::uint32_t model, bool default3d);
  bool ReadModels(const StorageEntry& models);
  bool WriteV8(StorageEntry& root);
  bool WriteRecordStreams(StorageEntry& storage, std::span<DgnElement* const> elements);
  /// A block for sealed elements in the place of `element`.
  DgnRecordBlock* NewRecordBlock(DgnElement& element);
  /// True when `element` stands in this document's own run rather than inside a header's.
  bool IsTopLevel(const DgnElement& element) const;
  void AttachNewTableEntries();
  void CreateSeedBlocks(bool is3d);
  void LoadSeedRecords(std::span<const std::uint8_t> records, bool default3d);
  bool Fail(std::string message);
  void SetupV7Model();
  /// The one compression stream of this drawing's reads and saves, made on first use.
  DgnZlibStream& Zlib();
  /// The content of one compressed stream of the file being read, taken from its budget; none when the stream is
  /// damaged. Throws FormatError when the content passes what the file may unpack.
  std::optional<std::vector<std::uint8_t>> Inflate(std::span<const std::uint8_t> compressed, const std::string& what);

  std::string path_;
  bool readOnly_ = true;
  bool is3d_ = false;
  bool wideText_ = false;
  bool v8_ = true;
  std::uint64_t nextElementId_ = 100;
  std::uint32_t headerValue_ = 0;
  std::uint32_t headerValue2_ = 0;
  std::uint32_t currentList_ = 0;
  std::uint32_t currentModel_ = 0;
  std::uint32_t recordsRead_ = 0;
  std::optional<DgnColourTable> colourTable_;
  std::map<std::uint16_t, std::uint32_t> unreadRecords_;
  std::map<DgnUnwritten, std::uint32_t> unwrittenRecords_;
  std::uint32_t users_ = 1;
  std::string lastError_;
  std::shared_ptr<const void> life_ = std::make_shared<char>();

  std::vector<std::uint8_t> headerBlock_;  // "Dgn~H" decompressed, its 20-byte plain prefix first
  std::optional<std::vector<std::uint8_t>> settingsBlock_;
  std::optional<std::vector<std::uint8_t>> modelFileBlock_;
  std::optional<std::vector<std::uint8_t>> summaryBlock_;
  std::optional<std::vector<std::uint8_t>> documentSummaryBlock_;
  std::vector<std::uint8_t> modelIndexBlock_;
  std::vector<std::optional<std::vector<std::uint8_t>>> modelData_;
  std::vector<DgnModelHeader*> modelHeaders_;
  std::vector<std::string> modelStorageNames_;
  std::optional<StorageEntry> original_;  // the file as read, for the entries a save carries
  std::unique_ptr<DgnZlibStream> zlib_;
  AllocationBudget readBudget_{0};  ///< of the V8 file being read: all its streams together

  std::vector<DgnLevelEntry*> levels_;
  ElementIdIndex byId_;
  std::vector<DgnRecordBlock*> blocks_;  // of sealed elements, for the look-up by id
  ByteWriter sealed_;                    // the records of the element being sealed
  std::map<std::string, DgnElement*, NoCaseLess> cellsByName_;
  std::unordered_map<const DgnElement*, std::string> cellNameOf_;
  // The first font entry of each number in the drawing, built on demand: numbers change in place.
  struct FontEntryRef {
    const DgnElement* element;
    const FontEntryQuery* entry;
  };
  mutable std::unordered_map<std::uint32_t, FontEntryRef> fontsByNumber_;
  mutable bool fontsStale_ = false;
  std::unique_ptr<DgnFontCache> fonts_;
  std::optional<DibBitmap> preview_;  // made on first use: the default font costs a table walk

  std::array<std::uint32_t, 3> unitValues_{10000, 10000, 1};
  std::string masterLabel_;
  std::string subLabel_;
  Point3d globalOrigin_;
  DgnElement* fileHeader_ = nullptr;
  std::span<const std::uint8_t> v7Data_;
};

class DgnDocumentInterface : public ElementInterfaceBase {
 public:
  virtual bool Open(const std::filesystem::path& path) = 0;
  virtual bool Save(const std::filesystem::path& path) = 0;
  virtual bool CreateWorkFile(const char* path, bool is3d) = 0;
  virtual bool IsWritable() const = 0;
  virtual bool Is3d() const = 0;
  virtual std::uint64_t NextElementId() = 0;
  virtual bool IsV8() const = 0;
  virtual std::uint32_t CountModels() const = 0;
  virtual CompanionRoot* NextModel(std::int32_t& index) = 0;
  virtual CompanionRoot* GetModelRecord(std::uint32_t model) = 0;
  virtual CompanionRoot* FindElementById(const std::uint64_t& id) = 0;
  virtual DgnDocument& Document() = 0;
};

class DgnDocumentCompanion final : public ElementCompanion<DgnDocument, DgnDocumentInterface> {
 public:
  using ElementCompanion::ElementCompanion;
  /// Gives the document back as one of its users rather than destroying it.
  ~DgnDocumentCompanion() override;
  DgnDocumentCompanion(const DgnDocumentCompanion&) = delete;
  DgnDocumentCompanion& operator=(const DgnDocumentCompanion&) = delete;
  bool Open(const std::filesystem::path& path) override { return Element().Open(path); }
  bool Save(const std::filesystem::path& path) override { return Element().Save(path); }
  bool CreateWorkFile(const char* path, bool is3d) override { return Element().CreateWorkFile(path, is3d); }
  bool IsWritable() const override { return Element().IsWritable(); }
  bool Is3d() const override { return Element().Is3d(); }
  std::uint64_t NextElementId() override { return Element().NextElementId(); }
  bool IsV8() const override { return Element().IsV8(); }
  std::uint32_t CountModels() const override { return Element().CountModels(); }
  CompanionRoot* NextModel(std::int32_t& index) override;
  CompanionRoot* GetModelRecord(std::uint32_t model) override;
  CompanionRoot* FindElementById(const std::uint64_t& id) override;
  DgnDocument& Document() override { return Element(); }
};

/// A new empty document (read-only, 2D, no models), held through its companion.
DgnDocumentCompanion* DgnCreateDocument();

}  // namespace mbx::dgn
