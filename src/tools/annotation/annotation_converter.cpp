#include "tools/annotation/annotation_converter.h"

#include <cmath>
#include <fstream>
#include <string_view>

#include "base/number_text.h"
#include "base/utf8.h"
#include "cad/source/annotation_width.h"
#include "host/framework/text_table.h"
#include "host/geodata/catalog_path.h"
#include "host/geodata/geodata_error.h"
#include "tools/annotation/annotation_subtypes.h"
#include "tools/coverage/coverage_items.h"

namespace mbx::tools::annotation {

namespace {

namespace gd = host::geodata;
using host::framework::FormatText;
using host::framework::LoadText;

constexpr host::framework::TextId kDefaultClass = 2082, kRejectedTotal = 2083, kMismatch = 2094, kConverting = 2095,
                                  kRejectedHere = 2142;

/// What a conversion did: its counts go to the messages, and a cancel ends it.
struct ConversionResult {
  std::int64_t converted = 0;
  std::int64_t rejected = 0;
  bool cancelled = false;
};

/// One annotation class of the run: its id, its mismatch symbol and the symbols of the input's symbol ids.
struct ClassEntry {
  std::int32_t classId = -1;
  std::int32_t mismatchSymbolId = -1;
  std::map<std::int32_t, std::int32_t> symbolMap;
};

/// The output's fields as planned, before the store has had its say.
struct PlannedFields {
  gd::Fields all;  ///< the base fields, then the carried ones
  std::size_t baseCount = 0;
};

bool SameDefinition(const gd::Field& a, const gd::Field& b) {
  return a.type == b.type && a.length == b.length && a.precision == b.precision && a.scale == b.scale;
}

gd::Field CopyFieldForOutput(const gd::Field& input, std::string name) {
  gd::Field field = input;
  field.name = std::move(name);
  field.alias.clear();
  field.required = false;
  field.nullable = true;
  field.editable = true;
  field.domain.clear();
  field.geometryDef.reset();
  return field;
}

PlannedFields PlanOutputFields(std::vector<AnnotationInput>& inputs, LevelRules& rules,
                               const host::geometry::SpatialReference& reference) {
  PlannedFields plan;
  plan.all = gd::AnnotationBaseFields(reference);
  plan.baseCount = plan.all.Count();
  std::map<std::string, std::size_t> names;  // the name as it left the filter -> its output position
  for (AnnotationInput& input : inputs) {
    const gd::Fields& fields = input.source->AttributeFields();
    for (std::size_t i = 0; i < fields.Count(); ++i) {
      const gd::Field& field = fields.At(i);
      if (field.type == gd::FieldType::ObjectId || field.type == gd::FieldType::Geometry) continue;
      std::string name = field.name;
      if (!rules.FilterAttributeField(i, name)) continue;
      if (auto it = names.find(name); it != names.end() && SameDefinition(plan.all.At(it->second), field)) {
        input.fieldMap[i] = it->second;
        continue;
      }
      const std::string unique = coverage::MakeUniqueFieldName(plan.all, name);
      plan.all.Append(CopyFieldForOutput(field, unique));
      const std::size_t position = plan.all.Count() - 1;
      names.try_emplace(name, position);
      input.fieldMap[i] = position;
    }
  }
  return plan;
}

/// Maps every planned field to where the created class really holds it, by name: a store that renames or drops a
/// field must not shift the fields after it.
void ReconcileFieldMaps(const PlannedFields& plan, const gd::Table& created, std::vector<AnnotationInput>& inputs) {
  for (AnnotationInput& input : inputs) {
    for (auto it = input.fieldMap.begin(); it != input.fieldMap.end();) {
      const int position = created.FindField(plan.all.At(it->second).name);
      if (position < 0) {
        it = input.fieldMap.erase(it);
      } else {
        it->second = static_cast<std::size_t>(position);
        ++it;
      }
    }
  }
}

/// Finds or makes the class and symbol of each text, as the class list of the output grows.
class ClassList {
 public:
  /// `expression` labels every class of a feature-linked output: "[FIELD]" of the linked class's display field.
  ClassList(gd::AnnotationProperties& properties, LevelRules& rules, bool classesFromLevels, std::string expression)
      : properties_(properties),
        rules_(rules),
        classesFromLevels_(classesFromLevels),
        expression_(std::move(expression)) {}

  /// The class id and output symbol id of a text.
  std::pair<std::int32_t, std::int32_t> Classify(const host::Variant& level, const gd::TextElement& element,
                                                 std::int32_t inputSymbolId, bool mayAddSymbols) {
    std::int32_t classKey = -1;
    std::string className = LoadText(kDefaultClass);
    if (classesFromLevels_) {
      classKey = rules_.ClassIndex(level);
      // A level that cannot be read joins the default class rather than making a class of its own each time.
      if (classKey != -1) className = rules_.ClassName(level).value_or(className);
    }
    auto found = entries_.find(classKey);
    if (found == entries_.end()) return NewClass(classKey, className, element, inputSymbolId, mayAddSymbols);
    ClassEntry& entry = found->second;
    if (inputSymbolId != -1) {
      if (auto symbol = entry.symbolMap.find(inputSymbolId); symbol != entry.symbolMap.end())
        return {entry.classId, symbol->second};
      if (mayAddSymbols) {
        const std::int32_t symbolId = AddSymbol(element, className, inputSymbolId);
        entry.symbolMap[inputSymbolId] = symbolId;
        return {entry.classId, symbolId};
      }
    }
    if (entry.mismatchSymbolId == -1) entry.mismatchSymbolId = AddMismatchSymbol(element, className);
    return {entry.classId, entry.mismatchSymbolId};
  }

 private:
  std::pair<std::int32_t, std::int32_t> NewClass(std::int32_t classKey, const std::string& className,
                                                 const gd::TextElement& element, std::int32_t inputSymbolId,
                                                 bool mayAddSymbols) {
    std::int32_t symbolId = -1, mismatch = -1;
    if (mayAddSymbols) {
      symbolId = AddSymbol(element, className, inputSymbolId);
    } else {
      mismatch = symbolId = AddMismatchSymbol(element, className);
    }
    const std::int32_t classId = properties_.NextClassId();
    properties_.classes.push_back({classId, className, expression_});
    ClassEntry entry{classId, mismatch, {}};
    if (symbolId != mismatch) entry.symbolMap[inputSymbolId] = symbolId;
    entries_.emplace(classKey, std::move(entry));
    return {classId, symbolId};
  }

  std::int32_t AddSymbol(const gd::TextElement& element, const std::string& name, std::int32_t index) {
    gd::TextElement look = element;  // the look alone: no text, no size, no place
    look.text.clear();
    look.size = 0.0;
    look.angle = look.xOffset = look.yOffset = 0.0;
    look.anchor = {};
    const std::int32_t id = properties_.NextSymbolId();
    properties_.symbols.push_back({id, index == -1 ? name : name + "_" + std::to_string(index), std::move(look)});
    return id;
  }

  std::int32_t AddMismatchSymbol(const gd::TextElement& element, const std::string& name) {
    return AddSymbol(element, name + "_" + LoadText(kMismatch), -1);
  }

  gd::AnnotationProperties& properties_;
  LevelRules& rules_;
  bool classesFromLevels_;
  std::string expression_;
  std::map<std::int32_t, ClassEntry> entries_;
};

/// The reject log of one input, made on its first reject.
class RejectLog {
 public:
  RejectLog(const std::filesystem::path& folder, const std::string& layerName)
      : path_(UniquePath(folder, "GL" + SanitiseFileName(layerName))) {}
  void Add(std::int64_t objectId, std::string_view reason) {
    if (!file_.is_open()) {
      file_.open(path_, std::ios::binary | std::ios::trunc);
      if (!file_) throw gd::GeodataError("Unable to write the error file " + path_.string());
    }
    file_ << "OBJECTID " << objectId << ": " << reason << '\n';
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  static std::filesystem::path UniquePath(const std::filesystem::path& folder, const std::string& stem) {
    std::filesystem::path path = folder / (stem + ".log");
    for (int n = 1; std::filesystem::exists(path); ++n) path = folder / (stem + "_" + std::to_string(n) + ".log");
    return path;
  }
  std::filesystem::path path_;
  std::ofstream file_;
};

}  // namespace

std::optional<std::int32_t> LevelClassHash::Find(const std::string& key) const {
  auto it = map_.find(key);
  if (it == map_.end()) return std::nullopt;
  return it->second;
}

int LevelClassHash::Insert(const std::string& key, std::int32_t value) {
  auto [it, added] = map_.insert_or_assign(key, value);
  return added ? 0 : 1;
}

std::int32_t LevelClassHash::IndexOf(const std::string& key) {
  if (auto found = Find(key)) return *found;
  const std::int32_t index = next_++;
  Insert(key, index);
  return index;
}

double UnitFactor(const host::geometry::SpatialReference& reference) { return gd::MetresPerUnit(reference); }

std::string GetNameFromPath(std::string path) {
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  const auto last = path.find_last_of("/\\");
  std::string parent = last == std::string::npos ? path : path.substr(0, last);
  const auto cut = parent.find_last_of("/\\");
  std::string name = cut == std::string::npos ? parent : parent.substr(cut + 1);
  if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  return name;
}

std::string SanitiseFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (!out.empty() && out.front() == '.') out.front() = '_';
  return out;
}

namespace {

/// The transformation from an input's coordinates into the output's: an output in a feature dataset takes the
/// dataset's, which the input need not share. Nothing when the two agree or either is unknown.
std::optional<host::geometry::CoordinateTransform> ToOutput(const host::geometry::SpatialReference& from,
                                                            const host::geometry::SpatialReference& to) {
  if (from.IsUnknown() || to.IsUnknown() || from.IsEquivalentTo(to)) return std::nullopt;
  try {
    return host::geometry::CoordinateTransform(from, to);
  } catch (const host::geometry::GeometryError& error) {
    throw gd::GeodataError(host::Status::InvalidArgument,
                           std::string("The annotation cannot be projected: ") + error.what());
  }
}

/// Moves an annotation's anchor and box into the output's coordinates; false when either cannot be transformed.
bool Project(const host::geometry::CoordinateTransform& projection, gd::AnnotationFeature& feature) {
  double z = host::geometry::kNoValue;
  if (!projection.TransformPoint(feature.element.anchor.x, feature.element.anchor.y, z)) return false;
  try {
    if (feature.shape) projection.Transform(*feature.shape);
  } catch (const host::geometry::GeometryError&) {
    return false;
  }
  return true;
}

/// Steps the progress after a text; false when the run is cancelled.
bool Continue(host::framework::TrackCancel* trackCancel, ConversionResult& result) {
  if (!trackCancel) return true;
  trackCancel->StepProgress();
  if (trackCancel->ContinueRun()) return true;
  result.cancelled = true;
  return false;
}

/// "[FIELD]" of the linked class's display field; "" for annotation that is not feature-linked.
std::string LabelExpression(const std::string& linkedClass) {
  if (linkedClass.empty()) return {};
  const std::string field = gd::DefaultDisplayField(gd::OpenTableAt(host::FileSystemPath(linkedClass))->GetFields());
  return field.empty() ? std::string() : "[" + field + "]";
}

void FillOutput(gd::Table& output, std::vector<AnnotationInput>& inputs, LevelRules& rules,
                gd::AnnotationProperties& properties, const ConversionOptions& options,
                host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages);
void FinishOutput(gd::Table& output, const std::string& outputName, host::framework::TrackCancel* trackCancel);

}  // namespace

void ConvertAnnotations(gd::Workspace& workspace, const std::string& outputName, std::vector<AnnotationInput>& inputs,
                        LevelRules& rules, const ConversionOptions& options, host::framework::TrackCancel* trackCancel,
                        host::framework::GPMessages& messages) {
  // The output: planned fields, the class itself, the planned positions mended by name.
  PlannedFields plan = PlanOutputFields(inputs, rules, options.spatialReference);
  gd::Fields extra;
  for (std::size_t i = plan.baseCount; i < plan.all.Count(); ++i) extra.Append(plan.all.At(i));
  gd::AnnotationProperties properties;
  properties.referenceScale = options.referenceScale;
  properties.requireSymbol = options.requireSymbol;
  properties.autoCreate = options.autoCreate;
  properties.autoUpdate = options.autoUpdate;
  properties.linkedClass = options.linkedClass;
  gd::CreateOptions create;
  create.featureDataset = options.featureDataset;
  create.configurationKeyword = options.configKeyword;
  auto output = gd::CreateAnnotationClass(workspace, outputName, extra, options.spatialReference, properties, create);
  ReconcileFieldMaps(plan, *output, inputs);
  try {
    FillOutput(*output, inputs, rules, properties, options, trackCancel, messages);
    FinishOutput(*output, outputName, trackCancel);
  } catch (...) {
    // A failed read or write leaves no half class that looks finished; a cancel is no failure and keeps its rows.
    output.reset();
    try {
      workspace.DeleteDataset(outputName, gd::DatasetKind::FeatureClass);
    } catch (const gd::GeodataError&) {
    }
    throw;
  }
}

namespace {

/// Indexes the class ids and statuses and gives each annotation class its subtype. Whether every subtype was added is
/// not asked: a cancel stops the additions where it comes, and the run ends as the conversion left it.
void FinishOutput(gd::Table& output, const std::string& outputName, host::framework::TrackCancel* trackCancel) {
  // Index names are one namespace across a GeoPackage, so each class's carry its name.
  output.AddIndex({"AnnoClassID_Index_" + outputName, {std::string(gd::annotation_fields::kClassId)}, false});
  output.AddIndex({"Status_Index_" + outputName, {std::string(gd::annotation_fields::kStatus)}, false});
  std::int32_t defaultSubtype = -1;
  AddAnnotationClassSubtypes(trackCancel, output, defaultSubtype);
}

void FillOutput(gd::Table& output, std::vector<AnnotationInput>& inputs, LevelRules& rules,
                gd::AnnotationProperties& properties, const ConversionOptions& options,
                host::framework::TrackCancel* trackCancel, host::framework::GPMessages& messages) {
  // Counting, for the progress.
  std::int64_t total = 0;
  for (AnnotationInput& input : inputs) total += input.source->TextCount({input.whereClause});
  if (trackCancel) {
    const std::string label = LoadText(kConverting);
    trackCancel->StartProgress(label.substr(0, label.find(" (")), total);  // the bar shows the percentage
  }

  ConversionResult result;
  ClassList classes(properties, rules, options.classesFromLevels, LabelExpression(options.linkedClass));
  cad::TextWidthCache widths;
  const double pointsPerMetre = gd::PointsPerMetre(options.referenceScale);
  gd::InsertCursor cursor = output.Insert();
  gd::Row row = cursor.NewRow();
  const gd::AnnotationColumns columns(row.GetFields());
  for (std::size_t record = 0; record < inputs.size() && !result.cancelled; ++record) {
    AnnotationInput& input = inputs[record];
    const bool mayAddSymbols = !options.matchSymbols || record == 0;
    const int levelField = input.source->AttributeFields().FindField(rules.LevelFieldName());
    const double unitFactor = UnitFactor(input.source->SpatialReference());
    const std::optional<host::geometry::CoordinateTransform> projection =
        ToOutput(input.source->SpatialReference(), options.spatialReference);
    RejectLog log(options.errorFolder, input.name);
    std::int64_t rejectedHere = 0;
    const std::int64_t convertedBefore = result.converted;
    input.source->ReadTexts({input.whereClause}, [&](const gd::SourceText& text) {
      const gd::Row& attributes = *text.attributes;
      const gd::TextElement& in = text.element;
      std::string_view reason;
      if (in.text.empty()) reason = "the text is empty";
      if (!std::isfinite(in.anchor.x) || !std::isfinite(in.anchor.y)) reason = "the text has no place";
      if (!reason.empty()) {
        log.Add(attributes.ObjectId(), reason);
        ++rejectedHere;
        ++result.rejected;
      } else {
        gd::AnnotationFeature feature;
        feature.element = in;
        const double height = in.size;  // map units
        if (height > 0) feature.element.size = height * unitFactor * pointsPerMetre;
        const host::Variant level = levelField >= 0 ? attributes.Value(static_cast<std::size_t>(levelField))
                                                    : host::Variant(host::Variant::NullValue{});
        std::tie(feature.classId, feature.symbolId) = classes.Classify(level, in, text.symbolId, mayAddSymbols);
        const double boxHeight = height > 0 ? height : 0.0;
        feature.shape = gd::TextBox(in, cad::source::AnnotationUnitWidth(widths, in) * boxHeight, boxHeight);
        if (projection && !Project(*projection, feature)) {
          log.Add(attributes.ObjectId(), "the text cannot be projected into the output's coordinate system");
          ++rejectedHere;
          ++result.rejected;
          return Continue(trackCancel, result);
        }
        feature.shape->SetSpatialReference(options.spatialReference);
        row.Clear();
        gd::SetAnnotationValues(row, feature, columns);
        for (const auto& [from, to] : input.fieldMap) row.SetValue(to, attributes.Value(from));
        cursor.Insert(row);
        ++result.converted;
      }
      return Continue(trackCancel, result);
    });
    messages.AddMessage("......" + std::to_string(result.converted - convertedBefore) +
                        " annotation(s) imported from " + input.name);
    if (rejectedHere > 0)
      messages.AddMessage(FormatText(kRejectedHere, {std::to_string(rejectedHere), input.name, log.Path().string()}));
  }
  cursor.Commit();  // also after a cancel: what was converted stays

  gd::StoreAnnotationProperties(output, properties);
  if (result.rejected > 0) messages.AddMessage(FormatText(kRejectedTotal, {std::to_string(result.rejected)}));
}

}  // namespace

}  // namespace mbx::tools::annotation
