#pragma once
// The state shared by the parts of the DXF reader.
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/dxf/dxf_text.h"
#include "kit/dxf/field_binder.h"
#include "kit/dxf/tag_stream.h"
#include "kit/model/database.h"

namespace mbx::kit::dxf {

/// What is being parsed of one object: the subclass the last marker named and whether extended data has begun.
struct ObjectParse {
  std::string subclass;
  bool sawSubclass = false;
  std::string lastUnknownSubclass;
  bool keepMarkers = false;  // objects without fields of their own keep every marker, even of an empty subclass
};

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, Database& database);
  void Run();

  // Shared by the section readers.
  TagStream stream;
  TextCodec codec;
  Database& db;
  RawTag tag;

  bool NextTag() { return stream.Next(tag); }
  void RequireTag(const char* what);
  std::string Text() const { return codec.Decode(tag.text); }
  bool IsZero(std::string_view name) const { return tag.code == 0 && Trimmed() == name; }
  std::string_view Trimmed() const;

  /// Handles the tags every object may have: handle, owner, application groups, subclass markers, extended data.
  /// `entity` is set for entities, whose common properties are read too. True when the tag was taken.
  bool TakeCommon(ObjectBase& object, Entity* entity, ObjectParse& parse);
  void StoreUnknown(ObjectBase& object, ObjectParse& parse) const;
  Tag ToTag() const;
  /// Reads extended data from the current 1001 tag to the next 0, which is pushed back.
  void ReadXData(ObjectBase& object);
  /// Reads the tags of one object up to the next 0, which is pushed back: the common ones through `TakeCommon`,
  /// the others through `take(parse)`, and those that `take` refuses are kept as unknown tags.
  template <class Take>
  void ReadTags(ObjectBase& object, Entity* entity, Take&& take, bool keepMarkers = false) {
    ObjectParse parse;
    parse.keepMarkers = keepMarkers;
    while (NextTag()) {
      if (tag.code == 0) {
        stream.PushBack();
        return;
      }
      if (TakeCommon(object, entity, parse)) continue;
      if (!take(parse)) StoreUnknown(object, parse);
    }
  }
  /// Skips the tags up to the next 0, which is pushed back.
  void SkipToNextObject();

  // Sections.
  void ReadHeader();
  void ReadClasses();
  void ReadTables();
  void ReadBlocks();
  void ReadEntities();
  void ReadObjects();
  void ReadOtherSection(std::string name);

  /// Reads entities from the current 0 tag until one of `stops` (ENDSEC, ENDBLK); appends each to its block.
  void ReadEntityList(BlockRecord* block, std::string_view stop);
  std::unique_ptr<Entity> ReadEntity(std::string_view type);
  BlockRecord& EnsureBlock(std::string_view name);
  /// Moves the linked columns and frames of multiline texts out of their block's entities.
  void SeparateDependents();

  std::unordered_map<std::uint64_t, BlockRecord*> blocksByHandle;
  int unnamedBlocks = 0;
};

}  // namespace mbx::kit::dxf
