/*
 * Writes the rows of a table to one or more CAD drawings. ExportFeatureClass takes the rows as one
 * group or splits them by the document path they carry, and points settings_ at each group's path,
 * kind and version in turn. ExportGroup then opens or creates the drawing, writes layers before
 * entities, saves, and moves a working copy into place where a seed was used. The open drawing
 * passes between these steps inside settings_, while workingPath_ and cause_ hold the pending file
 * and the reason of a failure, so groups must run one after another.
 */
#include "tools/cad/export_engine.h"

#include <cmath>
#include <map>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "base/replace_file.h"
#include "base/utf8.h"
#include "cad/cad_records.h"
#include "host/framework/text_table.h"
#include "host/geodata/annotation_class.h"
#include "host/geodata/geodata_error.h"
#include "tools/cad/annotation_text.h"

namespace mbx::tools::cad {
namespace {

using host::Status;
using host::Variant;
using host::VariantType;
using host::framework::FindFieldContaining;
using host::framework::FormatText;
using host::framework::GPFieldInfo;
using host::geodata::QueryFilter;
using host::geodata::Row;
using host::geodata::SearchCursor;
using host::geodata::Table;
using mbx::cad::CadTextProperties;
namespace geo = host::geometry;

constexpr host::framework::TextId kCreateFromSeed = 2111, kInvalidSeed = 2112, kOpenSeed = 2113, kExportingTo = 2114,
                                  kUnableToCreate = 2115, kNoOutputName = 2116;
constexpr std::int32_t kFailCode = static_cast<std::int32_t>(Status::Fail);

/// The value of a field index when the field exists and the value converts to `type`.
std::optional<Variant> Accepted(const Row& row, int index, VariantType type) {
  // A negative index means the table lacks the field. Testing it here lets callers look up
  // optional fields once and read them without a check of their own.
  if (index < 0) return std::nullopt;
  const Variant& value = row.Value(static_cast<std::size_t>(index));
  if (!host::IsValidFieldValue(value, type)) return std::nullopt;
  return value.ChangeType(type);
}
std::optional<std::string> AcceptedText(const Row& row, int index) {
  auto value = Accepted(row, index, VariantType::Text);
  if (!value) return std::nullopt;
  return value->AsText();
}
std::optional<double> AcceptedReal(const Row& row, int index) {
  auto value = Accepted(row, index, VariantType::Double);
  if (!value) return std::nullopt;
  return value->AsDouble();
}
std::optional<std::int16_t> AcceptedShort(const Row& row, int index) {
  auto value = Accepted(row, index, VariantType::Int16);
  if (!value) return std::nullopt;
  // The converted value is still a Variant, so the type it holds is tested once more; anything but
  // a 16-bit integer counts as no value.
  if (const auto* v = value->Get<std::int16_t>()) return *v;
  return std::nullopt;
}
std::optional<bool> AcceptedBool(const Row& row, int index) {
  if (index < 0) return std::nullopt;
  const Variant& value = row.Value(static_cast<std::size_t>(index));
  // The value is checked as a number first, because value() on an empty optional throws. Any
  // number other than 0 is true, so 1 and -1 both switch a flag on.
  if (!host::IsValidFieldValue(value, VariantType::Double)) return std::nullopt;
  return value.AsDouble().value() != 0.0;
}

int Find(std::string_view name, const host::geodata::Fields& fields, const GPFieldInfo* fieldInfo) {
  return FindFieldContaining(name, fields, fieldInfo);
}

bool IsRegularFile(const std::filesystem::path& path) {
  // The overload with an error code does not throw: a path that cannot be examined simply counts
  // as no regular file.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

/// The row as the attribute writers of block references read it.
class RowView : public mbx::cad::CadFeatureRow {
 public:
  // Keeps a reference to the row and copies nothing, so a view is good only as long as its row;
  // WriteExportEntities makes a new one for each row it writes.
  RowView(const Row& row, const GPFieldInfo* fieldInfo) : row_(row), fieldInfo_(fieldInfo) {}
  // Hands the value out as the row holds it, without the type check and conversion that Accepted
  // makes.
  std::optional<Variant> ValueOfFieldContaining(std::string_view text) const override {
    const int index = FindFieldContaining(text, row_.GetFields(), fieldInfo_);
    if (index < 0) return std::nullopt;
    return row_.Value(static_cast<std::size_t>(index));
  }

 private:
  const Row& row_;
  const GPFieldInfo* fieldInfo_;
};

/// What a row's shape is, for a warning about a row that names no kind.
std::string_view ShapeName(geo::GeometryType type) {
  switch (type) {
    case geo::GeometryType::Point:
      return "point";
    case geo::GeometryType::Multipoint:
      return "multipoint";
    case geo::GeometryType::Polyline:
      return "polyline";
    case geo::GeometryType::Polygon:
      return "polygon";
    default:
      return "feature";
  }
}

/// "\"a*b\" as \"a_b\"; \"Flurgrenze LLL...\" (300 characters) cut to 254": each changed layer name, a long one cut.
std::string DescribeRenamed(const std::map<std::string, std::string>& renamed) {
  std::string text;
  for (const auto& [from, to] : renamed) {
    if (!text.empty()) text += "; ";
    const std::size_t length = CharacterCount(from);
    text += '"';
    // A name counts as cut when the new one is the beginning of the old one and the old one has
    // more than 40 characters; its first 40 are then shown with both lengths. A shorter name that
    // was cut is still shown whole, in the form "from" as "to".
    if (from.starts_with(to) && length > 40) {
      text.append(FirstCharacters(from, 40)).append("...\" (").append(std::to_string(length));
      text.append(" characters) cut to ").append(std::to_string(CharacterCount(to)));
    } else {
      text.append(from).append("\" as \"").append(to) += '"';
    }
  }
  return text;
}

/// The z of the shape's first vertex; 0 without one.
double ShapeZ(const geo::Geometry& shape) {
  // NaN stands both for a shape without vertices and for a vertex without a height, and the return
  // turns either into 0. Separate points are tried before parts, and of the parts the first alone
  // is looked at.
  double z = std::nan("");
  if (!shape.Points().empty()) {
    z = shape.Points().front().z;
  } else if (!shape.Parts().empty() && !shape.Parts().front().Vertices().empty()) {
    z = shape.Parts().front().Vertices().front().z;
  }
  return std::isnan(z) ? 0.0 : z;
}

/// Gives the shape the elevation where it has no heights of its own: every z missing or every z 0.
void ApplyElevation(geo::Geometry& shape, double z) {
  shape.SetHasZ(true);
  bool allZero = true, anyMissing = false;
  auto look = [&](const geo::Point& p) {
    if (std::isnan(p.z))
      anyMissing = true;
    else if (p.z != 0.0)
      allZero = false;
  };
  for (const auto& p : shape.Points()) look(p);
  for (const auto& part : shape.Parts())
    for (const auto& p : part.Vertices()) look(p);
  // Existing heights stay only if none is missing and at least one differs from 0. Heights 0, 0, 5
  // are left alone, while 5, NaN, 7 all become z, since a single missing height is enough to
  // replace the rest. A shape without vertices passes through unchanged.
  if (!anyMissing && !allZero) return;
  for (auto& p : shape.MutablePoints()) p.z = z;
  for (auto& part : shape.MutableParts())
    for (auto& p : part.MutableVertices()) p.z = z;
}

/// A drawing of at most this many rows reads them once, for its layers, and writes its entities from the rows kept;
/// a larger one reads them again rather than hold them all. A thousand drawings of a few hundred rows each then cost
/// a thousand searches, not two thousand.
constexpr std::size_t kRowsKeptForTheEntities = 10'000;

/// The rows of a cursor, each kept as it passes into `kept`.
class KeepingRows : public host::geodata::RowSource {
 public:
  // The members are initialised in the order of their declaration, so cursor_ must stay declared
  // before fields_, which reads from it. The fields are copied into shared ownership because
  // KeptRows needs them after this cursor is gone. The vector behind kept belongs to the caller
  // and must outlive this object.
  KeepingRows(SearchCursor cursor, std::vector<Row>& kept)
      : cursor_(std::move(cursor)),
        fields_(std::make_shared<const host::geodata::Fields>(cursor_.GetFields())),
        kept_(kept) {}
  const std::shared_ptr<const host::geodata::Fields>& GetFields() const override { return fields_; }
  bool Next(Row& row) override {
    if (!cursor_.Next(row)) return false;
    // A row is kept when it is read, so rows the reader does not ask for are missing from kept.
    // WriteExportDrawing therefore reads on to the end after the layers are done.
    kept_.push_back(row);
    return true;
  }

 private:
  SearchCursor cursor_;
  std::shared_ptr<const host::geodata::Fields> fields_;
  std::vector<Row>& kept_;
};

/// Rows kept from an earlier pass, given again in their order.
class KeptRows : public host::geodata::RowSource {
 public:
  KeptRows(std::shared_ptr<const host::geodata::Fields> fields, std::vector<Row> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) {}
  const std::shared_ptr<const host::geodata::Fields>& GetFields() const override { return fields_; }
  bool Next(Row& row) override {
    if (next_ == rows_.size()) return false;
    // Each row is moved out and not copied, so this source can be read through once and cannot be
    // rewound.
    row = std::move(rows_[next_++]);
    return true;
  }

 private:
  std::shared_ptr<const host::geodata::Fields> fields_;
  std::vector<Row> rows_;
  std::size_t next_ = 0;
};

/// The property fields of one call, looked up once.
struct EntityFieldIndexes {
  // Positions in the cursor's fields, negative where the table has no such field. They hold for
  // the cursor they were looked up from, not for one with other fields.
  int type, color, layer, layerName, lineWt, refName, cls, linetype, ltScale, cadModel, width, thickness, angle, extX,
      extY, extZ, scaleX, scaleY, scaleZ, elevation, fillColor, gGroup, xdList;
  struct TextField {
    int index;
    CadTextProperties::Entry entry;
    // Picks how TextRecordOf reads the field: as a number when true, as text when false.
    bool real;
  };
  std::vector<TextField> text;

  EntityFieldIndexes(const host::geodata::Fields& f, const GPFieldInfo* info) {
    type = Find("CadType", f, info);
    // "Entity" is a second choice, looked up when no "CadType" field is found, so with both
    // present "CadType" decides the kind.
    if (type < 0) type = Find("Entity", f, info);
    color = Find("Color", f, info);
    layer = Find("Layer", f, info);
    layerName = Find("LyrName", f, info);
    lineWt = Find("LineWt", f, info);
    refName = Find("RefName", f, info);
    cls = Find("Class", f, info);
    linetype = Find("Linetype", f, info);
    ltScale = Find("LTScale", f, info);
    cadModel = Find("CadModel", f, info);
    width = Find("Width", f, info);
    thickness = Find("Thickness", f, info);
    angle = Find("CadAngle", f, info);
    extX = Find("ExtX", f, info);
    extY = Find("ExtY", f, info);
    extZ = Find("ExtZ", f, info);
    scaleX = Find("ScaleX", f, info);
    scaleY = Find("ScaleY", f, info);
    scaleZ = Find("ScaleZ", f, info);
    elevation = Find("Elevation", f, info);
    fillColor = Find("FillColor", f, info);
    gGroup = Find("GGroup", f, info);
    using E = CadTextProperties;
    // Each row pairs a field name with the text entry it fills and with whether it is read as a
    // number. A new text property needs a row here and no change to the loops.
    const std::pair<std::string_view, std::pair<E::Entry, bool>> textFields[] = {
        {"TxtValue", {E::Value, false}},
        {"TxtMemo", {E::Memo, false}},
        {"TxtHt", {E::Height, true}},
        {"TxtRotate", {E::Rotation, true}},
        {"TxtWidth", {E::Width, true}},
        {"TxtOblique", {E::Oblique, true}},
        {"TxtGenType", {E::GenerationType, false}},
        {"TxtJust", {E::Justification, false}},
        {"VertAlign", {E::VerticalAlignment, false}},
        {"TxtStyle", {E::Style, false}},
        {"TxtFont", {E::Font, false}},
        {"TxtBoxHt", {E::BoxHeight, true}},
        {"TxtBoxWd", {E::BoxWidth, true}},
        {"TxtRefWd", {E::ReferenceWidth, true}},
        {"TxtAttach", {E::Attachment, true}},
        {"TxtDir", {E::Direction, true}},
        {"LnSpace", {E::LineSpacingStyle, true}},
        {"SpaceFact", {E::SpacingFactor, true}},
    };
    // Fields the table lacks are left out of the list, so the work per row grows with the text
    // fields present and not with the length of the table above.
    for (const auto& [name, what] : textFields) {
      const int index = Find(name, f, info);
      if (index >= 0) text.push_back({index, what.first, what.second});
    }
    xdList = Find("XDList", f, info);
  }
};

/// The per-feature text record: the entries a row can fill start null, the entity colour follows "Color".
CadTextProperties TextRecordOf(const Row& row, const EntityFieldIndexes& fields) {
  CadTextProperties record;
  // These are bare positions in entries. Positions 7, 8, 9 and 15 are not in the list and keep
  // what the record was constructed with, unless a field sets them further down.
  for (std::size_t e : {0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20})
    record.entries[e] = Variant::Null();
  // Three cases: without a colour field the entry becomes null, with a usable value it takes that
  // value, and with a field whose value cannot be used it keeps the record's own default.
  if (fields.color < 0) {
    record[CadTextProperties::EntityColor] = Variant::Null();
  } else if (auto color = AcceptedShort(row, fields.color)) {
    record[CadTextProperties::EntityColor] = Variant(*color);
  }
  for (const auto& field : fields.text) {
    if (field.real) {
      if (auto value = AcceptedReal(row, field.index)) {
        // Of the numeric text entries the rotation alone is multiplied by kDegreeFactor.
        // WriteExportEntities applies the same factor to the "CadAngle" field, so the two must be
        // changed together.
        record[field.entry] = Variant(field.entry == CadTextProperties::Rotation ? *value * kDegreeFactor : *value);
      }
    } else if (auto value = AcceptedText(row, field.index)) {
      record[field.entry] = Variant(*value);
    }
  }
  return record;
}

/// How the sizes of an annotation class become drawing units; nothing for a class that is not annotation.
std::optional<AnnotationDisplay> AnnotationDisplayOf(Table& table) {
  // An empty result has a meaning to the caller: WriteExportEntities gets a null pointer and draws
  // each row from its own shape and not from a text element.
  if (!table.IsFeatureClass()) return std::nullopt;
  const auto properties = host::geodata::ReadAnnotationProperties(table);
  if (!properties || properties->featureType != host::geodata::kAnnotationFeatureType) return std::nullopt;
  return AnnotationDisplay{properties->referenceScale, MetresPerMapUnit(properties->units)};
}

/// A DWG or DXF version as users know it: "R14", "2000", "2004", "2007"; the code itself for any other.
std::string ReleaseOf(const std::string& code) {
  static constexpr std::pair<std::string_view, std::string_view> kReleases[] = {
      {"AC1014", "R14"}, {"AC1015", "2000"}, {"AC1018", "2004"}, {"AC1021", "2007"}};
  for (const auto& [c, release] : kReleases) {
    if (c == code) return std::string(release);
  }
  return code;
}

}  // namespace

// Takes the part after the last slash of either kind and cuts it at its first dot:
// "data\roads.v2.shp" becomes "roads". A dot in first place cuts nothing, so ".roads" stays whole,
// and a text that ends in a slash leaves no name and gets the default one.
std::string LayerNameOfInput(std::string_view text) {
  const std::size_t slash = text.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? text : text.substr(slash + 1));
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::string(kDefaultLayerName) : name;
}

std::string SeedFormatMismatch(std::string_view seedFormat, std::string_view outputKind) {
  const auto family = [](std::string_view format) { return format.starts_with("DGN") ? "DGN" : "DWG/DXF"; };
  // The string_view around one side makes this a comparison of characters; two plain char pointers
  // would be compared by address. An empty result means the seed suits, as a DXF seed does for a
  // DWG output.
  if (std::string_view(family(seedFormat)) == family(outputKind)) return {};
  return "It is a " + std::string(seedFormat.starts_with("DGN") ? "DGN" : seedFormat) + " drawing, and a " +
         std::string(outputKind) + " output can only start from a " +
         (outputKind == "DGN" ? "DGN seed." : "DWG or DXF seed.");
}

// Letter case does not matter: "plan.dxf" gives "DXF". An empty result means no known drawing
// extension, and ExportFeatureClass refuses such a group.
std::string DrawingKindOfPath(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  for (std::string_view kind : {"DWG", "DXF", "DGN"}) {
    if (EqualsNoCase(extension, "." + std::string(kind))) return std::string(kind);
  }
  return {};
}

std::string MissingFolderCause(const std::filesystem::path& output) {
  const std::filesystem::path folder = ReplacedFile(output).parent_path();
  std::error_code error;
  // A bare file name has no parent folder to test and passes. A folder that cannot be examined
  // fails the test and is then described by the line below.
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return {};
  return "the folder " + folder.string() +
         (std::filesystem::exists(folder, error) ? " is not a folder" : " does not exist");
}

std::filesystem::path DocumentPathOf(std::string_view value, const std::filesystem::path& namedOutput) {
  const std::filesystem::path path(value);
  if (path.is_absolute()) return path;
  // A relative document path is taken from the folder of the named output, not from the current
  // directory. With "out/run.dwg" as the output, "sub/../a.dwg" becomes "out/a.dwg". This works on
  // the text alone and asks nothing of the file system.
  return (namedOutput.parent_path() / path).lexically_normal();
}

void SkippedRows::Add(std::string_view kind, std::string_view cause) {
  ++total_;
  // Rows with the same kind and the same cause share one entry, so the warning grows with the
  // number of different reasons and not with the rows. The search is linear and keeps the entries
  // in the order in which they were first seen.
  for (Entry& entry : entries_) {
    if (entry.kind == kind && entry.cause == cause) {
      ++entry.count;
      return;
    }
  }
  entries_.push_back({std::string(kind), std::string(cause), 1});
}

// Two circles without a shape and one text without a place read as "2 Circle (it has no shape); 1
// Text (its text cannot be placed)", given those kinds and causes.
std::string SkippedRows::Describe() const {
  std::string text;
  for (const Entry& entry : entries_) {
    if (!text.empty()) text += "; ";
    text += std::to_string(entry.count) + " " + entry.kind + " (" + entry.cause + ")";
  }
  return text;
}

void CadExportEngine::Error(std::string text) {
  // Without a message sink the text is dropped; the caller still learns of the failure from the
  // returned status.
  if (settings_.Messages() != nullptr) settings_.Messages()->AddError(kFailCode, std::move(text));
}
void CadExportEngine::Message(std::string text) {
  if (settings_.Messages() != nullptr) settings_.Messages()->AddMessage(std::move(text));
}

// Collects object ids per document, not rows, and each group is searched again when it is written.
// No result at all tells the caller to export the table as one group, whereas an empty list, from
// a table without matching rows, leads to no drawing.
std::optional<std::vector<CadExportEngine::Group>> CadExportEngine::GroupByDocument(
    Table& table, const QueryFilter& filter, const GPFieldInfo* fieldInfo, const std::filesystem::path& namedOutput,
    const std::string& version) {
  SearchCursor cursor = table.Search(filter);
  const int docPath = Find("DocPath", cursor.GetFields(), fieldInfo);
  if (docPath <= 0) return std::nullopt;  // the same test as the check of the targets
  const int docVer = Find("DocVer", cursor.GetFields(), fieldInfo);
  std::vector<Group> groups;
  Group unnamed{namedOutput, {}, version};
  std::unordered_map<std::string, std::size_t> byPath;
  for (const Row& row : cursor) {
    auto path = AcceptedText(row, docPath);
    if (!path || path->empty()) {
      unnamed.ids.push_back(row.ObjectId());
      continue;
    }
    // The map holds positions in groups and not pointers, because push_back may move the groups.
    // The key is the path text exactly as the row has it, before it is resolved, so two spellings
    // of one path make two groups.
    auto [it, added] = byPath.emplace(*path, groups.size());
    if (added) {
      // The version comes from the group's first row, else from the run: nothing carries between groups.
      Group group{DocumentPathOf(*path, namedOutput), {}, version};
      if (auto docVersion = AcceptedText(row, docVer); docVersion && !docVersion->empty()) group.version = *docVersion;
      groups.push_back(std::move(group));
    }
    groups[it->second].ids.push_back(row.ObjectId());
  }
  // Rows without a document path go to the named output. Their group comes last, and is left out
  // when it has no rows so that no empty drawing is made for it.
  if (!unnamed.ids.empty()) groups.push_back(std::move(unnamed));
  return groups;
}

Status CadExportEngine::ExportFeatureClass(Table& table, const QueryFilter& filter, const GPFieldInfo* fieldInfo) {
  if (settings_.OutputPath().empty()) return Status::Fail;
  // With file names ignored, the rows are not searched for document paths, and all of them go to
  // the one named output.
  if (settings_.IgnoreFileNames()) return ExportGroup(table, filter, fieldInfo);
  return ExportFeatureClass(table, filter, fieldInfo,
                            GroupByDocument(table, filter, fieldInfo, settings_.OutputPath(), settings_.Version()));
}

Status CadExportEngine::ExportFeatureClass(Table& table, const QueryFilter& filter, const GPFieldInfo* fieldInfo,
                                           std::optional<std::vector<Group>> groups) {
  if (settings_.OutputPath().empty()) return Status::Fail;
  if (!groups) return ExportGroup(table, filter, fieldInfo);
  // These are copies because the loop overwrites the three settings for each group. They are put
  // back after it, so that a later export with the same settings starts from the run's own output.
  const std::filesystem::path namedOutput = settings_.OutputPath();
  const std::string runKind = settings_.OutputKind(), runVersion = settings_.Version();

  // A group that fails does not stop the ones after it; one failure among them is enough to make
  // the whole call fail.
  bool failed = false;
  for (Group& group : *groups) {
    // A drawing file's own extension decides its form, so a DXF is never written under a DWG name; and a row
    // never has a file written that is no drawing, whatever kind it names.
    const std::string extensionKind = DrawingKindOfPath(group.path);
    if (extensionKind.empty()) {
      Error(FormatText(kUnableToCreate, {group.path.string()}) + ": it is not a .dwg, .dxf or .dgn drawing, so its " +
            std::to_string(group.ids.size()) + (group.ids.size() == 1 ? " row is" : " rows are") + " not written");
      failed = true;
      continue;
    }
    // The copy keeps the other conditions of the caller's filter and takes the group's ids as its
    // own. Having ids is also what lets WriteExportDrawing keep a small group's rows in memory.
    QueryFilter groupFilter = filter;
    groupFilter.objectIds = std::move(group.ids);
    settings_.SetOutputPath(group.path);
    settings_.SetOutputKind(extensionKind);
    settings_.SetVersion(group.version);
    // ExportGroup has already reported its own error, so the failure is only remembered here.
    if (host::Failed(ExportGroup(table, groupFilter, fieldInfo))) failed = true;
  }
  settings_.SetOutputPath(namedOutput);
  settings_.SetOutputKind(runKind);
  settings_.SetVersion(runVersion);
  return failed ? Status::Fail : Status::Ok;
}

Status CadExportEngine::ExportGroup(Table& table, const QueryFilter& filter, const GPFieldInfo* fieldInfo) {
  const std::string path = settings_.OutputPath().string();
  if (path.empty()) {
    Error(host::framework::LoadText(kNoOutputName));
    return Status::Fail;
  }
  // The exit for every failure after the name check: it removes the half-made working copy, adds
  // the reason left in cause_ if there is one, and clears it so that the next group does not
  // report it again.
  const auto unable = [&] {
    DiscardWorkingOutput();
    Error(FormatText(kUnableToCreate, {path}) + (cause_.empty() ? "" : ": " + cause_));
    cause_.clear();
    return Status::Fail;
  };
  // A folder that is not there is said in those words, before any seed is read.
  if (std::string missing = MissingFolderCause(settings_.OutputPath()); !missing.empty()) {
    cause_ = std::move(missing);
    return unable();
  }
  if (host::Failed(CreateOutputFromSeed())) return unable();
  Message(FormatText(kExportingTo, {path}));
  // The working copy is moved into place only after the drawing was written and saved. With a
  // seed, a failure before that point leaves nothing under the output's name.
  if (host::Failed(WriteExportDrawing(table, filter, fieldInfo)) || !PlaceWorkingOutput()) return unable();
  return Status::Ok;
}

std::string CadExportEngine::Shown(std::string text) const {
  if (workingPath_.empty()) return text;
  const std::string hidden = workingPath_.string(), output = settings_.OutputPath().string();
  // The search goes on behind the inserted text. Starting over from the front would not end if the
  // output path itself contained the hidden one.
  for (std::size_t at = text.find(hidden); at != std::string::npos; at = text.find(hidden, at + output.size())) {
    text.replace(at, hidden.size(), output);
  }
  return text;
}

bool CadExportEngine::PlaceWorkingOutput() {
  // No working path means the drawing was saved under its own name, as when it existed before or
  // was made without a seed, so there is nothing to move.
  if (workingPath_.empty()) return true;
  try {
    RenameOver(workingPath_, settings_.OutputPath());
  } catch (const FileError& error) {
    cause_ = Shown(error.what());
    return false;
  }
  // After the move the old name no longer exists; clearing it keeps Shown and DiscardWorkingOutput
  // from acting on it for the next group.
  workingPath_.clear();
  return true;
}

void CadExportEngine::DiscardWorkingOutput() {
  // The drawing is let go before its file is removed, since Windows may refuse to delete a file
  // that is still open.
  settings_.SetOutputDrawing(nullptr);
  if (workingPath_.empty()) return;
  std::error_code ignored;
  // Called on the way out of a failure, so a file that cannot be removed, or was not made yet,
  // adds no second error.
  std::filesystem::remove(workingPath_, ignored);
  workingPath_.clear();
}

// Leaves an open, writable drawing in settings_ by one of three ways, tried in this order: the
// output that already exists, a new empty drawing when no seed is named, or a converted copy of
// the seed. A drawing left from an earlier group is dropped first.
Status CadExportEngine::CreateOutputFromSeed() {
  settings_.SetOutputDrawing(nullptr);
  const std::filesystem::path& output = settings_.OutputPath();
  std::unique_ptr<mbx::cad::CadDrawing> drawing;
  std::error_code error;
  if (std::filesystem::exists(output, error)) {
    // An existing output wins over the seed: appending adds to what it holds.
    const Status status = access_.OpenCadDrawing(drawing, output, false);
    if (host::Succeeded(status)) {
      // An append adds to the drawing as it is: it keeps its own format and version, which the user is told when
      // the output type names others.
      const std::string format = drawing->GetFormat(), version = drawing->GetVersion();
      const std::string& wantedFormat = settings_.OutputKind();
      const std::string& wantedVersion = settings_.Version();
      // The warning compares DWG and DXF alone and stays silent when either side is DGN. A run
      // that names no version accepts any: a DWG of release 2000 draws no warning from a plain DWG
      // run, but does from a DWG run for 2004.
      if (settings_.Messages() != nullptr && wantedFormat != "DGN" && format != "DGN" &&
          (format != wantedFormat || (!wantedVersion.empty() && version != wantedVersion))) {
        settings_.Messages()->AddWarning(output.string() + " is a " + format + " " + ReleaseOf(version) +
                                         " drawing and keeps its version: what is appended to it is saved as " +
                                         format + " " + ReleaseOf(version) + ", not as the " + wantedFormat + " " +
                                         ReleaseOf(wantedVersion) + " of the output type");
      }
      settings_.SetOutputDrawing(std::move(drawing));
    } else {
      // Left for ExportGroup, which adds it to the message that the output could not be created.
      cause_ = "it exists, and cannot be read as a drawing and written to";
    }
    return status;
  }
  const std::filesystem::path& seed = settings_.SeedPath();
  if (seed.empty()) {
    if (settings_.OutputKind() == "DGN") return Status::Fail;  // DGN output needs a seed
    // A new drawing is first written when it is saved, and that save replaces nothing until it is whole.
    if (host::Failed(access_.CreateCadDrawing(drawing, output, settings_.OutputKind(), settings_.Version()))) {
      return Status::Fail;
    }
    settings_.SetOutputDrawing(std::move(drawing));
    return Status::Ok;
  }
  try {
    // The seed's copy is built under a temporary name and gets the output's name in
    // PlaceWorkingOutput, so no unfinished drawing is seen there in the meantime.
    workingPath_ = SiblingTemporaryPath(output);
  } catch (const FileError& failure) {
    cause_ = failure.what();
    return Status::Fail;
  }
  workingPath_ += output.extension();  // the drawing's kind goes by its extension
  // From here on workingPath_ is set although its file may not exist yet; DiscardWorkingOutput,
  // which follows each failure, copes with both.
  if (!IsRegularFile(seed)) return Status::Fail;
  // The seed is only read: its copy is what gets written.
  std::unique_ptr<mbx::cad::CadDrawing> seedDrawing;
  if (host::Failed(access_.OpenCadDrawing(seedDrawing, seed, true))) {
    Error(FormatText(kOpenSeed, {seed.string()}) + " It cannot be read as a drawing.");
    return Status::Fail;
  }
  if (!seedDrawing->IsOpen()) {
    Error(FormatText(kInvalidSeed, {seed.string()}));
    return Status::Fail;
  }
  // The output takes the format and version of the output type: a DXF seed becomes a DWG drawing and the other way
  // round, through the drawing model. A seed of the other family cannot, and is refused with both formats named.
  const std::string& kind = settings_.OutputKind();
  // This must come before the format is set below, because it compares the format the seed was
  // read with.
  if (const std::string mismatch = SeedFormatMismatch(seedDrawing->GetFormat(), kind); !mismatch.empty()) {
    Error(FormatText(kOpenSeed, {seed.string()}) + " " + mismatch);
    return Status::Fail;
  }
  if (kind != "DGN") {
    seedDrawing->SetFormat(kind);
    if (!settings_.Version().empty()) seedDrawing->SetVersion(settings_.Version());
  }
  // Remembers how many warnings there were before the save, so that only newer ones are passed on.
  // With 2 before and 5 after, those at positions 2, 3 and 4 are told.
  const std::size_t warnedOnReading = seedDrawing->Warnings().size();
  if (!seedDrawing->SaveDrawingAs(workingPath_)) {
    std::string text = FormatText(kCreateFromSeed, {output.string(), seed.string()});
    if (!seedDrawing->LastError().empty()) text += " " + Shown(seedDrawing->LastError());
    Error(std::move(text));
    return Status::Fail;
  }
  // What the seed's change of version left out is told, so that nothing is lost in silence.
  if (settings_.Messages() != nullptr) {
    const auto& warnings = seedDrawing->Warnings();
    for (std::size_t i = warnedOnReading; i < warnings.size(); ++i) {
      settings_.Messages()->AddWarning(seed.string() + ": " + warnings[i]);
    }
  }
  // The seed's drawing is released before the saved copy is opened again, this time for writing;
  // later steps work on the copy alone.
  seedDrawing.reset();
  const Status status = access_.OpenCadDrawing(drawing, workingPath_, false);
  if (host::Succeeded(status)) settings_.SetOutputDrawing(std::move(drawing));
  return status;
}

Status CadExportEngine::WriteExportDrawing(Table& table, const QueryFilter& filter, const GPFieldInfo* fieldInfo) {
  SkippedRows skipped, changed;
  std::map<std::string, std::string> renamed;
  try {
    // Without ids the number of rows is not known beforehand, so such a filter is searched twice.
    // With ids the limit is inclusive: 10,000 are kept, 10,001 are read again.
    const bool keep = filter.objectIds && filter.objectIds->size() <= kRowsKeptForTheEntities;
    std::vector<Row> kept;
    std::shared_ptr<const host::geodata::Fields> fields;
    {
      // The block ends this first search before the second one for the entities is opened.
      SearchCursor layers = table.Search(filter);
      if (keep) {
        auto keeping = std::make_unique<KeepingRows>(std::move(layers), kept);
        // The fields are taken now because the next line gives the source away to the cursor. They
        // are needed again for the KeptRows source.
        fields = keeping->GetFields();
        layers = SearchCursor(std::move(keeping));
      }
      WriteExportLayers(layers, fieldInfo, renamed);
      // The layers may be told from the first row alone; the entities need them all.
      for (Row rest; keep && layers.Next(rest);) {
      }
    }
    const std::optional<AnnotationDisplay> annotation = AnnotationDisplayOf(table);
    SearchCursor entities =
        keep ? SearchCursor(std::make_unique<KeptRows>(fields, std::move(kept))) : table.Search(filter);
    // The entities come after the layers, so the layers they name are already in the drawing, and
    // both passes use the same drawing in settings_.
    WriteExportEntities(entities, fieldInfo, annotation ? &*annotation : nullptr, skipped, changed);
  } catch (const host::geodata::GeodataError& error) {
    // Rows that could not be read to the end leave an incomplete drawing, which is dropped here
    // without being saved.
    settings_.SetOutputDrawing(nullptr);
    Error(error.what());
    return Status::Fail;
  }
  // Takes the drawing out of settings_, so it is destroyed when this method returns. ExportGroup
  // renames the file after that, when the drawing no longer holds it.
  std::unique_ptr<mbx::cad::CadDrawing> drawing = settings_.TakeOutputDrawing();
  if (!drawing) return Status::Fail;
  const bool saved = drawing->SaveToOwnPath();
  // The reason is read before the drawing is closed and has the temporary path replaced by the
  // output's, which is the name the user knows.
  if (!saved) cause_ = Shown(drawing->LastError());
  drawing->Close();
  // The warnings below are given whether or not the save succeeded, as they describe the rows and
  // not the file.
  if (!renamed.empty() && settings_.Messages() != nullptr) {
    std::string text = std::to_string(renamed.size());
    text.append(" layer names were changed to names that a ").append(drawing->GetFormat());
    text.append(" drawing allows, in ").append(settings_.OutputPath().string()).append(": ");
    text.append(DescribeRenamed(renamed));
    settings_.Messages()->AddWarning(std::move(text));
  }
  if (skipped.Total() > 0 && settings_.Messages() != nullptr) {
    settings_.Messages()->AddWarning(std::to_string(skipped.Total()) + " features could not be written to " +
                                     settings_.OutputPath().string() + ": " + skipped.Describe());
  }
  if (changed.Total() > 0 && settings_.Messages() != nullptr) {
    settings_.Messages()->AddWarning(settings_.OutputPath().string() +
                                     ": features written otherwise than their rows give them: " + changed.Describe());
  }
  return saved ? Status::Ok : Status::Fail;
}

void CadExportEngine::WriteExportLayers(SearchCursor& cursor, const GPFieldInfo* fieldInfo,
                                        std::map<std::string, std::string>& renamed) {
  mbx::cad::CadDrawing* drawing = settings_.OutputDrawing();
  Row row;
  // Without a drawing or a first row no layer is made. The row read here is the first one the loop
  // below handles, hence its do-while form.
  if (drawing == nullptr || !cursor.Next(row)) return;
  const auto& fields = cursor.GetFields();
  const int name = Find("LyrName", fields, fieldInfo), layer = Find("Layer", fields, fieldInfo);
  // The drawing gives the record the name the layer took, which differs where the format allows no other.
  auto add = [&](mbx::cad::CadLayerRecord& record, const std::string& layerName) {
    record.SetName(layerName);
    drawing->AddLayer(record);
    // A layer that ended up as "0" is not listed as renamed. emplace keeps the first entry, so a
    // name met in many rows is told once.
    if (record.GetName() != layerName && record.GetName() != "0") renamed.emplace(layerName, record.GetName());
  };
  auto addNamed = [&](const std::string& layerName) {
    std::unique_ptr<mbx::cad::CadLayerRecord> record;
    if (!drawing->CreateLayer(record)) return false;
    add(*record, layerName);
    return true;
  };
  // With neither layer field, no row can name a layer, so the input's own layer is enough and the
  // remaining rows are not read here.
  if (name < 0 && layer < 0) {
    addNamed(settings_.LayerName());
    return;
  }
  const int color = Find("LyrColor", fields, fieldInfo), lineWt = Find("LyrLineWt", fields, fieldInfo),
            lineType = Find("LyrLnType", fields, fieldInfo), frozen = Find("LyrFrzn", fields, fieldInfo),
            locked = Find("LyrLock", fields, fieldInfo), on = Find("LyrOn", fields, fieldInfo),
            vpFrozen = Find("LyrVPFrzn", fields, fieldInfo), plot = Find("LvlPlot", fields, fieldInfo),
            description = Find("LvlDesc", fields, fieldInfo);
  bool unnamedSeen = false;
  do {
    // A missing field reads as empty text, so a table with just one of the two fields needs no
    // special case.
    const std::string first = mbx::cad::Trimmed(AcceptedText(row, name).value_or(""));
    const std::string second = mbx::cad::Trimmed(AcceptedText(row, layer).value_or(""));
    if (first.empty() && second.empty()) {
      unnamedSeen = true;
      // In a do-while loop continue jumps to the condition, so the cursor still moves on to the
      // next row.
      continue;
    }
    std::unique_ptr<mbx::cad::CadLayerRecord> record;
    if (!drawing->CreateLayer(record)) return;
    // Starts from the new record's own flags, so a flag without a field or a usable value keeps
    // its default.
    auto flags = record->GetFlags();
    if (description >= 0) record->SetDescription(AcceptedText(row, description).value_or(""));
    if (auto value = Accepted(row, color, VariantType::Int32)) {
      record->SetColor(static_cast<std::uint16_t>(value->AsInt32().value_or(0)));
    }
    if (auto value = Accepted(row, lineWt, VariantType::Int32)) {
      record->SetLineWt(static_cast<std::int16_t>(value->AsInt32().value_or(0)));
    }
    if (auto value = AcceptedText(row, lineType)) record->SetLinetype(*value);
    if (auto v = AcceptedBool(row, frozen)) flags.frozen = *v;
    if (auto v = AcceptedBool(row, locked)) flags.locked = *v;
    if (auto v = AcceptedBool(row, on)) flags.on = *v;
    if (auto v = AcceptedBool(row, vpFrozen)) flags.frozenInNewViewports = *v;
    if (auto v = AcceptedBool(row, plot)) flags.plot = *v;
    record->SetFlags(flags);
    // A row that gives two names makes two layers with the same properties. add sets the name anew
    // each time, because AddLayer may have changed it in the record.
    for (const std::string* layerName : {&first, &second}) {
      if (!layerName->empty()) add(*record, *layerName);
    }
  } while (cursor.Next(row));
  // Made once after the loop, however many rows lack a name; WriteExportEntities puts those rows
  // on this layer.
  if (unnamedSeen) addNamed(settings_.LayerName());
}

void CadExportEngine::WriteExportEntities(SearchCursor& cursor, const GPFieldInfo* fieldInfo,
                                          const AnnotationDisplay* annotation, SkippedRows& skipped,
                                          SkippedRows& changed) {
  mbx::cad::CadDrawing* drawing = settings_.OutputDrawing();
  if (drawing == nullptr) return;
  // The lookups are made once per cursor and not per row, as each is a search through the field
  // names.
  const EntityFieldIndexes f(cursor.GetFields(), fieldInfo);
  Row row;
  while (cursor.Next(row)) {
    const std::optional<std::string> typeName = AcceptedText(row, f.type);
    // The trimmed kind is used for messages and for SetRowKind; it stays empty for a row that
    // names none, and the messages then fall back on another word.
    const std::string named = typeName ? mbx::cad::Trimmed(*typeName) : std::string();
    if (!row.HasShape() || row.Shape().IsEmpty()) {
      skipped.Add(named.empty() ? "feature" : named, "it has no shape");
      continue;
    }
    // A copy, because ApplyElevation may change every height in it.
    geo::Geometry shape = row.Shape();
    std::int32_t kind = 0;
    if (typeName) kind = drawing->TypeNameToCode(*typeName);
    // Code 0 stands for no kind, whether the row names none or names one the drawing does not
    // know; the shape then decides.
    if (kind == 0) kind = drawing->GeometryTypeToEntityType(&shape);
    std::unique_ptr<mbx::cad::CadEntity> entity;
    if (!drawing->CreateEntityByKind(kind, entity) || !entity) {
      skipped.Add(named.empty() ? std::string(ShapeName(shape.Type())) : named,
                  "the export writes no entity of this kind to a " + drawing->GetFormat() + " drawing");
      continue;
    }
    // Why an adapter wrote nothing, in its own words where it gave them.
    const auto refused = [&] {
      // Counts the row as skipped but does not leave the loop by itself, so the notices of a
      // refused entity are still collected below.
      const std::string& cause = entity->ExportRefusal();
      skipped.Add(entity->GetTypeName(), cause.empty() ? "its shape does not suit this kind" : cause);
    };
    // "Layer" names the layer, "LyrName" stands in for a "Layer" without a value; a row that names none goes on the
    // input's own layer, which the layer rows make for exactly such rows.
    std::string layerName;
    if (f.layer >= 0) {
      if (auto text = AcceptedText(row, f.layer)) {
        layerName = mbx::cad::Trimmed(*text);
      } else if (auto name = AcceptedText(row, f.layerName)) {
        layerName = mbx::cad::Trimmed(*name);
      }
    }
    entity->SetLayer(layerName.empty() ? settings_.LayerName() : layerName);
    entity->SetRowKind(named);
    // Each property is set only where the row has a usable value; otherwise the entity keeps its
    // own default. They are all set before the geometry is handed over, since that call writes the
    // entity.
    if (auto v = AcceptedText(row, f.cadModel)) entity->SetCadModel(*v);
    if (auto v = AcceptedShort(row, f.color)) entity->SetColor(*v);
    if (auto v = AcceptedShort(row, f.fillColor)) entity->SetFillColor(*v);
    if (auto v = AcceptedShort(row, f.lineWt)) entity->SetLineWt(*v);
    if (auto v = AcceptedText(row, f.linetype)) entity->SetLinetype(*v);
    if (auto v = AcceptedReal(row, f.ltScale)) entity->SetLTScale(*v);
    if (auto v = AcceptedReal(row, f.width)) entity->SetWidth(*v);
    if (auto v = AcceptedReal(row, f.thickness)) entity->SetThickness(*v);
    if (auto v = AcceptedReal(row, f.angle)) entity->SetCadAngle(*v * kDegreeFactor);
    if (auto v = AcceptedReal(row, f.extX)) entity->SetExtX(*v);
    if (auto v = AcceptedReal(row, f.extY)) entity->SetExtY(*v);
    if (auto v = AcceptedReal(row, f.extZ)) entity->SetExtZ(*v);
    if (auto v = AcceptedText(row, f.refName)) entity->SetRefName(*v);
    if (auto v = AcceptedText(row, f.cls)) entity->SetClass(*v);
    if (auto v = AcceptedReal(row, f.scaleX)) entity->SetScaleX(*v);
    if (auto v = AcceptedReal(row, f.scaleY)) entity->SetScaleY(*v);
    if (auto v = AcceptedReal(row, f.scaleZ)) entity->SetScaleZ(*v);
    if (auto v = AcceptedText(row, f.xdList)) entity->SetXDList(*v);
    double elevation = AcceptedReal(row, f.elevation).value_or(ShapeZ(shape));
    // The "Elevation" field can itself hold NaN, which value_or lets through; the height from the
    // shape has already been cleared of it.
    if (std::isnan(elevation)) elevation = 0.0;
    entity->SetElevation(elevation);
    if (auto v = AcceptedShort(row, f.gGroup)) entity->SetGGroup(*v);
    // A fresh record for each row, so no text property of one row reaches the next.
    CadTextProperties record = TextRecordOf(row, f);
    const RowView view(row, fieldInfo);
    // Annotation rows take a branch of their own and end with continue, so their box is not
    // written as an entity.
    if (annotation != nullptr) {
      // The text is placed by its element; the feature's own shape is only its measured box.
      const host::geodata::TextElement element = host::geodata::GetAnnotationValues(row).element;
      ReadTextElementProperties(element, *annotation, record);
      std::optional<geo::Geometry> point = PlaceExportText(element, *annotation, &shape, record);
      // A missing text is named as the cause before a missing place, also when both apply.
      if (!point || element.text.empty()) {
        skipped.Add("annotation", element.text.empty() ? "it has no text" : "its text cannot be placed");
        continue;
      }
      // The point from the element replaces the shape, so it needs the elevation too.
      ApplyElevation(*point, elevation);
      if (!entity->StoreNewEntity(*point, record)) refused();
      for (const std::string& notice : entity->ExportNotices())
        changed.Add(named.empty() ? entity->GetTypeName() : named, notice);
      continue;
    }
    ApplyElevation(shape, elevation);
    if (!entity->SetFromGeometry(shape, &record, &view)) refused();
    // Asked for after a refusal as well, so one row can appear both among the skipped and among
    // the changed.
    for (const std::string& notice : entity->ExportNotices())
      changed.Add(named.empty() ? entity->GetTypeName() : named, notice);
  }
}

}  // namespace mbx::tools::cad
