#pragma once

// Annotation feature classes: text features with their classes, symbols and reference scale, in a GeoPackage.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/geodata/annotation_element.h"
#include "host/geodata/row.h"
#include "host/geodata/table.h"
#include "host/geodata/workspace.h"

namespace mbx::host::geodata {

/// The feature type codes that mark annotation: a class of our own, and a drawing's read-only text source.
inline constexpr std::int32_t kAnnotationFeatureType = 11;
inline constexpr std::int32_t kCadAnnotationFeatureType = 12;

namespace annotation_fields {
inline constexpr std::string_view kObjectId = "OBJECTID";
inline constexpr std::string_view kShape = "SHAPE";
inline constexpr std::string_view kClassId = "AnnotationClassID";
inline constexpr std::string_view kStatus = "Status";
inline constexpr std::string_view kSymbolId = "SymbolID";
inline constexpr std::string_view kLinkedId = "LinkedID";
inline constexpr std::string_view kTextString = "TextString";
inline constexpr std::string_view kFontName = "FontName";
inline constexpr std::string_view kFontSize = "FontSize";
inline constexpr std::string_view kAngle = "Angle";
inline constexpr std::string_view kElement = "Element";
}  // namespace annotation_fields

struct AnnotationClass {
  std::int32_t id = 0;
  std::string name;
  std::string expression;  ///< the label expression, "[FIELD]"; "" for none
  friend bool operator==(const AnnotationClass&, const AnnotationClass&) = default;
};

/// A symbol of the class's table: the look (font, size, colour) that features share by id.
struct AnnotationSymbol {
  std::int32_t id = 0;
  std::string name;
  TextElement look;  ///< its text and placement are unused
  friend bool operator==(const AnnotationSymbol&, const AnnotationSymbol&) = default;
};

/// What an annotation class keeps beside its rows. Ids of classes and symbols start at 0.
struct AnnotationProperties {
  std::int32_t featureType = kAnnotationFeatureType;
  double referenceScale = 0.0;
  std::string units = "meters";
  bool requireSymbol = false;
  bool autoCreate = false;  ///< linking options, only stored
  bool autoUpdate = false;
  std::string linkedClass;  ///< "" when the class is not feature-linked
  std::vector<AnnotationClass> classes;
  std::vector<AnnotationSymbol> symbols;
  friend bool operator==(const AnnotationProperties&, const AnnotationProperties&) = default;

  /// The class called `name` (case-sensitive), or null.
  const AnnotationClass* FindClass(std::string_view name) const;
  /// The id of a new class: one past the largest, 0 for the first.
  std::int32_t NextClassId() const;
  std::int32_t NextSymbolId() const;
};

/// One annotation as a row holds it.
struct AnnotationFeature {
  std::int32_t classId = 0;
  std::int32_t symbolId = 0;
  std::int16_t status = 0;
  TextElement element;
  std::optional<geometry::Geometry> shape;  ///< the text's box; nothing for a row without one
};

/// The base fields of an annotation class, in order, with a polygon shape in `reference`.
Fields AnnotationBaseFields(const geometry::SpatialReference& reference);

/// The field that names a feature of a class with these fields, as a label expression of linked annotation shows
/// it: the first text field whose name holds "name" (any case), else the first text field, else the object id.
std::string DefaultDisplayField(const Fields& fields);

/// The coded-value domain of the annotation Status field: 0 placed, 1 unplaced.
inline constexpr std::string_view kAnnotationStatusDomain = "AnnotationStatus";

/// Whether the workspace can hold annotation classes: only a GeoPackage keeps their properties with them.
bool CanHoldAnnotation(const Workspace& workspace);

/// Creates an annotation class: the base fields with their coded-value domains (added to the workspace when it has
/// none of that name), then `extraFields` (which must not repeat them), its properties stored with it and one
/// subtype per class. Throws GeodataError NotImplemented for a workspace that cannot hold it.
std::shared_ptr<Table> CreateAnnotationClass(Workspace& workspace, std::string_view name, const Fields& extraFields,
                                             const geometry::SpatialReference& reference,
                                             const AnnotationProperties& properties, const CreateOptions& options = {});

/// The stored properties of an annotation class; nothing for any other table.
std::optional<AnnotationProperties> ReadAnnotationProperties(Table& table);
/// Replaces the stored properties and leaves the subtypes as they are, for a caller that adds them one at a time.
void StoreAnnotationProperties(Table& table, const AnnotationProperties& properties);
/// Replaces the stored properties and the subtypes: one per class on AnnotationClassID when there are two classes or
/// more, none for a single class, which needs none.
void WriteAnnotationProperties(Table& table, const AnnotationProperties& properties);

/// Where the base fields of an annotation class lie in its rows, found once for filling many.
struct AnnotationColumns {
  /// Throws GeodataError naming the first base field that `fields` lacks.
  explicit AnnotationColumns(const Fields& fields);
  std::size_t classId, symbolId, status, linkedId, textString, fontName, fontSize, angle, element;
};

/// Fills a row of an annotation class: the base values from `feature`, LinkedID Null.
void SetAnnotationValues(Row& row, const AnnotationFeature& feature);
/// The same for rows whose fields `columns` was found in.
void SetAnnotationValues(Row& row, const AnnotationFeature& feature, const AnnotationColumns& columns);
/// Reads a row of an annotation class; the element's text, size and angle are those of the plain columns, so an edit
/// made there by another program wins over the stored element. Throws GeodataError for a row without the fields.
AnnotationFeature GetAnnotationValues(const Row& row);

}  // namespace mbx::host::geodata
