#pragma once

// The writer of the drawing model as the objects of a DWG container. Its work is spread over files by job: carrying
// and lookups beside this header, tables and header variables, blocks with their entities, and the other objects.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/dwg/container/write.h"
#include "kit/dwg/fields/entity_fields.h"
#include "kit/dwg/fields/object_fields.h"
#include "kit/dwg/fields/object_kinds.h"
#include "kit/dwg/fields/solid_fields.h"
#include "kit/dwg/fields/table_fields.h"
#include "kit/dwg/fields/viewport_fields.h"
#include "kit/dwg/model/entity_export.h"
#include "kit/dwg/model/object_export.h"
#include "kit/dwg/objects/reader.h"
#include "kit/dwg/objects/types.h"
#include "kit/dwg/objects/writer.h"
#include "kit/model/database.h"

namespace mbx::kit::dwg {

// Writes the model's objects in named steps: classes, handles of what the model does not hold, tables, blocks with
// their entities, objects, and the header variables that point at all of them.
class ModelWriter final : public NameLookup {
 public:
  ModelWriter(const Database& db, Version version, const Container* source);

  /// Throws DwgWriteError where the drawing cannot be written whole, naming what stands in the way.
  ContainerContent Run();

  /// What the save left out, one sentence per kind, once Run() has returned.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  ContainerContent RunChecked();
  static Point3 D(const kit::Point3& p) { return {p.x, p.y, p.z}; }
  static Point2 D(const kit::Point2& p) { return {p.x, p.y}; }
  static std::uint16_t T(ObjectType t) { return static_cast<std::uint16_t>(t); }
  static Colour ToColour(const kit::Color& c);

  struct NoFields {
    template <class A>
    void Fields(A&) {}
  };

  struct BlockNameFields {
    std::string name;
    template <class A>
    void Fields(A& a) {
      a.T(name);
    }
  };

  /// A POLYLINE's own fields followed by what it owns.
  struct PolylineWithVertices {
    OwnedVertices& owned;
    Polyline2dFields* flat = nullptr;
    Polyline3dFields* spatial = nullptr;
    PolyfaceFields* faces = nullptr;
    PolygonMeshFields* mesh = nullptr;
    template <class A>
    void Fields(A& a) {
      if (flat) flat->Fields(a);
      if (spatial) spatial->Fields(a);
      if (faces) faces->Fields(a);
      if (mesh) mesh->Fields(a);
      owned.Fields(a);
    }
    template <class A>
    void Handles(A& a) {
      owned.Handles(a);
    }
  };

  struct Names {
    std::unordered_map<std::string, std::uint64_t> linetypes, layers, styles, blocks, appIds;
  };

  // A save in the version read starts from the file's own objects, classes and header variables, so that every object
  // the model does not understand keeps its bits; the writer then adds and replaces only what the model changed.
  void Carry();

  // An entity that reading put into the model and that the model no longer wrote was deleted: it stays deleted.
  void DropDeleted();

  bool FromSource(std::uint64_t handle) const { return carry_ && InSource(handle); }
  // Whether the file read, in whatever version, holds an object of the handle.
  bool InSource(std::uint64_t handle) const { return source_ != nullptr && source_->objects.contains(handle); }

  // Whether the model rewrites objects of this kind from what it holds: such an object of the file that the model
  // no longer holds was deleted, and one that it holds is written anew.
  bool Rewritten(const ObjectRecord& record) const;

  // Another version: decides which of the file's objects are translated into the version written and which are
  // left out because that version lacks their kind, and refuses the save when any other would be lost.
  void PlanTranslation();

  // Adds to `named` every object that `open` names but its owner, reactors and extension dictionary, whatever its
  // kind.
  static void NameWhatItNames(OpenObject& open, const ObjectHead& head, std::set<std::uint64_t>& named);

  // Paper-space viewports read from DXF: one that the version written cannot hold is left out before the blocks
  // are written, counted by its reason, and what the others are written without is counted too.
  void PlanTaggedViewports();
  // Writes such a viewport, which the model keeps as its tags, through its DWG field list; false for any other
  // entity. A viewport whose tags the list has no place for refuses the save, by name.
  bool WriteTaggedEntity(const kit::UnknownEntity& e, ObjectFrame& f);
  // How a viewport read from DXF in the form of version `from` goes into the version written.
  KindTranslation TaggedTranslation(std::uint64_t handle, Version from) const;

  // The file's objects that the plan translates, each read in its own version and written in this one.
  void TranslateObjects();
  // Whether an entity of the file is one that no block holds, such as an application's kept in a dictionary: it is
  // translated as the objects are, with its common part.
  bool HeldByNoBlock(const ObjectHead& head) const;
  // The entity's common part as the file holds it, in the version written, for one that no block holds.
  void KeepEntityPart(ObjectFrame& f, OpenObject& open) const;
  // The name of a layer of the file, by its handle; "0" for none.
  std::string LayerName(std::uint64_t layer) const;
  /// Why the object cannot be written in the version saved, from what its kind's translation says; empty when it can.
  /// `byWhatItNames` asks instead whether it can once the objects left out are known, in a save in any version.
  // Whether the object holds more than its kind's field list reads.
  bool RunsPast(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle);
  std::string NotHeldWhy(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle, bool byWhatItNames);

  // The number of an object's type in the version written.
  std::uint16_t TargetType(std::uint16_t type, std::string_view name);

  // Whether an object is written too: neither left out of the file's nor one the audit made that the file's replace.
  bool Written(std::uint64_t handle) const { return !leftOut_.contains(handle) && !replaced_.contains(handle); }

  // Entities that the model writes on a change of version though not on other saves.
  static bool TranslatedByModel(std::uint16_t type, std::string_view name);

  // A hatch of the file in the version written: it names only boundary objects that are written too, and a gradient
  // that the version cannot hold leaves the solid fill it is drawn over, counted in a warning.
  void TranslateHatch(HatchFields& hatch);
  // The warnings for what the entities written on a change of version could not keep.
  void WarnOfTranslatedEntities();
  // Objects counted by kind: how many, and what is said of the first.
  using ByKind = std::map<std::string, std::pair<std::size_t, std::string>>;
  static void Count(ByKind& counts, const std::string& kind, std::string said);
  // How an object of the file, `handle`, goes into the version written: which objects are written too, and which
  // visual styles show more than a wireframe. What it is written without is for the caller to count.
  KindTranslation TranslationOf(std::uint64_t handle) const;
  // What objects of the file are written without, by kind.
  void WarnOfWhatIsWrittenWithout(const ByKind& without);
  // Values brought into the ranges that a DWG holds them in, each counted in `broughtInRange_` by kind.
  void InRange(EllipseFields& f, std::uint64_t handle);
  void InRange(ImageFields& f, const kit::Image& image, std::string_view kind);
  void InRange(LayoutFields& f, const kit::Layout& layout);
  void WarnOfWhatIsBroughtInRange();
  /// Throws DwgWriteError naming the objects of a cycle of ownership: a dictionary among its own entries, or objects
  /// each owning the other.
  void RefuseOwnershipCycles() const;
  /// Throws DwgWriteError naming an object that a save in the version read would copy although it does not decode
  /// as its known kind, or although its own handle is not the one it is filed under.
  void RefuseUndecodedCarried() const;
  /// Why the object, which reading could not decode, cannot be written as it stands: it is filed under another handle
  /// than its own, or it is of a kind read here and does not decode as it; empty where it is of no kind known here.
  std::string UndecodedRefusal(std::uint64_t handle) const;
  /// Why the proxy `handle`, whose `body` is an object or entity of the class `type` (as R14 stores proxies), cannot
  /// be written so: the class is a kind with a field list and the data does not decode through it; empty where it can.
  std::string ProxyNotOfItsClass(std::string_view proxyName, std::uint64_t handle, std::uint16_t type,
                                 const std::vector<std::uint8_t>& body) const;
  /// The reason an object of a kind with a field list, which reading did not decode, does not decode through the
  /// list in the version read; empty where it does.
  std::string DecodeFailure(const ObjectKind& kind, const ObjectRecord& record, std::uint64_t handle) const;
  // The values of extended data left out, by application.
  void WarnOfDroppedExtendedData();
  // An entity of the file keeps its transparency, which the model does not hold, where the version written holds one.
  void KeepTransparency(ObjectFrame& frame) const;
  // An entity of the file whose colour names a colour object names it still where the version written holds colour
  // objects; before 2004 it keeps the index stored beside the handle, counted in a warning.
  void KeepColourBook(ObjectFrame& frame) const;
  // The same on a save in the file's own version, whose objects are carried as they are.
  void KeepCarriedColourBook(ObjectFrame& frame) const;
  // An entity of a DXF keeps its transparency, which the model holds among the tags of its common part that no field
  // took, where the version written holds one.
  void KeepTaggedTransparency(ObjectFrame& frame, const kit::Entity& e) const;
  // An entity keeps the material it names, as the file's head or the DXF's common part gives it, where the version
  // written holds the material and a link to it; otherwise it is counted.
  void KeepMaterial(ObjectFrame& frame, const kit::Entity& e) const;

  // Writes a dictionary of the model, with what it holds, beside the file's.
  void Graft(std::uint64_t handle);

  // Reactors and an extension dictionary that name an object left out are dropped.
  void KeepWrittenLinks(ObjectFrame& frame) const;

  // An object of the file that the model writes keeps the owner, reactors and extension dictionary that the file
  // gives it, which name the file's dictionaries rather than the audit's.
  void TakeSourceLinks(ObjectFrame& frame) const;

  // The layout that the file's record of a block names, when it is written.
  std::uint64_t SourceLayout(std::uint64_t block) const;
  // The file's sun of the viewport record `record`, when it is written: owned by the record, as 2007 has it, or by
  // its table, through the extension record in which older files keep the values that came with 2007; 0 for none.
  std::uint64_t SourceSun(std::uint64_t record, std::uint64_t table) const;

  // An entry of a dictionary that the file's named-object dictionary lists, or 0.
  std::uint64_t FileEntry(std::string_view dictionary, std::string_view name) const;

  void PlanClasses();

  void AddClass(const std::string& dxf, const std::string& cpp, const std::string& app, bool entity, int flags);

  std::uint64_t Fresh() { return next_++; }

  void PlanHandles();

  static std::string Key(std::string_view name);

  static std::uint64_t Find(const std::unordered_map<std::string, std::uint64_t>& names, std::string_view name);

  std::uint64_t Block(std::string_view name) const override { return Find(names_.blocks, name); }

  std::uint64_t DimStyle(std::string_view name) const override;

  std::uint64_t TextStyle(std::string_view name) const override { return Find(names_.styles, name); }

  std::uint64_t ShapeFile() const override;

  std::uint64_t MLineStyle(std::string_view name) const override;

  void Put(std::uint64_t handle, std::vector<std::uint8_t> body);

  template <class F>
  void PutObject(const ObjectFrame& given, F& fields) {
    ObjectFrame frame = given;
    if (translating_ || !leftOut_.empty()) KeepWrittenLinks(frame);
    RefuseTakenHandle(frame);
    visited_.insert(frame.handle);
    if constexpr (requires(const F& file) { fields.KeepUnmodelled(file); }) KeepFromSource(frame, fields);
    if (FromSource(frame.handle) && !Regenerated(frame.type) && Unchanged(frame, fields)) return;  // its bits stay
    Put(frame.handle, BuildObject(v_, codePage_, frame, fields));
  }

  // An object of the model written over a carried object of another kind would lose that object: two objects were
  // given one handle. An entity may be rewritten as another kind of entity, and an object of a class may be read as
  // a fixed kind, so only an entity over an object (or the reverse) and two fixed kinds of object are compared.
  void RefuseTakenHandle(const ObjectFrame& frame) const;

  // An entity of the file keeps the fields that the model does not hold, so that an edit of the others loses none;
  // the file's own version reads them, so that a save in another version keeps them too.
  template <class F>
  void KeepFromSource(const ObjectFrame& frame, F& fields) const {
    if (!InSource(frame.handle)) return;
    try {
      OpenObject open(*source_, source_->objects.at(frame.handle));
      if (open.Head().type != frame.type) return;
      F file{};
      if constexpr (requires { file.type = fields.type; }) file.type = fields.type;
      open.Read(file);
      fields.KeepUnmodelled(file);
    } catch (const std::exception&) {
      // unreadable as the model reads it: the model's fields stand alone
    }
  }

  // Whether the model still holds what the file has: the file's entity, read through the same field list and
  // written again, gives the body the model gives. Its own bits then stay, with what the model does not hold; an
  // object edited in the model is written anew, lest the edit be lost.
  template <class F>
  bool Unchanged(const ObjectFrame& frame, const F& fields) const {
    if constexpr (!std::is_default_constructible_v<F>) {
      return true;  // a list bound to the model's own containers cannot take the file's object
    } else {
      // Records and dictionaries hold fields the model does not, and keep their bits.
      return !frame.isEntity || SameAsSource(frame, fields);
    }
  }

  template <class F>
  bool SameAsSource(const ObjectFrame& frame, const F& fields) const {
    try {
      OpenObject open(*source_, source_->objects.at(frame.handle));
      const ObjectHead& h = open.Head();
      if (h.type != frame.type) return false;
      F before{};
      if constexpr (requires { before.type = fields.type; }) before.type = fields.type;  // the kind fixes the list
      open.Read(before);
      ObjectFrame was = frame;
      was.owner = h.owner, was.entityMode = h.entityMode, was.colour = h.colour;
      was.colour.transparency = frame.colour.transparency;  // the model holds none: the file's bits keep it
      was.linetypeScale = h.linetypeScale, was.linetypeFlags = h.linetypeFlags, was.linetype = h.linetype;
      was.layer = h.layer, was.invisibility = h.invisibility, was.lineWeight = h.lineWeight;
      was.reactors = h.reactors, was.extensionDictionary = h.extensionDictionary;
      if (!AtLeast(v_, Version::R2000)) was.linetypeFlags = h.linetypeByLayer ? 0 : 3;  // R14 keeps only a flag
      was.extendedData.clear();
      for (const ExtendedData& x : h.extendedData) was.extendedData.emplace_back(x.application, x.bytes);
      F now = fields;
      return BuildObject(v_, codePage_, frame, now) == BuildObject(v_, codePage_, was, before);
    } catch (const std::exception&) {
      return false;  // unreadable as the model reads it: the model's version is the one to keep
    }
  }

  // What a carried save writes anew even when the file had it: the lists of blocks and records, which gain entries.
  static bool Regenerated(std::uint16_t type);

  static ObjectFrame ObjectOf(std::uint16_t type, const kit::ObjectBase& o);

  // The objects told of changes to this one, and its extension dictionary.
  static void Links(ObjectFrame& f, const kit::ObjectBase& o);

  template <class Table>
  void Control(ObjectType type, const Table& table, std::vector<std::uint64_t> extra = {}) {
    ControlFields f;
    for (const auto& r : table) {
      if (std::find(extra.begin(), extra.end(), r->handle.value) == extra.end()) f.entries.push_back(r->handle.value);
    }
    f.extraCount = static_cast<int>(extra.size());
    f.countsOwned = type == ObjectType::DimStyleControl;
    for (std::size_t i = 0; i < extra.size() && i < 2; ++i) f.extra[i] = extra[i];
    ObjectFrame frame = ObjectOf(T(type), table.table);
    frame.owner = 0;
    PutObject(frame, f);
  }

  static void Record(RecordFields& f, const kit::TableRecord& r);

  // A table: its control object, then each record with the common record fields and the own ones `fill` gives.
  template <class Fields, class Table, class Fill>
  void Records(ObjectType control, ObjectType record, const Table& table, Fill&& fill,
               std::vector<std::uint64_t> extra = {}) {
    Control(control, table, std::move(extra));
    for (const auto& r : table) {
      Fields f;
      Record(f, *r);
      fill(f, *r);
      ObjectFrame frame = ObjectOf(T(record), *r);
      frame.extendedData = ExtendedDataOf(*r);
      frame.owner = table.table.handle.value;
      PutObject(frame, f);
    }
  }

  void WriteTables();

  // A DXF's named view from the tags of its record, in the version written, with the record's own fields `own`; what
  // the version has no place for is counted.
  ViewFields TaggedView(const kit::OtherRecord& r, const RecordFields& own) const;
  // The file's view of the record's handle as `f`, but for the record's own fields; unchanged when the file has
  // none. The first active view also takes the sun the file keeps under the table.
  void FileView(VportFields& f, std::uint64_t handle, bool firstActive) const;
  // The name of the file's visual style where it shows more than a wireframe; empty for the wireframe, or none.
  std::string ShadedStyle(std::uint64_t handle) const;
  // A dimension style: the variables of the file's own style when it was read, in the version written.
  DimStyleFields DimStyleOf(const kit::OtherRecord& style) const;
  std::string BlockName(std::uint64_t handle) const;  // empty for none
  void CarryHeaderAcrossVersions(HeaderVariables& h);
  void TakeHeaderFromTags(HeaderVariables& h);
  // An entry of a dictionary that the named-object dictionary lists, or 0.
  std::uint64_t Entry(std::string_view dictionary, std::string_view name) const;

  void WriteBlocks();

  void WriteBlock(const kit::BlockRecord& b, const std::vector<std::uint64_t>& inserts);

  void Relink(std::uint64_t handle, std::uint64_t previous, std::uint64_t next);

  std::uint64_t LayerOf(const std::string& name) const;
  // The linetype of an entity of this name among those written: by layer when none of the name is written.
  void NameLinetype(ObjectFrame& f, const std::string& linetype) const;

  ObjectFrame EntityFrame(const kit::Entity& e, std::uint8_t mode, std::uint64_t owner) const;

  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> ExtendedDataOf(const kit::ObjectBase& o) const;

  void WriteEntity(const kit::Entity& e, ObjectFrame f);

  // An image, and the reactor by which its definition knows it when the model holds none.
  void WriteImage(const kit::Image& x, ObjectFrame f);

  // On a change of version, an entity of a kind the model does not hold but that has a field list: its own fields
  // are read from the file and written under the frame the model gives it. False when its kind has no list.
  bool TranslateEntity(const kit::UnknownEntity& e, ObjectFrame f);

  // An entity of a DXF drawing of a kind that the model keeps as its tags and a field list writes (tolerances,
  // wipeouts, multileaders, arc dimensions, lights and helixes); false when it is of none of these kinds.
  bool WriteTaggedAnnotation(const kit::UnknownEntity& e, ObjectFrame f);
  std::vector<std::uint8_t> TaggedAnnotationBody(const kit::UnknownEntity& e, ObjectFrame f);
  // Which of them the version written cannot hold: left out of their blocks, and counted in a warning by kind. It
  // runs before the objects are planned, so that no group built from tags names an entity left out.
  void PlanTaggedAnnotation();

  // The number of a class that the drawing may not have declared yet.
  std::uint16_t ClassType(const std::string& dxf);

  void WriteInsert(const kit::Insert& x, ObjectFrame f);

  void WriteSeqEnd(std::uint64_t handle, const ObjectFrame& parent);

  void WritePolyline(const kit::Polyline& x, ObjectFrame f);

  // Which of the model's objects are not written, and the objects kept as tags built, before anything that may name
  // them is written.
  void PlanObjects();
  void WriteObjects();
  // Objects read from DXF that the model keeps as tags: built where their kind has a field list, or left out by kind
  // where nothing names them; `omitted` gains what is left out.
  void PlanTaggedObjects(std::set<std::uint64_t>& omitted);
  // One of them in the version written; none, with `why` said, where it cannot be.
  std::optional<std::vector<std::uint8_t>> BuildTagged(const kit::DbObject& o,
                                                       const std::set<std::uint64_t>& entityHandles, std::string& why);

  // Solids, regions and bodies read from DXF: built from their tags before anything that may name them is written;
  // one whose modeler data the version written cannot hold is left out with what it owns, counted by kind.
  void PlanTaggedShapes(std::set<std::uint64_t>& omitted);
  // One of them, as planned; false when the entity is none of them.
  bool WriteTaggedShape(const kit::UnknownEntity& e, ObjectFrame f);
  // A table entity read from DXF, its cells in the form of the version written; false when the entity is none.
  bool WriteTaggedTable(const kit::UnknownEntity& e, ObjectFrame f);
  // A proxy object read from DXF in the version written, naming its class among those written (before 2000, stored
  // as an object of that class); throws std::runtime_error with the reason where it cannot be.
  std::vector<std::uint8_t> BuildTaggedProxy(const kit::DbObject& proxy);
  // A solid's history, its graph or a step of it read from DXF, in the version written; none for an object of
  // another kind. Throws std::runtime_error with the reason where it cannot be.
  std::optional<std::vector<std::uint8_t>> BuildTaggedHistory(const kit::DbObject& o);
  // The number in the drawing written of the class that a proxy of the DXF names by its place in the DXF's classes
  // (500 for the first), declared as it is written; throws std::runtime_error where the drawing declares none there.
  std::uint16_t DeclaredClass(const std::string& dxfName, std::uint64_t handle, std::int64_t id);

  void Unwritable(const std::string& name) { ++unwritable_[name]; }

  void Unwritable(const std::string& name, std::uint64_t handle);

  void WriteHeader();

  void ThrowIfUnwritable() const;

  const Database& db_;
  Version v_;
  int codePage_;
  ContainerContent content_;
  std::map<std::string, std::uint16_t> classNumbers_;
  std::set<std::uint64_t> visited_;        // handles the model wrote or kept this time
  std::set<std::uint64_t> objectHandles_;  // the model's non-graphical objects
  mutable std::optional<std::unordered_map<std::string, std::uint64_t>> sourceDimStyles_;  // by name, when carried
  std::map<std::uint64_t, std::vector<std::uint64_t>> imageReactors_;                      // by image definition
  Names names_;
  std::uint64_t next_ = 1;
  std::uint64_t vpEntHdrControl_ = 0;
  std::uint64_t modelSpace_ = 0, paperSpace_ = 0;
  std::map<std::string, std::size_t> unwritable_;
  const Container* source_ = nullptr;
  bool carry_ = false;
  // A save of a file read in another version: the file's own non-graphical objects are translated (the model's
  // dictionaries, layouts, placeholders, materials and multiline styles, which the audit made anew, are not
  // written beside them), and the objects of kinds that the version written lacks are left out.
  bool translating_ = false;
  std::set<std::uint64_t> translated_, leftOut_;
  std::vector<std::uint64_t> fileViews_;  // the named views of the file that the plan translated, in handle order
  std::multimap<std::uint64_t, std::pair<std::string, std::uint64_t>> ownedBy_;  // the file's, kind and handle by owner
  std::set<std::uint64_t> replaced_;  // the model's objects that the file's stand for
  std::uint64_t fileRoot_ = 0;        // the file's named-object dictionary
  // The model's dictionaries that the version written needs and the file lacks, by their name in the root: they
  // and what they hold are written, and the file's root lists them.
  std::vector<std::pair<std::string, std::uint64_t>> grafted_;
  std::vector<std::string> warnings_;
  std::size_t gradientsFilled_ = 0;                // hatches whose gradient the version written cannot hold
  mutable std::size_t transparenciesDropped_ = 0;  // entities whose transparency the version written cannot hold
  ByKind broughtInRange_;                          // objects written with a value brought into its range, by kind
  mutable ByKind writtenWithout_;                  // what entities and views of the file are written without, by kind
  mutable ByKind extendedDataDropped_;  // values of extended data that a DWG has no place for, by application
  // The transparency of each entity of the file that has its own, as the plan of a change of version read it.
  std::map<std::uint64_t, std::uint32_t> transparencies_;
  std::map<std::uint64_t, std::uint64_t> colourBooks_;  // the colour object each entity of the file names, if any
  mutable std::size_t booksDropped_ = 0;                // entities written without the colour object they name
  mutable std::size_t trueColoursDropped_ = 0;  // entities whose true colour the version written holds as an index
  mutable std::size_t bookNamesDropped_ = 0;    // entities of a DXF whose book colour's name links to no colour object
  mutable std::size_t materialsDropped_ = 0;    // entities whose own material the version written cannot name
  std::map<std::uint64_t, std::vector<std::uint8_t>> taggedBodies_;  // objects read from DXF, built, by handle
  ByKind taggedWithout_;                                             // what they are written without, by kind
  ByKind entitiesWithout_;                  // what the model's entities are written without, by kind
  std::set<std::uint64_t> omittedObjects_;  // the model's objects that the version written has no place for
  std::map<std::uint64_t, Solid3dFields> taggedShapes_;  // solids, regions and bodies read from DXF, by handle
  std::set<std::uint64_t> taggedHandles_;  // what a viewport read from DXF may name: records, entities, objects
};

}  // namespace mbx::kit::dwg
