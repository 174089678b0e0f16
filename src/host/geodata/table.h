#pragma once

// A table or feature class of a workspace.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/envelope.h"
#include "host/geodata/cursor.h"
#include "host/geodata/field.h"
#include "host/geodata/query_filter.h"
#include "host/geodata/schema.h"

namespace mbx::host::geodata {

class Workspace;

/// A table of rows. Its fields list the object id first and, for a feature class, the shape second, whatever order the
/// store keeps them in. Names are compared without regard to case and every identifier reaches SQL quoted.
class Table {
 public:
  virtual ~Table() = default;

  virtual const std::string& Name() const = 0;
  /// The feature dataset the class belongs to; "" for none.
  virtual std::string FeatureDataset() const = 0;
  virtual Workspace& GetWorkspace() const = 0;

  virtual const Fields& GetFields() const = 0;
  int FindField(std::string_view name) const { return GetFields().FindField(name); }
  const std::string& ObjectIdFieldName() const { return GetFields().At(0).name; }
  bool IsFeatureClass() const { return GetGeometryDef() != nullptr; }
  /// 1 for a feature class, -1 for a table.
  int ShapeFieldIndex() const { return IsFeatureClass() ? 1 : -1; }
  /// The shape field's definition; null for a table.
  virtual const GeometryDef* GetGeometryDef() const = 0;

  virtual SearchCursor Search(const QueryFilter& filter = {}) = 0;
  virtual InsertCursor Insert() = 0;
  virtual UpdateCursor Update(const QueryFilter& filter = {}) = 0;
  /// The number of rows that pass `filter`; throws like a search.
  virtual std::int64_t RowCount(const QueryFilter& filter = {}) = 0;
  /// The envelope of all shapes; empty for a table or an empty class.
  virtual WKSEnvelope Extent() = 0;

  virtual void AddField(const Field& field) = 0;
  virtual void SetFieldAlias(std::string_view fieldName, std::string_view alias) = 0;
  virtual std::vector<IndexDef> Indexes() = 0;
  virtual void AddIndex(const IndexDef& index) = 0;
  /// Builds (or rebuilds) the spatial index of a feature class in one pass.
  virtual void CreateSpatialIndex() = 0;
  virtual bool HasSpatialIndex() = 0;
  virtual Subtypes GetSubtypes() = 0;
  virtual void SetSubtypes(const Subtypes& subtypes) = 0;
};

}  // namespace mbx::host::geodata
