#pragma once
// DGN drawings behind the drawing interface: V7 and V8 design files are read whole through the DGN library, and
// their levels and top-level graphic elements are walked as layers and entities.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cad/drawing_base.h"

namespace mbx::dgn {
class DgnDocument;
class DgnDocumentCompanion;
class DgnElement;
class DgnElementIterator;
}  // namespace mbx::dgn

namespace mbx::cad {

/// A level of a DGN drawing.
class CadDgnLevelRecord final : public CadLayerRecord {
 public:
  CadDgnLevelRecord() = default;
  /// Takes the level's texts whole, as the drawing stores them.
  void Assign(std::string name, std::string description, std::string linetype) {
    AssignDirect(std::move(name), std::move(description), std::move(linetype));
  }
};

// Final: its constructors open the drawing and its destructor closes it through its own members.
class CadDgnDrawing final : public CadDrawingBase {
 public:
  /// A closed drawing, to be opened.
  CadDgnDrawing();
  /// A drawing of the file at the path, read when the file exists.
  explicit CadDgnDrawing(const std::filesystem::path& path);
  /// A drawing to be made at the path; DGN drawings are made from a seed file, so it stays closed.
  CadDgnDrawing(const std::filesystem::path& path, std::string_view format, std::string_view version);
  ~CadDgnDrawing() override;

  /// The seed of `CreateNew`: a V8 drawing whose models, units and tables a new drawing takes; empty for the
  /// built-in seed, 2D or 3D.
  void SetSeedFile(const std::filesystem::path& seed) { seed_ = seed; }
  void SetSeed3d(bool is3d) { seed3d_ = is3d; }
  /// The number of the font of that name (compared ignoring case) that the drawing knows; 0 when it knows none.
  std::uint32_t FindFontNumber(std::string_view name) const;
  /// The open document; null while closed.
  dgn::DgnDocument* Document() const;

  std::unique_ptr<CadDrawing> Clone() const override;
  bool IsOpen() const override { return open_; }
  bool Open(const std::filesystem::path& path, bool readOnly) override;
  void Close() override;
  bool SaveDrawingAs(const std::filesystem::path& path) override;
  std::string GetVersion() const override { return version_; }
  void SetVersion(std::string_view version) override { version_ = version; }
  bool OpenAndSaveAs(const std::filesystem::path& target, const std::filesystem::path& source) override;
  bool CreateNew(const std::filesystem::path&) override;
  bool Create() override { return false; }
  bool CreateEntityByKind(std::int32_t typeCode, std::unique_ptr<CadEntity>& out) override;
  bool CreateLayer(std::unique_ptr<CadLayerRecord>& out) override;
  bool GetFirstEntity(std::unique_ptr<CadEntity>& out) override;
  bool GetNextEntity(std::unique_ptr<CadEntity>& out) override;
  bool GetFirstLayer(std::unique_ptr<CadLayerRecord>& out) override;
  bool GetNextLayer(std::unique_ptr<CadLayerRecord>& out) override;
  /// Adds a level of the record's name, unless the drawing has one; false when all level numbers are taken.
  bool AddLayer(CadLayerRecord& record) override;

 private:
  struct LibraryOpening;
  bool ComputeExtent(DrawingExtent& extent) override;
  void CollectTagLinks();
  std::unique_ptr<CadEntity> MakeEntity(dgn::DgnElement* element, bool attribute, bool hasAttributes);

  std::string version_;
  std::unique_ptr<LibraryOpening> library_;
  std::unique_ptr<dgn::DgnDocumentCompanion> document_;
  std::unique_ptr<dgn::DgnElementIterator> entities_;
  std::int32_t levelIndex_ = 0;
  /// The levels AddLayer made: the first record of a name sets them up, later ones leave them as they are.
  std::unordered_set<std::uint32_t> madeLevels_;
  std::filesystem::path seed_;
  bool seed3d_ = false;
  mutable std::optional<std::vector<std::pair<std::uint32_t, std::string>>> fonts_;  // read on first use
  // Tags attached to a top-level element, by its id, in file order; they are walked right after it.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> tagsOf_;
  std::unordered_set<std::uint64_t> attachedTags_;
  std::vector<std::uint64_t> pendingTags_;
  std::size_t pendingTag_ = 0;
};

}  // namespace mbx::cad
