#pragma once

// Translation between our schema and value types and GDAL's.

#include <memory>

#include "host/core/variant.h"
#include "host/geodata/field.h"
#include "host/geodata/schema.h"
#include "host/geodata/workspace.h"

class OGRFeature;
class OGRFieldDefn;
class OGRFieldDomain;

namespace mbx::host::geodata {

/// The layer geometry type (an OGRwkbGeometryType) for a shape field in a store: curve-capable multi types where the
/// store keeps arcs, plain multi types elsewhere.
int OgrGeometryType(const GeometryDef& def, WorkspaceKind kind);
geometry::GeometryType GeometryTypeOfOgr(int ogrType);
bool StoreKeepsCurves(WorkspaceKind kind);

void FillOgrFieldDefinition(const Field& field, WorkspaceKind kind, OGRFieldDefn& defn);
Field FieldOfOgr(const OGRFieldDefn& defn);

/// Reads field `index` of `feature` as a value of our `type`.
Variant ValueOfOgr(const OGRFeature& feature, int index, FieldType type);
/// Stores an already converted value; throws GeodataError when the store cannot hold it exactly.
void SetOgrValue(OGRFeature& feature, int index, const Field& field, const Variant& value, WorkspaceKind kind);
/// A field of a layer as a writer of many rows knows it, so that no row looks its definition up again.
struct OgrColumn {
  int index;
  int type;  // an OGRFieldType
  int width;
};
void SetOgrValue(OGRFeature& feature, const OgrColumn& column, const Field& field, const Variant& value,
                 WorkspaceKind kind);

Domain ToDomain(const OGRFieldDomain& domain);
std::unique_ptr<OGRFieldDomain> ToOgrDomain(const Domain& domain);

}  // namespace mbx::host::geodata
