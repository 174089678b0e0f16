#pragma once
// The drawing database: header, classes, symbol tables, blocks with their entities, and objects, all found by handle.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/code_page.h"
#include "kit/model/area_entities.h"
#include "kit/model/block_entities.h"
#include "kit/model/curve_entities.h"
#include "kit/model/objects.h"
#include "kit/model/other_entities.h"
#include "kit/model/tables.h"
#include "kit/model/text_entities.h"
#include "kit/model/version.h"

namespace mbx::kit {

/// One header variable ("$INSBASE") and its values in order.
struct HeaderVariable {
  std::string name;
  TagList values;
};

/// A CLASSES entry.
struct ClassEntry {
  std::string dxfName, cppName, application;
  std::int32_t flags = 0, instanceCount = 0;
  bool wasProxy = false, isEntity = false;
};

/// A whole section the model does not know (THUMBNAILIMAGE, ACDSDATA...), kept as tags.
struct OtherSection {
  std::string name;
  TagList tags;
};

/// What a codec keeps of a file it read beyond what the model holds, so that a later save in the same format can
/// carry it (a DWG file's objects as their bits). Only the codec that made it looks inside; everyone else moves it
/// along with the database untouched.
class CodecState {
 public:
  virtual ~CodecState() = default;
};

/// What the database's handle index points at.
struct ObjectRef {
  enum class Type : std::uint8_t { Entity, Object, Record, Table, Other } type = Type::Other;
  ObjectBase* object = nullptr;
};

/// The contents of one drawing. Every object reachable from here has a handle unique within it and an owner; the
/// codecs fill it, the audit repairs what files leave out, and the writers rely on the audit having run.
class Database {
 public:
  /// A new drawing as a CAD program makes it: layer "0", linetypes ByBlock, ByLayer and Continuous, text style
  /// "Standard", dimension style "Standard", application "ACAD", the "*Active" viewport, model and paper space with
  /// their layouts, the named-object dictionary with groups, layouts, multiline styles and plot styles.
  static std::unique_ptr<Database> NewDrawing(Version version = Version::AC1015);

  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  Version version = Version::AC1015;
  Version fileVersion = Version::Unknown;  ///< as read
  int fileType = 1;                        ///< 0 DWG, 1 DXF, 2 binary DXF, as read
  CodePage codePage = CodePage::Windows1252();
  std::string fileName;

  std::vector<HeaderVariable> header;
  std::vector<ClassEntry> classes;
  SymbolTable<ViewportRecord> viewports;
  SymbolTable<Linetype> linetypes;
  SymbolTable<Layer> layers;
  SymbolTable<TextStyle> textStyles;
  SymbolTable<OtherRecord> views;
  SymbolTable<OtherRecord> ucss;
  SymbolTable<AppId> appIds;
  SymbolTable<OtherRecord> dimStyles;
  SymbolTable<BlockRecord> blocks;
  std::vector<std::unique_ptr<DbObject>> objects;  ///< the named-object dictionary first
  std::vector<OtherSection> otherSections;
  /// The reading codec's own state, or null; see CodecState.
  std::unique_ptr<CodecState> codecState;
  /// What the last read or save did not carry whole, one sentence each, for the caller to show: objects kept only as
  /// their bits because they could not be decoded, kinds left out of a version that cannot hold them.
  std::vector<std::string> warnings;

  // Header variables.
  const HeaderVariable* FindHeader(std::string_view name) const;
  void SetHeader(std::string_view name, TagList values);
  Point3 HeaderPoint(std::string_view name, Point3 fallback = {}) const;
  void SetHeaderPoint(std::string_view name, const Point3& p, bool is2d = false);

  // Blocks and entities.
  BlockRecord* ModelSpace();
  const BlockRecord* ModelSpace() const;
  BlockRecord* PaperSpace();
  /// Appends an entity to a block, giving it a handle (unless it has an unused one) and the block as owner.
  Entity& Append(BlockRecord& block, std::unique_ptr<Entity> entity);
  /// Adds a block record (and its BLOCK and ENDBLK) of a name not yet used; null if it is.
  BlockRecord* AddBlock(std::string name);
  DbObject& AddObject(std::unique_ptr<DbObject> object, Handle owner);
  Dictionary* NamedObjects();
  /// Registers an application unless present; returns its record.
  AppId& RegisterApplication(std::string_view name);
  Layer& AddLayer(std::string_view name);

  // Handles.
  Handle NewHandle();
  /// Makes `h` used, so NewHandle never gives it; false when it is null or already used.
  bool Claim(Handle h, ObjectRef ref);
  /// The object of a handle; throws KitError NullObjectId for the null handle, WasErased for an erased object and
  /// InvalidInput for a handle nobody holds.
  ObjectRef Open(Handle h) const;
  ObjectRef Find(Handle h) const;  ///< empty when absent
  Handle HandleSeed() const { return Handle(nextHandle_); }
  /// Keeps every handle below `seed` from being given, also after ReindexHandles: a file read may hold objects the
  /// model does not (carried as their bits), and a new object given one of their handles would replace one of them.
  void ReserveHandlesBelow(Handle seed);
  /// An object whose handle was already taken by one before it, and the handle it was given.
  struct Renumbered {
    ObjectRef ref;
    Handle was, now;
  };
  /// Rebuilds the handle index after a bulk change, giving a fresh handle to every object that has none or a taken
  /// one, and an owner to every object that lacks one. Returns those that had a taken one.
  std::vector<Renumbered> ReindexHandles();

 private:
  std::uint64_t nextHandle_ = 1;
  std::uint64_t reservedBelow_ = 1;  ///< the first handle that nothing outside the model may hold
  std::unordered_map<Handle, ObjectRef, HandleHash> index_;
};

}  // namespace mbx::kit
