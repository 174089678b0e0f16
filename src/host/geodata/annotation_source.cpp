/*
 * Decides whether a table counts as annotation and presents its rows as texts with separate
 * attributes. A table that already implements the source interface is used directly; a stored
 * class marked with the drawing type is wrapped in an adapter that drops the annotation's own
 * columns. The adapter fixes its column mapping when it is built and uses it for each row it
 * reads.
 */
#include "host/geodata/annotation_source.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/utf8.h"
#include "host/geodata/geodata_error.h"

namespace mbx::host::geodata {

namespace {

namespace names = annotation_fields;

bool IsAnnotationField(std::string_view name) {
  static constexpr std::array kBaseNames = {names::kClassId,  names::kStatus,     names::kSymbolId,
                                            names::kLinkedId, names::kTextString, names::kFontName,
                                            names::kFontSize, names::kAngle,      names::kElement};
  return std::ranges::any_of(kBaseNames, [&](std::string_view base) { return EqualsNoCase(name, base); });
}

/// A stored class read as a source: its attribute fields are those that are not the annotation's own.
class StoredTextSource final : public AnnotationTextSource {
 public:
  // Maps each attribute position to its position in the table. The first two fields are kept
  // whatever their names, since callers expect the object id and shape there. Fields OBJECTID,
  // SHAPE, Angle, ROAD give positions 0, 1, 3.
  explicit StoredTextSource(std::shared_ptr<Table> table) : table_(std::move(table)) {
    const Fields& fields = table_->GetFields();
    Fields attributes;
    for (std::size_t i = 0; i < fields.Count(); ++i) {
      if (i >= 2 && IsAnnotationField(fields.At(i).name)) continue;
      attributes.Append(fields.At(i));
      positions_.push_back(i);
    }
    attributes_ = std::make_shared<const Fields>(std::move(attributes));
    if (const GeometryDef* def = table_->GetGeometryDef()) reference_ = def->spatialReference;
  }

  const Fields& AttributeFields() const override { return *attributes_; }
  const geometry::SpatialReference& SpatialReference() const override { return reference_; }
  std::int64_t TextCount(const QueryFilter& filter) override { return table_->RowCount(filter); }

  void ReadTexts(const QueryFilter& filter, const std::function<bool(const SourceText&)>& visit) override {
    // One row is refilled for every text, so the pointer handed to `visit` holds that text's
    // values only during the call; a visitor that keeps them must copy them.
    Row attributes(attributes_);
    for (const Row& row : table_->Search(filter)) {
      // Without this, a row lacking a shape would show the shape of the row before it.
      attributes.Clear();
      attributes.SetObjectId(row.ObjectId());
      for (std::size_t i = 0; i < positions_.size(); ++i) attributes.SetValue(i, row.Value(positions_[i]));
      if (row.HasShape()) attributes.SetShape(row.Shape());
      const AnnotationFeature feature = GetAnnotationValues(row);
      SourceText text{&attributes, feature.element, feature.symbolId};
      if (!visit(text)) return;
    }
  }

 private:
  std::shared_ptr<Table> table_;
  std::shared_ptr<const Fields> attributes_;
  std::vector<std::size_t> positions_;
  geometry::SpatialReference reference_;
};

}  // namespace

// The cast comes first, so a table that is itself a source is answered without looking for stored
// properties.
std::int32_t FeatureTypeOf(Table& table) {
  if (dynamic_cast<AnnotationTextSource*>(&table)) return kCadAnnotationFeatureType;
  if (auto properties = ReadAnnotationProperties(table)) return properties->featureType;
  return table.IsFeatureClass() ? 1 : 0;
}

std::shared_ptr<AnnotationTextSource> OpenTextSource(std::shared_ptr<Table> table) {
  if (!table) return nullptr;
  // The result shares ownership with `table`, so the table lives as long as the source does.
  if (auto source = std::dynamic_pointer_cast<AnnotationTextSource>(table)) return source;
  const auto properties = ReadAnnotationProperties(*table);
  if (!properties || properties->featureType != kCadAnnotationFeatureType) return nullptr;
  return std::make_shared<StoredTextSource>(std::move(table));
}

}  // namespace mbx::host::geodata
