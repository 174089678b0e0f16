/*
 * Feeds input classes to a topology engine through callbacks and writes the graph it builds as the
 * layers of a coverage. The callbacks depend on each other: listing the classes registers their
 * names, opening a name gives a class handle, that handle gives a feature iterator, and the
 * iterator hands out converted features. The registry, the open classes, the open iterators and a
 * count of live features are the state they share. Failures in a callback are returned or thrown
 * as engine statuses, and BuildCoverage turns them into host statuses and messages. Once the
 * engine has succeeded, Write describes each layer by its fields and a row maker, and the rows are
 * produced while the store writes.
 */
#include "tools/coverage/coverage_builder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/utf8.h"
#include "host/framework/gp_function_base.h"
#include "host/framework/text_table.h"
#include "host/geodata/coverage_store.h"
#include "host/geodata/geodata_error.h"
#include "host/geometry/even_odd.h"
#include "host/geometry/shape_record.h"
#include "tools/coverage/coverage_items.h"
#include "tools/coverage/coverage_subclasses.h"
#include "tools/coverage/curve_points.h"
#include "tools/coverage/retrieval_query.h"

namespace mbx::tools::coverage {

using host::Status;
using host::topology::BuiltCoverage;
using host::topology::CoverageClass;
using host::topology::EngineClassName;
using host::topology::EngineFeature;
using host::topology::EngineStatus;

namespace {

constexpr host::framework::TextId kOutOfMemory = 2019, kUnexpectedEngineError = 2020, kReading = 2106, kCracking = 2107,
                                  kAssembling = 2108;
// The second number is the code. StatusOfEngine looks at the code alone, so kCancelled must carry
// kEngineCancelled to end as an abort, while the others end as failures.
constexpr EngineStatus kBadHandle{1, 6}, kCursorFailed{1, 23}, kAllRefused{1, 44}, kNoClasses{1, 49},
    kCancelled{1, host::topology::kEngineCancelled};

// Shared by the builders of the process, so that each one names its own graph: the first is
// GRAPH0, the next GRAPH1.
std::uint64_t graphCounter = 0;

/// The coverage type an input becomes, or nullopt with the reason when the engine cannot take it.
std::optional<std::string> RefusalOf(const CoverageInputDescriptor& input) {
  using host::geometry::GeometryType;
  // An empty result means the input is accepted; a string is the reason for refusing it, worded to
  // follow "cannot be built: ". A class without a geometry definition is handled like one of no
  // single type.
  const host::geodata::GeometryDef* def = input.featureClass->GetGeometryDef();
  const GeometryType type = def != nullptr ? def->type : GeometryType::Null;
  // A class that takes any geometry may hold curves of every kind, but the engine reads a class by its one type.
  const auto lacking = [type](std::string_view what) {
    return type == GeometryType::Null
               ? "its class has no single geometry type; a coverage input needs a class of points, lines or polygons"
               : "it holds no " + std::string(what);
  };
  // Polygon classes may also serve as line inputs, since their boundaries are lines, but lines
  // never serve as polygons. An arc input of polygons passes, and a region input of polylines is
  // refused.
  switch (input.classCode) {
    case CoverageClass::Arc:
    case CoverageClass::Route:
    case CoverageClass::Section:
    case CoverageClass::Link:
      if (type == GeometryType::Polyline || type == GeometryType::Polygon) return std::nullopt;
      return lacking("lines");
    case CoverageClass::Polygon:
    case CoverageClass::Region:
      if (type == GeometryType::Polygon) return std::nullopt;
      return lacking("polygons");
    case CoverageClass::Point:
    case CoverageClass::Label:
      if (type == GeometryType::Point || type == GeometryType::Multipoint) return std::nullopt;
      return lacking("points");
    case CoverageClass::Node:
      return "nodes are made by the build and cannot be an input";
    default:
      return type == GeometryType::Null ? lacking("") : "its feature type cannot be built";
  }
}

// Keeps the vertices in order and adds none, so a ring is closed only if the engine's vertices
// already close it.
host::geometry::Path PathOf(const std::vector<host::topology::Coordinate>& vertices) {
  std::vector<host::geometry::Point> points;
  points.reserve(vertices.size());
  for (const auto& c : vertices) points.push_back({c.x, c.y});
  return host::geometry::Path(std::move(points));
}

host::geodata::Field NumberField(std::string name, host::geodata::FieldType type) {
  host::geodata::Field field;
  field.name = std::move(name);
  field.type = type;
  return field;
}

/// The items of a class after the fixed fields of its layer, renamed where they would clash.
struct ItemColumns {
  // Holds the item fields alone, under their final names, for layers that put their own fixed
  // fields before them.
  std::vector<host::geodata::Field> fields;
  std::size_t first = 0;
};

// Appends the items to the given fields and also returns them separately. Without a source class
// no column is added, which matches AppendItems adding no value in that case. The two must stay in
// step, because row values are matched to fields by position.
ItemColumns AddItemFields(std::vector<host::geodata::Field>& fields, const host::topology::BuiltClass* source) {
  ItemColumns columns;
  columns.first = fields.size();
  if (source == nullptr) return columns;
  host::geodata::Fields taken(fields);
  for (const auto& item : source->layout) {
    host::geodata::Field field = ItemField(item);
    // Each chosen name joins the taken ones before the next item is looked at, so an item cannot
    // clash with a fixed field or with an earlier item. An AREA item in the polygon layer, for
    // example, meets the fixed AREA and gets another name.
    field.name = MakeUniqueFieldName(taken, field.name);
    taken.Append(field);
    fields.push_back(field);
    columns.fields.push_back(field);
  }
  return columns;
}

// Adds exactly one value per item of the layout, whatever is found for the id. Callers pass -1 for
// a row with no source feature, and a class that holds nothing under an id yields nulls. A layout
// of 4 items with a stored row of 3 gives three values and one null.
void AppendItems(std::vector<host::Variant>& values, const host::topology::BuiltClass* source, std::int64_t id) {
  if (source == nullptr) return;
  const auto* items = source->Find(id);
  for (std::size_t i = 0; i < source->layout.size(); ++i) {
    if (items == nullptr || i >= items->size()) {
      values.emplace_back(host::Variant::NullValue{});
    } else {
      values.push_back(ItemValue((*items)[i]));
    }
  }
}

/// The items of an input. A coverage's class carries its attributes but not what the build computed: a rebuilt
/// coverage has one AREA, not AREA and AREA_1.
std::vector<std::string> ItemNamesOf(const CoverageInputDescriptor& input) {
  const host::geodata::Fields& fields = input.featureClass->GetFields();
  // Only a class whose parent path is a coverage has its computed fields left out. Elsewhere a
  // field called AREA is ordinary user data and is kept.
  if (!host::geodata::IsCoverage(host::FileSystemPath(input.catalogPath).Parent())) return ItemNames(fields);
  // One flag per field in field order, so that ItemNames can match them by position.
  std::vector<bool> carried;
  for (const host::geodata::Field& field : fields) {
    carried.push_back(!host::geodata::IsComputedCoverageField(input.featureClass->Name(), field.name));
  }
  return ItemNames(fields, carried);
}

/// Even-odd rule over a face's boundary rings.
bool InsideFace(const host::topology::PlanarGraph& graph, const host::topology::TopologyFace& face,
                host::topology::Coordinate p) {
  // Each ring that holds the point flips the answer. A point within the outer ring and one hole
  // goes from false to true and back to false; within the outer ring alone it stays true.
  bool inside = false;
  auto test = [&](const host::topology::Boundary& boundary) {
    inside = inside != host::geometry::EvenOddInside(graph.BoundaryRing(boundary), p.x, p.y);
  };
  test(face.outer);
  for (const auto& hole : face.holes) test(hole);
  return inside;
}

/// For each face the index among the given labels of the one inside it (the lowest id when several are), or -1. Faces
/// are bucketed in a grid by their boxes so that each label tests only the faces near it.
std::vector<std::int64_t> LabelsByFace(const host::topology::PlanarGraph& graph,
                                       const host::topology::BuiltClass* labelClass) {
  // The result has an entry for every face, and it stays -1 throughout when there is no label
  // class, so callers may index it by face without a check of their own. Face 0 is left out of the
  // search, as it gets no polygon row, and with fewer than two faces there is nothing to search.
  std::vector<std::int64_t> byFace(graph.faces.size(), -1);
  if (labelClass == nullptr || labelClass->points.empty() || graph.faces.size() < 2) return byFace;
  std::vector<host::topology::Box> boxes(graph.faces.size());
  host::topology::Box all;
  for (std::size_t f = 1; f < graph.faces.size(); ++f) {
    for (const auto& c : graph.BoundaryRing(graph.faces[f].outer)) boxes[f].Include(c);
    all.Include(boxes[f]);
  }
  // The grid has about as many cells as there are faces. For 17 faces the root is 4.12, so the
  // side is 4 and the grid has 16 cells.
  const auto side = static_cast<std::size_t>(std::max(1.0, std::sqrt(static_cast<double>(graph.faces.size()))));
  // The floor of 1e-300 keeps the cell size above zero when all boxes share one x or y, so that
  // the division in cell is defined.
  const double width = std::max(all.maxX - all.minX, 1e-300) / static_cast<double>(side);
  const double height = std::max(all.maxY - all.minY, 1e-300) / static_cast<double>(side);
  // Clamps to the grid, which matters at the upper edge. With a side of 4 over 0 to 100 the cell
  // width is 25, and a value of 100 would fall in cell 4, so it is put in cell 3.
  auto cell = [&](double v, double origin, double size) {
    return std::min(side - 1, static_cast<std::size_t>(std::max(0.0, (v - origin) / size)));
  };
  std::vector<std::vector<std::size_t>> grid(side * side);
  // A face is entered in each cell its box touches, so a label needs to look in its own cell only.
  // Boxes and labels must go through the same cell function, or a face could be missed.
  for (std::size_t f = 1; f < graph.faces.size(); ++f) {
    for (std::size_t gx = cell(boxes[f].minX, all.minX, width); gx <= cell(boxes[f].maxX, all.minX, width); ++gx) {
      for (std::size_t gy = cell(boxes[f].minY, all.minY, height); gy <= cell(boxes[f].maxY, all.minY, height); ++gy) {
        grid[gy * side + gx].push_back(f);
      }
    }
  }
  for (const auto& entry : labelClass->points) {
    const auto& [id, point] = entry;
    if (!all.Contains(point)) continue;
    for (const std::size_t f : grid[cell(point.y, all.minY, height) * side + cell(point.x, all.minX, width)]) {
      // The box test is cheap and comes first; the ring test walks the boundaries of the face.
      if (!boxes[f].Contains(point) || !InsideFace(graph, graph.faces[f], point)) continue;
      // Faces nest only through holes, so the face whose rings hold the point is the one.
      const auto index = static_cast<std::int64_t>(&entry - labelClass->points.data());
      // The table holds indexes, so ids are compared through the label list. If labels with ids 7
      // and 3 lie in one face, the one with id 3 wins in either order.
      if (byFace[f] < 0 || id < labelClass->points[static_cast<std::size_t>(byFace[f])].first) byFace[f] = index;
      break;
    }
  }
  return byFace;
}

}  // namespace

// What a class handle stands for between classOpen and classClose. It is held by pointer, so its
// address stays the same while other classes are opened and closed.
struct CoverageBuilder::ClassState {
  // Index into inputs_, copied from the registry, so an open class no longer needs its registered
  // name.
  std::size_t input = 0;
  std::vector<std::string> itemNames;
  std::vector<bool> integersAsDoubles;
  bool keepMeasures = false;  ///< a route of features with M takes its measures from them
};

// One pass over a class: the query yields filters one after another, the cursor reads the rows of
// the current filter, and the row is reused between features.
struct CoverageBuilder::IteratorState {
  // Does not own the class state; an iterator must not be read after its class has been closed.
  const ClassState* owner = nullptr;
  std::optional<RetrievalQuery> query;
  std::optional<host::geodata::SearchCursor> cursor;
  host::geodata::Row row;
};

Status StatusOfEngine(const EngineStatus& status) {
  // Meant for a status that is not Ok, since whatever is not a cancellation becomes a failure.
  return status.code == host::topology::kEngineCancelled ? Status::Abort : Status::Fail;
}

// Finds a name not yet in the registry, comparing without regard to case as the registry keys are
// folded. The caller has to register the result before it asks for the next name.
std::string RegisteredClassName(const std::string& descriptorName, const std::string& datasetName,
                                const std::map<std::string, std::size_t>& taken) {
  std::string base = descriptorName;
  // An unnamed input takes what follows the first dot of its dataset name: "db.roads" gives
  // "roads". A given name that starts with a digit or an underscore gets a letter in front:
  // "2020roads" becomes "a2020roads".
  if (base.empty()) {
    const std::size_t dot = datasetName.find('.');
    base = dot == std::string::npos ? datasetName : datasetName.substr(dot + 1);
  } else if (base.front() == '_' || (base.front() >= '0' && base.front() <= '9')) {
    base = "a" + base;
  }
  std::string name = base;
  // The number is added to the base and not to the last attempt. With "roads" and "roads0" taken,
  // a third "Roads" becomes "Roads1".
  for (long n = 0; taken.contains(FoldCase(name)); ++n) name = base + std::to_string(n);
  return name;
}

CoverageBuilder::CoverageBuilder(const FeatureInputs& inputs, host::framework::TrackCancel* trackCancel,
                                 host::framework::GPMessages& messages, double tolerance, bool doublePrecision,
                                 host::geometry::SpatialReference spatialReference)
    : inputs_(inputs),
      trackCancel_(trackCancel),
      messages_(messages),
      tolerance_(tolerance),
      doublePrecision_(doublePrecision),
      spatialReference_(std::move(spatialReference)),
      graphName_("GRAPH" + std::to_string(graphCounter++)) {
  // The callbacks capture this builder by address, so it must stay where it is for as long as the
  // engine may call them.
  engine_.RegisterCallbacks(MakeCallbacks());
  engineHandle = 1;
  engineGraph = graphCounter;
  overlayFlags[1] = true;
  open_ = true;
}

CoverageBuilder::~CoverageBuilder() { Close(); }

Status CoverageBuilder::Close() {
  // A second call does nothing and returns Ok. The destructor drops the status, so a caller who
  // wants to know of leftovers has to call this itself.
  if (!open_) return Status::Ok;
  open_ = false;
  // Everything the engine was handed must have come back; a leftover means a callback was not answered.
  const bool clean = classes_.empty() && iterators_.empty() && liveFeatures_ == 0;
  classes_.clear();
  iterators_.clear();
  return clean ? Status::Ok : Status::Fail;
}

void CoverageBuilder::ShowOnce(bool& shown, host::framework::TextId text) {
  if (!shown) messages_.AddMessage(host::framework::LoadText(text));
  shown = true;
}

void CoverageBuilder::CheckCancel() const {
  // Throws an engine status, not a standard exception; BuildCoverage has a handler for that type.
  if (!host::framework::GoesOn(trackCancel_)) throw kCancelled;
}

host::topology::EngineCallbacks CoverageBuilder::MakeCallbacks() {
  host::topology::EngineCallbacks callbacks;
  callbacks.graphOpen = [this](std::string_view name) -> host::topology::EngineHandle {
    // Handle 0 means that the name is not this builder's graph, and graphGetClasses refuses it.
    return name == graphName_ ? 1 : 0;
  };
  callbacks.graphClose = [](host::topology::EngineHandle) {};
  callbacks.graphGetClasses = [this](host::topology::EngineHandle graph, std::vector<EngineClassName>* classes) {
    if (graph == 0) return kBadHandle;
    return GetClasses(classes);
  };
  callbacks.graphFreeClasses = [this](host::topology::EngineHandle, const std::vector<EngineClassName>& classes) {
    for (const auto& name : classes) classRegistry_.erase(FoldCase(name.className));
  };
  callbacks.classOpen = [this](const EngineClassName& name, host::topology::EngineHandle* handle) {
    // Only names listed by GetClasses and not yet freed can be opened.
    const auto found = classRegistry_.find(FoldCase(name.className));
    if (found == classRegistry_.end()) return kBadHandle;
    auto state = std::make_unique<ClassState>();
    state->input = found->second;
    state->itemNames = ItemNamesOf(inputs_[state->input]);
    state->integersAsDoubles = inputs_[state->input].integersAsDoubles;
    const host::geodata::GeometryDef* def = inputs_[state->input].featureClass->GetGeometryDef();
    // Measures are kept only when the class is opened as a route and its geometry has M; a route
    // class without M is read without them.
    state->keepMeasures = name.type == CoverageClass::Route && def != nullptr && def->hasM;
    *handle = nextHandle_++;
    classes_.emplace(*handle, std::move(state));
    return host::topology::kEngineOk;
  };
  callbacks.classClose = [this](host::topology::EngineHandle handle) { classes_.erase(handle); };
  callbacks.getFeatureIterator = [this](
                                     host::topology::EngineHandle classHandle,
                                     const host::topology::RetrievalRequest& request) -> host::topology::EngineHandle {
    const auto found = classes_.find(classHandle);
    // The return value is a handle and has no room for a status, so a bad class handle is reported
    // by throwing.
    if (found == classes_.end()) throw kBadHandle;
    ShowOnce(readingShown_, kReading);
    auto state = std::make_unique<IteratorState>();
    state->owner = found->second.get();
    state->query.emplace(request, inputs_[state->owner->input], tolerance_);
    OpenNextQuery(*state);
    const std::uint64_t handle = nextHandle_++;
    iterators_.emplace(handle, std::move(state));
    return handle;
  };
  callbacks.getNextFeature = [this](host::topology::EngineHandle iterator) { return NextFeature(iterator); };
  callbacks.releaseFeatureIterator = [this](host::topology::EngineHandle iterator) { iterators_.erase(iterator); };
  callbacks.featureFree = [this](std::unique_ptr<EngineFeature> feature) {
    // Balances the increment in NextFeature; the feature itself is destroyed with the parameter. A
    // null feature was never counted.
    if (feature) --liveFeatures_;
  };
  callbacks.processStepsCompleted = [this](std::int32_t, std::int32_t) {
    // The step numbers are ignored. The call serves to show the cracking message once and to give
    // the user's cancel a chance while the engine computes.
    ShowOnce(crackingShown_, kCracking);
    CheckCancel();
  };
  return callbacks;
}

EngineStatus CoverageBuilder::GetClasses(std::vector<EngineClassName>* classes) {
  bool refused = false;
  // The loop goes on after a refusal, so that one run reports each input that cannot be built.
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const CoverageInputDescriptor& input = inputs_[i];
    if (const auto reason = RefusalOf(input)) {
      messages_.AddError(static_cast<std::int32_t>(Status::Fail),
                         "The input " + input.catalogPath + " cannot be built: " + *reason);
      refused = true;
      continue;
    }
    const std::string name = RegisteredClassName(input.name, input.featureClass->Name(), classRegistry_);
    // The index stored here is how classOpen finds the input again, so the order of inputs_ must
    // not change during a build.
    classRegistry_.emplace(FoldCase(name), i);
    classes->push_back({graphName_, name, input.classCode});
  }
  // A refused input fails the build: leaving it out would report a coverage without it as a success.
  if (refused) {
    // Takes back the names registered in this call, so that none of them can be opened after the
    // refusal.
    for (const auto& name : *classes) classRegistry_.erase(FoldCase(name.className));
    classes->clear();
    return kAllRefused;
  }
  return classes->empty() ? kNoClasses : host::topology::kEngineOk;
}

// Moves on to the next batch of the request. False means there are no filters left, and the cursor
// is then gone and must not be read.
bool CoverageBuilder::OpenNextQuery(IteratorState& state) {
  std::optional<host::geodata::QueryFilter> filter = state.query->NextFilter();
  if (!filter) {
    state.cursor.reset();
    return false;
  }
  // Every input arrives in the coverage's coordinate system: line work in two systems would join a longitude to a
  // metre, and a coverage labelled with one system would hold the coordinates of another.
  filter->outputSpatialReference = spatialReference_;
  const CoverageInputDescriptor& input = inputs_[state.owner->input];
  try {
    state.cursor.emplace(input.featureClass->Search(*filter));
  } catch (const host::geodata::GeodataError& error) {
    messages_.AddError(static_cast<std::int32_t>(Status::Fail),
                       "Reading " + input.catalogPath + " failed: " + error.what());
    // The cause is already in the messages at this point; the status only stops the build.
    throw kCursorFailed;
  }
  return true;
}

std::unique_ptr<EngineFeature> CoverageBuilder::NextFeature(std::uint64_t iterator) {
  CheckCancel();
  const auto found = iterators_.find(iterator);
  if (found == iterators_.end()) throw kBadHandle;
  IteratorState& state = *found->second;
  while (true) {
    bool more = false;
    try {
      more = state.cursor->Next(state.row);
    } catch (const host::geodata::GeodataError& error) {
      // A failed read is never the end of the features.
      messages_.AddError(static_cast<std::int32_t>(Status::Fail),
                         "Reading " + inputs_[state.owner->input].catalogPath + " failed: " + error.what());
      throw kCursorFailed;
    }
    // Running out of rows ends a batch, not necessarily the iteration. An empty batch is passed
    // over by the same loop.
    if (!more) {
      // An id set is read in batches: the next one opens when the last is read through.
      if (OpenNextQuery(state)) continue;
      // Destroys the state that the local reference points to, so the function returns at once. A
      // later release of this handle finds nothing and does no harm, while another read with it
      // throws kBadHandle.
      iterators_.erase(found);
      return nullptr;
    }
    // Rows without a usable shape are skipped without a message, as are those the query does not
    // accept, and neither are counted as live.
    if (!state.row.HasShape() || state.row.Shape().IsEmpty()) continue;
    if (!state.query->Accepts(state.row.Shape())) continue;
    auto feature = std::make_unique<EngineFeature>();
    feature->id = state.row.ObjectId();
    // Curves may stray from their chords by half the tolerance: 0.001 for a tolerance of 0.002.
    // The shape and its curve runs must be made with the same value, so that the runs describe the
    // chord points that are in the shape.
    const double maxDeviation = tolerance_ * 0.5;
    feature->shape = host::geometry::ToShapeRecord(state.row.Shape(), false, state.owner->keepMeasures, maxDeviation);
    // The chord points of a curve are where the engine computes them, as are the vertices it reads.
    AdaptCurvePoints(
        feature->shape, CurveRuns(state.row.Shape(), maxDeviation), [this](double x) { return engine_.XAdapt(x); },
        [this](double y) { return engine_.YAdapt(y); });
    feature->items = ConvertFeatureAttributes(state.row, state.owner->itemNames, state.owner->integersAsDoubles);
    // Counted only when the feature is complete, so a conversion that throws leaves no count
    // behind for Close to find.
    ++liveFeatures_;
    return feature;
  }
}

Status CoverageBuilder::BuildCoverage(const std::string& coveragePath) {
  try {
    host::topology::BuiltCoverage built;
    const EngineStatus status = engine_.BuildCoverage({graphName_, tolerance_},
                                                      doublePrecision_ ? host::topology::EngineOption::DoublePrecision
                                                                       : host::topology::EngineOption::SinglePrecision,
                                                      &built);
    // Comes before the general check, so that an empty result gets its own status and no error
    // message.
    if (status == host::topology::kNothingBuilt) return kEmptyOutput;
    if (!status.Ok()) {
      // A callback that failed has usually named the input and the cause already; the bare status
      // numbers are added only when no error has been reported.
      if (!messages_.HasError()) {
        messages_.AddError(static_cast<std::int32_t>(Status::Fail), "The topology engine failed with status " +
                                                                        std::to_string(status.category) + "," +
                                                                        std::to_string(status.code));
      }
      return StatusOfEngine(status);
    }
    ShowOnce(assemblingShown_, kAssembling);
    CheckCancel();
    host::topology::ReleaseFreedMemory();
    Write(coveragePath, built);
    return Status::Ok;
  } catch (const EngineStatus& status) {
    if (status.code == host::topology::kEngineCancelled) messages_.AddAbort("The build was cancelled");
    return StatusOfEngine(status);
  } catch (const std::bad_alloc&) {
    return host::framework::GPFunctionBase::GPChainOtherError(Status::OutOfMemory,
                                                              host::framework::LoadText(kOutOfMemory), messages_);
  } catch (const host::geodata::GeodataError& error) {
    // A cancel during reading or writing can arrive as a geodata error, and is reported as an
    // abort and not as a failure.
    if (error.GetStatus() == Status::Abort) {
      messages_.AddAbort("The build was cancelled");
      return Status::Abort;
    }
    return host::framework::GPFunctionBase::GPChainOtherError(Status::Fail, error.what(), messages_);
  } catch (const std::exception& error) {
    return host::framework::GPFunctionBase::GPChainOtherError(
        Status::Unexpected, host::framework::LoadText(kUnexpectedEngineError) + ": " + error.what(), messages_);
  }
}

void CoverageBuilder::Write(const std::string& coveragePath, BuiltCoverage& built) {
  using host::geodata::CoverageLayer;
  using host::geodata::CoverageRow;
  using host::geodata::FieldType;
  using host::geometry::Geometry;
  using host::geometry::GeometryType;
  const host::topology::PlanarGraph& graph = built.topology.graph;

  const host::topology::BuiltClass* arcClass = nullptr;
  const host::topology::BuiltClass* polygonClass = nullptr;
  const host::topology::BuiltClass* pointClass = nullptr;
  // The first class of each type supplies the items of its layer. Features of a second arc class
  // still appear as arcs, but with nulls in the item columns.
  for (const auto& builtClass : built.classes) {
    if (builtClass.name.type == CoverageClass::Arc && arcClass == nullptr) arcClass = &builtClass;
    if (builtClass.name.type == CoverageClass::Polygon && polygonClass == nullptr) polygonClass = &builtClass;
    if (builtClass.name.type == CoverageClass::Point && pointClass == nullptr) pointClass = &builtClass;
  }
  // A source id packs the class index and the feature id together, and a negative one means no
  // source.
  auto classOf = [&](std::int64_t source) -> const host::topology::BuiltClass* {
    if (source < 0) return nullptr;
    const std::size_t index = BuiltCoverage::ClassOf(source);
    return index < built.classes.size() ? &built.classes[index] : nullptr;
  };

  std::vector<CoverageLayer> layers;
  {
    CoverageLayer arcs{"arc", GeometryType::Polyline, {}, {}};
    for (const char* name : {"FNODE#", "TNODE#", "LPOLY#", "RPOLY#"}) {
      arcs.fields.push_back(NumberField(name, FieldType::Integer));
    }
    arcs.fields.push_back(NumberField("LENGTH", FieldType::Double));
    AddItemFields(arcs.fields, arcClass);
    // Rows are made as the store takes them: a coverage of a million faces is never held twice.
    arcs.nextRow = [&, next = std::size_t{0}](CoverageRow& row) mutable {
      if (next == graph.arcs.size()) return false;
      const auto& arc = graph.arcs[next++];
      row.shape = Geometry::MakePolyline({PathOf(arc.vertices)});
      // Nodes are counted from 0 in the graph and from 1 in the coverage, so node 0 is written as
      // 1, in agreement with the node layer. Faces are written as they are, because polygon rows
      // start at face 1.
      row.values = {static_cast<std::int32_t>(arc.fromNode + 1), static_cast<std::int32_t>(arc.toNode + 1),
                    arc.leftFace, arc.rightFace, arc.length};
      const auto* source = classOf(arc.lowestLineSource);
      AppendItems(row.values, arcClass, source == arcClass ? BuiltCoverage::FeatureOf(arc.lowestLineSource) : -1);
      return true;
    };
    layers.push_back(std::move(arcs));
  }
  {
    CoverageLayer nodes{"node", GeometryType::Point, {NumberField("NODE#", FieldType::Integer)}, {}};
    nodes.nextRow = [&, next = std::size_t{0}](CoverageRow& row) mutable {
      if (next == graph.nodes.size()) return false;
      row.shape = Geometry::MakePoint({graph.nodes[next].x, graph.nodes[next].y});
      // The increment both advances to the next node and gives the number: the node at index 0
      // gets NODE# 1. The shape above has to be taken before it.
      row.values = {static_cast<std::int32_t>(++next)};
      return true;
    };
    layers.push_back(std::move(nodes));
  }
  const host::topology::BuiltClass* labelClass = nullptr;
  // Polygon and label layers are written together, and regions or labels call for them even
  // without a polygon class.
  bool areas = polygonClass != nullptr;
  for (const auto& builtClass : built.classes) {
    if (builtClass.name.type == CoverageClass::Label && labelClass == nullptr) labelClass = &builtClass;
    if (builtClass.name.type == CoverageClass::Region || builtClass.name.type == CoverageClass::Label) areas = true;
  }
  // What the row makers below capture outlives this function's blocks: they run when the store writes the layers.
  std::vector<std::int64_t> givenLabels;
  const auto sourceOf = [&](std::size_t face) -> std::int64_t {
    const std::int64_t source = face < built.topology.labels.size() ? built.topology.labels[face].sourceId : -1;
    // A face counts as covered only if its source belongs to the polygon class whose items are
    // written; otherwise it is treated as a gap.
    return source >= 0 && polygonClass != nullptr && classOf(source) == polygonClass ? source : -1;
  };
  if (areas) {
    CoverageLayer polygons{"polygon", GeometryType::Polygon, {}, {}};
    polygons.fields = {NumberField("AREA", FieldType::Double), NumberField("PERIMETER", FieldType::Double),
                       NumberField("POLY#", FieldType::Integer)};
    AddItemFields(polygons.fields, polygonClass);
    CoverageLayer labels{"label", GeometryType::Point, {NumberField("POLY#", FieldType::Integer)}, {}};
    AddItemFields(labels.fields, labelClass);
    givenLabels = LabelsByFace(graph, labelClass);
    polygons.nextRow = [&, face = std::size_t{1}](CoverageRow& row) mutable {
      if (face >= graph.faces.size()) return false;
      const auto& topologyFace = graph.faces[face];
      std::vector<host::geometry::Path> rings{PathOf(graph.BoundaryRing(topologyFace.outer))};
      for (const auto& hole : topologyFace.holes) rings.push_back(PathOf(graph.BoundaryRing(hole)));
      row.shape = Geometry::MakePolygon(std::move(rings));
      row.values = {topologyFace.area, topologyFace.perimeter, static_cast<std::int32_t>(face)};
      const std::int64_t source = sourceOf(face);
      AppendItems(row.values, polygonClass, source >= 0 ? BuiltCoverage::FeatureOf(source) : -1);
      ++face;
      return true;
    };
    // A given label takes the place of the generated one; a gap without a given label has none.
    labels.nextRow = [&, face = std::size_t{1}](CoverageRow& row) mutable {
      for (; face < graph.faces.size(); ++face) {
        // An entry of 0 or more implies that there is a label class, so the pointer needs no check
        // here.
        if (givenLabels[face] >= 0) {
          const auto& [id, point] = labelClass->points[static_cast<std::size_t>(givenLabels[face])];
          row.shape = Geometry::MakePoint({point.x, point.y});
          row.values = {static_cast<std::int32_t>(face)};
          AppendItems(row.values, labelClass, id);
        } else if (sourceOf(face) >= 0) {
          const auto& point = built.topology.labels[face].point;
          row.shape = Geometry::MakePoint({point.x, point.y});
          row.values = {static_cast<std::int32_t>(face)};
          AppendItems(row.values, labelClass, -1);
        } else {
          continue;
        }
        // Returning from inside the loop skips its own increment, so the face is advanced here;
        // otherwise the same label would be produced again and again.
        ++face;
        return true;
      }
      return false;
    };
    layers.push_back(std::move(polygons));
    layers.push_back(std::move(labels));
  }
  for (const auto& builtClass : built.classes) {
    std::vector<host::geodata::Field> fixed;
    if (builtClass.name.type == CoverageClass::Region) {
      const std::string& name = builtClass.name.className;
      fixed = {NumberField(name + "#", FieldType::Integer), NumberField(name + "-ID", FieldType::Integer)};
      // The fixed fields only serve to keep the item names clear of them; the layer is given the
      // renamed items alone.
      layers.push_back(RegionLayer(builtClass, built, AddItemFields(fixed, &builtClass).fields));
    } else if (builtClass.name.type == CoverageClass::Route) {
      const std::string& name = builtClass.name.className;
      fixed = {NumberField(name + "#", FieldType::Integer), NumberField(name + "-ID", FieldType::Integer)};
      for (auto& layer : RouteLayers(builtClass, built, tolerance_, AddItemFields(fixed, &builtClass).fields)) {
        layers.push_back(std::move(layer));
      }
    }
  }
  if (pointClass != nullptr) {
    CoverageLayer points{"point", GeometryType::Point, {}, {}};
    AddItemFields(points.fields, pointClass);
    points.nextRow = [&, next = std::size_t{0}](CoverageRow& row) mutable {
      if (next == pointClass->points.size()) return false;
      const auto& [id, point] = pointClass->points[next++];
      row.shape = Geometry::MakePoint({point.x, point.y});
      // AppendItems only adds to the values, and this layer has no fixed values to assign first,
      // so those of the previous row must be removed.
      row.values.clear();
      AppendItems(row.values, pointClass, id);
      return true;
    };
    layers.push_back(std::move(points));
  }
  // The row makers refer to locals of this function and to the built coverage, so the layers have
  // to be written before it returns.
  host::geodata::WriteCoverage(
      host::FileSystemPath(coveragePath), layers, spatialReference_,
      [this] { return !host::framework::GoesOn(trackCancel_); }, addClasses_);
}

}  // namespace mbx::tools::coverage
