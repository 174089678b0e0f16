#pragma once
// The state shared by the parts of the DXF writer.
#include <string_view>
#include <vector>

#include "kit/dxf/dxf_writer.h"
#include "kit/dxf/tag_writer.h"

namespace mbx::kit::dxf {

/// The unknown tags of an object in their subclass runs, each written once where its subclass is written or, if the
/// writer never writes that subclass, at the end with its marker.
class UnknownRuns {
 public:
  explicit UnknownRuns(const ObjectBase& object) : UnknownRuns(object.extras.get()) {}
  explicit UnknownRuns(const ObjectExtras* extras);
  void Emit(TagWriter& w, std::string_view subclass);
  void EmitRest(TagWriter& w);

 private:
  struct Run {
    std::string_view subclass;
    std::size_t begin, end;
    bool done = false;
  };
  const TagList* tags_ = nullptr;
  std::vector<Run> runs_;
};

class Writer {
 public:
  Writer(const Database& database, const WriteOptions& writeOptions, TagWriter& tagWriter)
      : db(database), options(writeOptions), w(tagWriter) {}
  void Run();

  const Database& db;
  const WriteOptions& options;
  TagWriter& w;

  bool AtLeast(Version v) const { return options.version >= v; }
  /// Handle, application groups and owner, then the runs read before any subclass.
  void Head(std::string_view type, const ObjectBase& object, UnknownRuns& runs, int handleCode = 5);
  void XData(const ObjectBase& object) { XData(object.extras.get()); }
  void XData(const ObjectExtras* extras);
  void WriteXDataItem(const XDataItem& item);

  void Header();
  void Classes();
  void Tables();
  void Blocks();
  /// The common part of a BLOCK or ENDBLK marker, up to its own subclass.
  void BlockMarker(std::string_view type, const ObjectBase& marker, const BlockRecord& block, UnknownRuns& runs);
  void Entities();
  void Objects();
  void OtherSections();

  void Entity(const kit::Entity& e);
  /// The block's dependents while its entities are written.
  const std::vector<BlockRecord::Dependent>* dependents = nullptr;
  void SeqEnd(Handle handle, const kit::Entity& owner);
  void WriteVertex(const Polyline& p, const Vertex& v);
};

}  // namespace mbx::kit::dxf
