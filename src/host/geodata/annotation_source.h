#pragma once

// Text sources: read-only classes of texts (a drawing's annotation, a coverage's annotation subclass) that the
// annotation import reads as pairs of attribute rows and text elements.

#include <cstdint>
#include <functional>
#include <memory>

#include "host/geodata/annotation_class.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/table.h"

namespace mbx::host::geodata {

/// One text of a source. The element's size is the text's height in the source's map units: a source has no
/// reference scale, so points mean nothing to it until the import chooses one.
struct SourceText {
  const Row* attributes = nullptr;  ///< shaped by AttributeFields(): object id, shape, then the attributes
  TextElement element;
  std::int32_t symbolId = -1;  ///< the source's own symbol number; -1 when it has none
};

/// Reads the texts of a source in ascending object id. The attribute fields hold the object id first and the shape
/// second, as every table does, so that the callers' positions mean the same for sources and tables.
class AnnotationTextSource {
 public:
  virtual ~AnnotationTextSource() = default;
  virtual const Fields& AttributeFields() const = 0;
  virtual const geometry::SpatialReference& SpatialReference() const = 0;
  virtual std::int64_t TextCount(const QueryFilter& filter) = 0;
  /// Calls `visit` for each text that passes the filter until it returns false. Throws GeodataError when reading
  /// fails: a failed read is never the end of the texts.
  virtual void ReadTexts(const QueryFilter& filter, const std::function<bool(const SourceText&)>& visit) = 0;
};

/// The feature type of a table: 11 for an annotation class, 12 for a text source, 1 for simple features and 0 for
/// a table without shapes.
std::int32_t FeatureTypeOf(Table& table);

/// The texts of a table of feature type 12: a table that is itself a source (a drawing's annotation), or a stored
/// annotation class marked as feature type 12 (a coverage's subclass, whose element sizes are heights in map units).
/// Null for any other table.
std::shared_ptr<AnnotationTextSource> OpenTextSource(std::shared_ptr<Table> table);

}  // namespace mbx::host::geodata
