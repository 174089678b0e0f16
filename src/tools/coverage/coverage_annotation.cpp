/*
 * Copies the annotation of coverage inputs into the coverage's workspace, one subclass per input.
 * WriteAnnotationSubclasses takes the inputs in turn; for each, InputTexts hides whether the texts
 * come from an annotation class or a text source and hands them over as SubclassText, with sizes
 * in map units. MapAnnotationFields must plan the fields before the subclass is created, and the
 * positions of carried attributes are looked up after that. Rows then go through one insert
 * cursor, committed once the last text is read. Failures and cancellation travel as GeodataError.
 */
#include "tools/coverage/coverage_annotation.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "base/utf8.h"
#include "cad/source/annotation_width.h"
#include "host/framework/text_table.h"
#include "host/geodata/annotation_class.h"
#include "host/geodata/annotation_source.h"
#include "host/geodata/geodata_error.h"

namespace mbx::tools::coverage {
namespace {

namespace gd = host::geodata;
using host::Status;
using host::Variant;

/// The columns that coverage annotation keeps beside the element, in their order.
struct DollarColumn {
  const char* name;
  gd::FieldType type;
};
constexpr std::array<DollarColumn, 10> kDollarColumns = {{{"$ID", gd::FieldType::Integer},
                                                          {"$SYMBOL", gd::FieldType::Integer},
                                                          {"$LEVEL", gd::FieldType::Integer},
                                                          {"$SIZE", gd::FieldType::Double},
                                                          {"$TEXT", gd::FieldType::String},
                                                          {"$OFFSETX", gd::FieldType::Double},
                                                          {"$OFFSETY", gd::FieldType::Double},
                                                          {"$JUSTIFY", gd::FieldType::Integer},
                                                          {"$FIT", gd::FieldType::Integer},
                                                          {"$ALIGN", gd::FieldType::Integer}}};

/// One text of an input as the subclass receives it: the element with its size in map units, the attributes and the
/// box, when the input has one.
struct SubclassText {
  std::int64_t id = 0;
  std::int32_t symbolId = 0;
  std::int32_t level = 0;
  gd::TextElement element;
  // Stays empty for a text source; WriteSubclass then computes a box from the element.
  std::optional<host::geometry::Geometry> box;
  // Borrowed from the reader and meant for use during the visit call only, so a visitor must copy
  // what it wants to keep.
  const gd::Row* attributes = nullptr;
};

// Recognises length and area fields by name: "Shape_Length" and "Shape_Area" in any case, and the
// same endings on the geometry field's own name when that field is at position 1. With a geometry
// field "Outline" there, "outline_area" matches too. The empty-base test keeps a plain "_Length"
// from matching when no such field is found.
bool IsGeometryAttribute(const gd::Field& field, const gd::Fields& fields) {
  const std::string shape = fields.Count() > 1 && fields.At(1).type == gd::FieldType::Geometry ? fields.At(1).name : "";
  auto measures = [&](const std::string& base) {
    return !base.empty() && (EqualsNoCase(field.name, base + "_Length") || EqualsNoCase(field.name, base + "_Area"));
  };
  return measures("Shape") || measures(shape);
}

/// The subclass's fields and where each carried attribute of the input lands. An attribute whose name the subclass
/// has already (an annotation field of an annotation class, a "$" column of another coverage's subclass) fills that
/// field; any other is added, its width limited to 255 characters.
struct SubclassFields {
  gd::Fields extra;                           ///< after the annotation's base fields
  std::map<std::size_t, std::string> mapped;  ///< attribute position -> subclass field name
  std::map<std::string, bool> cutFields;      ///< subclass text fields whose values are cut; true for unlimited
};

SubclassFields MapAnnotationFields(const gd::Fields& attributes, const host::geometry::SpatialReference& reference) {
  SubclassFields plan;
  // Mirrors the full field list of the future subclass, so that name clashes are found against
  // base fields, "$" columns and attributes added earlier. Whatever is appended to plan.extra must
  // be appended here as well.
  gd::Fields all = gd::AnnotationBaseFields(reference);
  for (const DollarColumn& column : kDollarColumns) {
    gd::Field field;
    field.name = column.name;
    field.type = column.type;
    all.Append(field);
    plan.extra.Append(field);
  }
  for (std::size_t i = 0; i < attributes.Count(); ++i) {
    const gd::Field& source = attributes.At(i);
    if (source.type == gd::FieldType::ObjectId || source.type == gd::FieldType::Geometry) continue;
    if (IsGeometryAttribute(source, attributes)) continue;
    // A clash adds no field: the attribute is mapped to the field already there, under that
    // field's spelling. Two attributes that match the same field both map to it, and the later
    // position is written last.
    if (const int existing = all.FindField(source.name); existing >= 0) {
      plan.mapped[i] = all.At(static_cast<std::size_t>(existing)).name;
      continue;
    }
    gd::Field field = source;
    field.alias.clear();
    field.domain.clear();
    field.nullable = true;
    field.required = false;
    field.editable = true;
    field.geometryDef.reset();
    // A length of zero or less counts as unlimited. So length 0 becomes 255 and is marked true,
    // length 400 becomes 255 and is marked false, and length 80 stays as it is without an entry.
    if (field.type == gd::FieldType::String && (field.length <= 0 || field.length > kAnnotationTextLimit)) {
      plan.cutFields[field.name] = field.length <= 0;
      field.length = kAnnotationTextLimit;
    }
    all.Append(field);
    plan.extra.Append(field);
    plan.mapped[i] = field.name;
  }
  return plan;
}

/// Reads the texts of one input, annotation class or text source, in ascending object id.
class InputTexts {
 public:
  // Picks the reading path. Anything but a plain annotation class needs a text source, and having
  // neither is an error. Properties that were read are kept even when a source is used, so Symbols
  // and Classes can still return them.
  explicit InputTexts(const CoverageInputDescriptor& input) : input_(input) {
    properties_ = gd::ReadAnnotationProperties(*input.featureClass);
    if (!properties_ || properties_->featureType != gd::kAnnotationFeatureType) {
      source_ = gd::OpenTextSource(input.featureClass);
      if (!source_) throw gd::GeodataError(Status::InvalidArgument, input.catalogPath + " holds no annotation");
    }
  }

  const gd::Fields& AttributeFields() const {
    return source_ ? source_->AttributeFields() : input_.featureClass->GetFields();
  }
  std::vector<gd::AnnotationSymbol> Symbols() const {
    return properties_ ? properties_->symbols : std::vector<gd::AnnotationSymbol>{};
  }
  std::vector<gd::AnnotationClass> Classes() const {
    return properties_ ? properties_->classes : std::vector<gd::AnnotationClass>{};
  }

  template <class Visit>
  void Read(Visit&& visit) {
    if (source_) {
      ReadSource(visit);
    } else {
      ReadClass(visit);
    }
  }

 private:
  /// An annotation class: sizes are points at its reference scale, turned back into heights in map units.
  template <class Visit>
  void ReadClass(Visit& visit) {
    const double pointsPerMetre = gd::PointsPerMetre(properties_->referenceScale);
    const gd::GeometryDef* def = input_.featureClass->GetGeometryDef();
    const double metresPerUnit =
        gd::MetresPerUnit(def != nullptr ? def->spatialReference : host::geometry::SpatialReference{});
    // Without an element field this is negative, every row is skipped and the subclass ends up
    // with no rows.
    const int elementField = input_.featureClass->FindField(gd::annotation_fields::kElement);
    for (const gd::Row& row : input_.featureClass->Search(input_.queryFilter)) {
      // A row without an element is no annotation feature.
      if (elementField < 0 || row.Value(static_cast<std::size_t>(elementField)).IsNull()) continue;
      const gd::AnnotationFeature feature = gd::GetAnnotationValues(row);
      SubclassText text;
      text.id = row.ObjectId();
      text.symbolId = feature.symbolId;
      text.level = feature.classId;
      text.element = feature.element;
      // Points become metres, then map units: size 12 at 4 points per metre and 0.5 metres per
      // unit gives 12 / 4 / 0.5 = 6. When the scale yields no positive factor, the size is taken
      // unchanged.
      if (pointsPerMetre > 0) text.element.size = feature.element.size / pointsPerMetre / metresPerUnit;
      text.box = feature.shape;
      text.attributes = &row;
      visit(text);
    }
  }

  /// A text source: sizes are heights in map units already; levels are the source's level texts, numbered as they
  /// are first met.
  template <class Visit>
  void ReadSource(Visit& visit) {
    const int levelField = source_->AttributeFields().FindField("Layer");
    std::map<std::string, std::int32_t> levels;
    source_->ReadTexts(input_.queryFilter, [&](const gd::SourceText& source) {
      SubclassText text;
      text.id = source.attributes->ObjectId();
      text.symbolId = std::max(source.symbolId, 0);
      if (levelField >= 0) {
        const std::string level = source.attributes->Value(static_cast<std::size_t>(levelField)).AsText().value_or("");
        // The map's size before insertion is the next free number, and a known text keeps its
        // first one: "A", "B", "A" give 0, 1, 0. A null level counts as the empty text. Numbers
        // start again for each input.
        text.level = levels.try_emplace(level, static_cast<std::int32_t>(levels.size())).first->second;
      }
      text.element = source.element;
      text.attributes = source.attributes;
      visit(text);
      return true;
    });
  }

  // Held by reference, so the descriptor must outlive the reader.
  const CoverageInputDescriptor& input_;
  std::optional<gd::AnnotationProperties> properties_;
  // Null for a plain annotation class; being set is what sends Read and AttributeFields to the
  // source.
  std::shared_ptr<gd::AnnotationTextSource> source_;
};

void WriteSubclass(gd::Workspace& workspace, const CoverageInputDescriptor& input,
                   const host::geometry::SpatialReference& reference, host::framework::TrackCancel* trackCancel,
                   host::framework::GPMessages& messages) {
  const std::string name = AnnotationSubclassName(input);
  // Checked before anything is created. Names are cut, so "street_names_a" and "street_names_b"
  // both become "annotation.street_names_" and the second input is refused.
  if (workspace.FindDataset(name)) {
    throw gd::GeodataError(Status::InvalidArgument, "The coverage has an annotation subclass " + name +
                                                        " already: the input " + input.catalogPath +
                                                        " needs a name that differs in its first 13 characters");
  }
  InputTexts texts(input);
  const SubclassFields plan = MapAnnotationFields(texts.AttributeFields(), reference);
  gd::AnnotationProperties properties;
  properties.featureType = gd::kCadAnnotationFeatureType;
  properties.symbols = texts.Symbols();
  properties.classes = texts.Classes();
  const auto subclass = gd::CreateAnnotationClass(workspace, name, plan.extra, reference, properties);

  std::map<std::size_t, std::size_t> positions;  // attribute position -> subclass position
  for (const auto& [from, field] : plan.mapped) positions[from] = static_cast<std::size_t>(subclass->FindField(field));
  std::map<std::string, std::size_t> longest;  // cut fields of unlimited width -> longest value
  cad::TextWidthCache widths;
  gd::InsertCursor cursor = subclass->Insert();
  gd::Row row = cursor.NewRow();
  texts.Read([&](const SubclassText& text) {
    if (!host::framework::GoesOn(trackCancel)) {
      throw gd::GeodataError(Status::Abort, "the build was cancelled");
    }
    // One row object serves all texts; clearing it keeps values of the previous text from carrying
    // over.
    row.Clear();
    const gd::TextElement& element = text.element;
    row.SetValue("$ID", Variant(static_cast<std::int32_t>(text.id)));
    row.SetValue("$SYMBOL", Variant(text.symbolId));
    row.SetValue("$LEVEL", Variant(text.level));
    row.SetValue("$SIZE", Variant(element.size));
    row.SetValue("$TEXT", Variant(element.text));
    row.SetValue("$OFFSETX", Variant(element.xOffset));
    row.SetValue("$OFFSETY", Variant(element.yOffset));
    row.SetValue("$JUSTIFY", Variant(static_cast<std::int32_t>(element.horizontalAlignment)));
    row.SetValue("$FIT", Variant(std::int32_t{0}));
    row.SetValue("$ALIGN", Variant(static_cast<std::int32_t>(element.verticalAlignment)));
    // Runs after the "$" columns are set, so an input attribute named "$ID" or "$SIZE" replaces
    // the value computed above. The annotation values follow later still.
    for (const auto& [from, to] : positions) {
      Variant value = text.attributes->Value(from);
      const std::string& field = subclass->GetFields().At(to).name;
      if (const auto* s = value.Get<std::string>(); s != nullptr && plan.cutFields.contains(field)) {
        // The limit counts characters, not bytes, so text with multi-byte characters is cut
        // between characters.
        const std::size_t count = CharacterCount(*s);
        if (count > static_cast<std::size_t>(kAnnotationTextLimit)) {
          // Only fields of unlimited width are recorded. Values of 300 and 400 characters leave
          // 400, the length the warning reports.
          if (plan.cutFields.at(field)) longest[field] = std::max(longest[field], count);
          value = Variant(std::string(FirstCharacters(*s, kAnnotationTextLimit)));
        }
      }
      row.SetValue(to, value);
    }
    gd::AnnotationFeature feature;
    feature.classId = text.level;
    feature.symbolId = text.symbolId;
    feature.element = element;
    feature.shape = text.box;
    if (!feature.shape || feature.shape->IsEmpty()) {
      // A negative size gives a box of height 0. The width is that of the text at height 1 times
      // the height: unit width 3.5 at height 2 gives a box 7 wide and 2 high.
      const double height = std::max(element.size, 0.0);
      feature.shape = gd::TextBox(element, cad::source::AnnotationUnitWidth(widths, element) * height, height);
    }
    feature.shape->SetSpatialReference(reference);
    gd::SetAnnotationValues(row, feature);
    cursor.Insert(row);
  });
  // Reached only when every text was read; an error or cancellation leaves the function before
  // this.
  cursor.Commit();
  // One warning per field however many values were cut, in order of field name.
  for (const auto& [field, length] : longest) {
    messages.AddWarning(host::framework::FormatText("Field %s of input %s will be truncated from %d to 255 in length",
                                                    {field, input.featureClass->Name(), std::to_string(length)}));
  }
}

}  // namespace

bool IsAnnotationInput(gd::Table& table) {
  const std::int32_t type = gd::FeatureTypeOf(table);
  return type == gd::kAnnotationFeatureType || type == gd::kCadAnnotationFeatureType;
}

// A name given with the input is used as it is, dots included. Otherwise the class name loses its
// qualifiers: "db.owner.Streets" gives "annotation.Streets".
std::string AnnotationSubclassName(const CoverageInputDescriptor& input) {
  std::string name = input.name;
  if (name.empty()) {
    name = input.featureClass->Name();
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  }
  return "annotation." + std::string(FirstCharacters(name, kSubclassNameCharacters));
}

// Stops at the first input that fails; subclasses of earlier inputs have been committed by then
// and are not removed here.
void WriteAnnotationSubclasses(gd::Workspace& workspace, const FeatureInputs& inputs,
                               const host::geometry::SpatialReference& reference,
                               host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages) {
  for (const CoverageInputDescriptor& input : inputs) {
    try {
      WriteSubclass(workspace, input, reference, trackCancel, messages);
    } catch (const gd::GeodataError& error) {
      // Cancellation passes through unchanged, since it is no fault of the input; other geodata
      // errors keep their status and gain the input's path.
      if (error.GetStatus() == host::Status::Abort) throw;
      throw gd::GeodataError(error.GetStatus(), "The annotation input " + input.catalogPath +
                                                    " cannot be written into the coverage: " + error.what());
    }
  }
}

}  // namespace mbx::tools::coverage
