#include "cad/source/drawing_annotation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cad/source/drawing_texts.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/ogr_store.h"
#include "host/geodata/sql_filter.h"

namespace mbx::cad::source {

namespace {

namespace gd = host::geodata;
using host::Status;
using host::Variant;

bool IsDrawingFile(const host::FileSystemPath& path) {
  const std::string extension = path.Extension();
  return path.IsFile() &&
         (EqualsNoCase(extension, "dwg") || EqualsNoCase(extension, "dxf") || EqualsNoCase(extension, "dgn"));
}

gd::Field MakeField(std::string name, gd::FieldType type, std::int32_t length = 0) {
  gd::Field field;
  field.name = std::move(name);
  field.type = type;
  field.length = length;
  return field;
}

std::shared_ptr<const gd::Fields> TextFields() {
  gd::Fields fields;
  gd::Field id = MakeField("OBJECTID", gd::FieldType::ObjectId);
  id.nullable = false;
  fields.Append(std::move(id));
  gd::Field shape = MakeField("SHAPE", gd::FieldType::Geometry);
  shape.geometryDef = gd::GeometryDef{host::geometry::GeometryType::Point, false, false, {}};
  fields.Append(std::move(shape));
  fields.Append(MakeField("Entity", gd::FieldType::String, 32));
  fields.Append(MakeField("Handle", gd::FieldType::String, 16));
  fields.Append(MakeField("Layer", gd::FieldType::String, 255));
  fields.Append(MakeField("Color", gd::FieldType::SmallInteger));
  return std::make_shared<const gd::Fields>(std::move(fields));
}

[[noreturn]] void RefuseWrite(const std::string& name) {
  throw gd::GeodataError(Status::AccessDenied, "The texts of the drawing " + name + " are read-only");
}

class DrawingAnnotationTable;

/// A drawing seen as a workspace: its texts under "Annotation", anything else through the ordinary reader.
class DrawingWorkspace final : public gd::Workspace, public std::enable_shared_from_this<DrawingWorkspace> {
 public:
  DrawingWorkspace(host::FileSystemPath path, gd::OpenMode mode) : path_(std::move(path)), mode_(mode) {}

  gd::WorkspaceKind Kind() const override { return gd::WorkspaceKind::ReadOnlySource; }
  const host::FileSystemPath& Path() const override { return path_; }
  bool IsReadOnly() const override { return true; }
  gd::NameRules GetNameRules() const override { return {}; }

  std::vector<gd::DatasetEntry> Datasets() override {
    std::vector<gd::DatasetEntry> entries{{std::string(kDrawingAnnotationName), gd::DatasetKind::FeatureClass, ""}};
    try {
      for (auto& entry : Ordinary().Datasets())
        if (!EqualsNoCase(entry.name, kDrawingAnnotationName)) entries.push_back(std::move(entry));
    } catch (const gd::GeodataError&) {
      // A drawing that only we can read still has its texts.
    }
    return entries;
  }

  std::shared_ptr<gd::Table> OpenTable(std::string_view name) override;
  std::shared_ptr<gd::Table> CreateTable(std::string_view, const gd::Fields&, const gd::CreateOptions&) override {
    RefuseWrite(path_.Text());
  }
  void DeleteDataset(std::string_view, gd::DatasetKind) override { RefuseWrite(path_.Text()); }
  std::vector<std::string> FeatureDatasets() override { return {}; }
  void CreateFeatureDataset(std::string_view, const host::geometry::SpatialReference&) override {
    RefuseWrite(path_.Text());
  }
  host::geometry::SpatialReference FeatureDatasetReference(std::string_view) override { return {}; }
  std::vector<gd::Domain> Domains() override { return {}; }
  void AddDomain(const gd::Domain&) override { RefuseWrite(path_.Text()); }

 private:
  gd::Workspace& Ordinary() {
    if (!ordinary_) ordinary_ = gd::OgrWorkspace::Open(path_, gd::WorkspaceKind::ReadOnlySource, mode_);
    return *ordinary_;
  }

  host::FileSystemPath path_;
  gd::OpenMode mode_;
  std::shared_ptr<gd::Workspace> ordinary_;
};

class DrawingAnnotationTable final : public gd::Table, public gd::AnnotationTextSource {
 public:
  explicit DrawingAnnotationTable(std::shared_ptr<gd::Workspace> workspace)
      : workspace_(std::move(workspace)), fields_(TextFields()) {
    geometryDef_ = *fields_->At(1).geometryDef;
  }

  // Table
  const std::string& Name() const override { return name_; }
  std::string FeatureDataset() const override { return {}; }
  gd::Workspace& GetWorkspace() const override { return *workspace_; }
  const gd::Fields& GetFields() const override { return *fields_; }
  const gd::GeometryDef* GetGeometryDef() const override { return &geometryDef_; }

  gd::SearchCursor Search(const gd::QueryFilter& filter) override {
    return gd::SearchCursor(std::make_unique<Rows>(*this, Matching(filter)));
  }
  gd::InsertCursor Insert() override { RefuseWrite(workspace_->Path().Text()); }
  gd::UpdateCursor Update(const gd::QueryFilter&) override { RefuseWrite(workspace_->Path().Text()); }
  std::int64_t RowCount(const gd::QueryFilter& filter) override {
    return static_cast<std::int64_t>(Matching(filter).size());
  }
  host::WKSEnvelope Extent() override {
    host::WKSEnvelope envelope;
    for (const DrawingText& text : Texts())
      if (HasPlace(text)) envelope.Expand(text.element.anchor);
    return envelope;
  }
  void AddField(const gd::Field&) override { RefuseWrite(workspace_->Path().Text()); }
  void SetFieldAlias(std::string_view, std::string_view) override { RefuseWrite(workspace_->Path().Text()); }
  std::vector<gd::IndexDef> Indexes() override { return {}; }
  void AddIndex(const gd::IndexDef&) override { RefuseWrite(workspace_->Path().Text()); }
  void CreateSpatialIndex() override { RefuseWrite(workspace_->Path().Text()); }
  bool HasSpatialIndex() override { return false; }
  gd::Subtypes GetSubtypes() override { return {}; }
  void SetSubtypes(const gd::Subtypes&) override { RefuseWrite(workspace_->Path().Text()); }

  // AnnotationTextSource
  const gd::Fields& AttributeFields() const override { return *fields_; }
  const host::geometry::SpatialReference& SpatialReference() const override { return geometryDef_.spatialReference; }
  std::int64_t TextCount(const gd::QueryFilter& filter) override { return RowCount(filter); }
  void ReadTexts(const gd::QueryFilter& filter, const std::function<bool(const gd::SourceText&)>& visit) override {
    gd::Row row(fields_);
    for (const std::size_t index : Matching(filter)) {
      Fill(index, row);
      const DrawingText& text = Texts()[index];
      if (!visit(gd::SourceText{&row, text.element, text.symbolId})) return;
    }
  }

 private:
  /// Yields the rows at the given indexes.
  class Rows final : public gd::RowSource {
   public:
    Rows(const DrawingAnnotationTable& table, std::vector<std::size_t> indexes)
        : table_(table), indexes_(std::move(indexes)) {}
    const std::shared_ptr<const gd::Fields>& GetFields() const override { return table_.fields_; }
    bool Next(gd::Row& row) override {
      if (next_ >= indexes_.size()) return false;
      if (row.SharedFields() != table_.fields_) row = gd::Row(table_.fields_);
      table_.Fill(indexes_[next_++], row);
      return true;
    }

   private:
    const DrawingAnnotationTable& table_;
    std::vector<std::size_t> indexes_;
    std::size_t next_ = 0;
  };

  /// The texts, read on first use: asking what the class is must not read a whole drawing.
  const std::vector<DrawingText>& Texts() const {
    if (!texts_) {
      try {
        texts_ = ReadDrawingTexts(std::filesystem::path(workspace_->Path().Text()));
      } catch (const std::exception& error) {
        throw gd::GeodataError(Status::FileNotFound, error.what());
      }
    }
    return *texts_;
  }

  static bool HasPlace(const DrawingText& text) {
    return std::isfinite(text.element.anchor.x) && std::isfinite(text.element.anchor.y);
  }

  void Fill(std::size_t index, gd::Row& row) const {
    const DrawingText& text = Texts()[index];
    row.Clear();
    row.SetObjectId(static_cast<std::int64_t>(index) + 1);
    row.SetValue(0, Variant(static_cast<std::int32_t>(index) + 1));
    row.SetValue(2, Variant(text.entity));
    row.SetValue(3, Variant(text.handle));
    row.SetValue(4, Variant(text.layer));
    row.SetValue(5, Variant(text.color));
    if (HasPlace(text))
      row.SetShape(host::geometry::Geometry::MakePoint({text.element.anchor.x, text.element.anchor.y}));
  }

  std::vector<Variant> Values(std::size_t index) const {
    const DrawingText& text = Texts()[index];
    return {Variant(static_cast<std::int32_t>(index) + 1),
            Variant(Variant::NullValue{}),
            Variant(text.entity),
            Variant(text.handle),
            Variant(text.layer),
            Variant(text.color)};
  }

  std::vector<std::size_t> Matching(const gd::QueryFilter& filter) const {
    std::vector<std::size_t> indexes;
    const std::vector<DrawingText>& texts = Texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const DrawingText& text = texts[i];
      if (filter.extent) {
        if (!HasPlace(text) || text.element.anchor.x < filter.extent->xMin ||
            text.element.anchor.x > filter.extent->xMax || text.element.anchor.y < filter.extent->yMin ||
            text.element.anchor.y > filter.extent->yMax)
          continue;
      }
      if (filter.objectIds && std::find(filter.objectIds->begin(), filter.objectIds->end(),
                                        static_cast<std::int64_t>(i) + 1) == filter.objectIds->end())
        continue;
      indexes.push_back(i);
    }
    if (filter.whereClause.empty()) return indexes;
    // The clause over the attribute fields, in the one dialect every store uses.
    std::vector<gd::Field> columns;
    for (std::size_t i = 0; i < fields_->Count(); ++i)
      if (fields_->At(i).type != gd::FieldType::Geometry) columns.push_back(fields_->At(i));
    gd::SqlFilter sql(columns, filter.whereClause);
    for (const std::size_t i : indexes) {
      std::vector<Variant> values = Values(i);
      values.erase(values.begin() + 1);  // the shape is no column
      sql.Add(static_cast<std::int64_t>(i) + 1, values);
    }
    std::vector<std::size_t> passing;
    for (const std::int64_t id : sql.Matching()) passing.push_back(static_cast<std::size_t>(id - 1));
    return passing;
  }

  std::shared_ptr<gd::Workspace> workspace_;
  std::shared_ptr<const gd::Fields> fields_;
  gd::GeometryDef geometryDef_;
  mutable std::optional<std::vector<DrawingText>> texts_;
  std::string name_{kDrawingAnnotationName};
};

std::shared_ptr<gd::Table> DrawingWorkspace::OpenTable(std::string_view name) {
  if (!EqualsNoCase(name, kDrawingAnnotationName)) return Ordinary().OpenTable(name);
  return std::make_shared<DrawingAnnotationTable>(shared_from_this());
}

}  // namespace

std::shared_ptr<host::geodata::Table> OpenDrawingAnnotation(const host::FileSystemPath& drawing) {
  if (!IsDrawingFile(drawing))
    throw gd::GeodataError(Status::FileNotFound, drawing.Text() + " is not a .dwg, .dxf or .dgn drawing");
  return std::make_shared<DrawingWorkspace>(drawing, gd::OpenMode::ReadOnly)->OpenTable(kDrawingAnnotationName);
}

void RegisterDrawingAnnotationOpener() {
  static const bool registered = [] {
    gd::RegisterWorkspaceOpener(
        [](const host::FileSystemPath& path, gd::OpenMode mode) -> std::shared_ptr<gd::Workspace> {
          if (!IsDrawingFile(path)) return nullptr;
          return std::make_shared<DrawingWorkspace>(path, mode);
        });
    return true;
  }();
  (void)registered;
}

}  // namespace mbx::cad::source
