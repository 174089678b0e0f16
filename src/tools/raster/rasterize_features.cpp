/*
 * Turns the features of a table into a raster file, reading the table once and then drawing block
 * by block from memory. PlanRun checks the request against the table's schema and settles the rule
 * and fields. ReadFeatures then fills a FirstPass with shapes, text codes, extent and value range.
 * The grid and the cell type follow from these, so nothing can be drawn or written until the
 * reading is over. The engine then draws the stored features of one block at a time, and the
 * writer commits after the last block. Bad requests and data leave as exceptions; cancelling is an
 * ordinary return value.
 */
#include "tools/raster/rasterize_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/number_text.h"
#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/raster_dataset.h"
#include "host/geodata/table.h"
#include "host/geometry/operations.h"
#include "tools/raster/feature_store.h"
#include "tools/raster/rasterizer.h"
#include "tools/raster/string_value_dictionary.h"

namespace mbx::tools::raster {
namespace {

namespace geodata = host::geodata;
namespace geometry = host::geometry;
using geodata::FieldType;

// What the first reading of the input decides.
struct RunPlan {
  GeometryKind kind = GeometryKind::Polygon;
  CellAssignment rule = CellAssignment::CellCenter;
  // Stays -1 when points are counted, since no value field is looked up then.
  int valueIndex = -1;
  FieldType valueType = FieldType::Integer;
  // The row's object id serves as the value, and the field itself is not read.
  bool valueIsKey = false;
  bool valueFromShape = false;
  // Has a meaning only with valueFromShape: true takes the Z of a point, false its M.
  bool valueFromZ = false;
  bool texts = false;
  // -1 means no priority field: features then all carry priority 0, and none is dropped for
  // lacking one.
  int priorityIndex = -1;
};

CellAssignment RuleOf(const RasterRequest& request) {
  switch (request.tool) {
    case RasterTool::Point:
      return PointAssignmentFromKeyword(request.cellAssignment);
    case RasterTool::Polyline:
      return PolylineAssignmentFromKeyword(request.cellAssignment);
    case RasterTool::Polygon:
      return PolygonAssignmentFromKeyword(request.cellAssignment);
  }
  return CellAssignment::CellCenter;
}

// Settles everything that the schema alone can decide, so that a wrong field or geometry type is
// refused before a single row is read. Refusals here are RasterValueRefused, while trouble found
// in the data later is a RasterizeError.
RunPlan PlanRun(geodata::Table& table, const RasterRequest& request) {
  RunPlan plan;
  const geodata::GeometryDef* def = table.GetGeometryDef();
  if (def == nullptr) throw RasterValueRefused(table.Name() + " is not a feature class");
  plan.rule = RuleOf(request);
  const auto type = def->type;
  switch (request.tool) {
    case RasterTool::Point:
      if (type != geometry::GeometryType::Point && type != geometry::GeometryType::Multipoint) {
        throw RasterValueRefused(table.Name() + " does not hold points or multipoints");
      }
      plan.kind = type == geometry::GeometryType::Point ? GeometryKind::Point : GeometryKind::Multipoint;
      break;
    case RasterTool::Polyline:
      if (type != geometry::GeometryType::Polyline) throw RasterValueRefused(table.Name() + " does not hold polylines");
      plan.kind = GeometryKind::Polyline;
      break;
    case RasterTool::Polygon:
      if (type != geometry::GeometryType::Polygon) throw RasterValueRefused(table.Name() + " does not hold polygons");
      plan.kind = GeometryKind::Polygon;
      break;
  }
  // A count needs no values, so the value field is not even looked up and a wrong name in it goes
  // unnoticed. ReadFeatures then stores 0 as the value of the features.
  const bool counting = plan.rule == CellAssignment::Count && IsPointKind(plan.kind);
  if (!counting) {
    plan.valueIndex = table.FindField(request.valueField);
    if (plan.valueIndex < 0)
      throw RasterValueRefused("the value field " + request.valueField + " is not in " + table.Name());
    plan.valueType = table.GetFields().At(static_cast<std::size_t>(plan.valueIndex)).type;
    plan.valueIsKey = plan.valueType == FieldType::ObjectId || plan.valueIndex == 0;
    plan.texts = plan.valueType == FieldType::String;
    switch (plan.valueType) {
      case FieldType::SmallInteger:
      case FieldType::Integer:
      case FieldType::BigInteger:
      case FieldType::Single:
      case FieldType::Double:
      case FieldType::String:
      case FieldType::ObjectId:
        break;
      case FieldType::Geometry:
        if (!IsPointKind(plan.kind)) {
          throw RasterValueRefused("the shape field can be the value field of points only");
        }
        if (!def->hasZ && !def->hasM) {
          throw RasterValueRefused("the shapes of " + table.Name() + " carry no Z or M values to use as cell values");
        }
        plan.valueFromShape = true;
        // Z wins where the shapes carry both Z and M.
        plan.valueFromZ = def->hasZ;
        break;
      default:
        throw RasterValueRefused("the value field " + request.valueField + " is neither a number nor a text");
    }
    const bool arithmetic = plan.rule == CellAssignment::Sum || plan.rule == CellAssignment::Mean ||
                            plan.rule == CellAssignment::Range || plan.rule == CellAssignment::StandardDeviation;
    // Texts are drawn as their dictionary codes, and a sum or mean of codes would stand for no
    // text.
    if (plan.texts && IsPointKind(plan.kind) && arithmetic) {
      throw RasterValueRefused("the text field " + request.valueField + " cannot be summed, averaged or spread");
    }
  }
  // For points the priority counts under MostFrequent alone. Under the other point rules a
  // priority field is ignored, so it need not exist, and rows with a null in it still take part.
  const bool priorityMatters = !IsPointKind(plan.kind) || plan.rule == CellAssignment::MostFrequent;
  if (priorityMatters && !IsNoPriority(request.priorityField)) {
    plan.priorityIndex = table.FindField(request.priorityField);
    if (plan.priorityIndex < 0) {
      throw RasterValueRefused("the priority field " + request.priorityField + " is not in " + table.Name());
    }
  }
  return plan;
}

// The shape as rasterizer parts; false for a shape that takes no part.
bool ShapeParts(const geodata::Row& row, const RunPlan& plan, double deviation,
                std::vector<std::vector<ShapePoint>>& parts, std::size_t& used, std::vector<double>& values) {
  // On return only the first `used` entries of `parts` belong to this shape; later ones are left
  // over from larger shapes. `values` gets one number per point when the values come from the
  // shape and stays empty otherwise.
  used = 0;
  values.clear();
  if (!row.HasShape() || row.Shape().IsEmpty()) return false;
  const geometry::Geometry* shape = &row.Shape();
  geometry::Geometry adjusted;
  if (shape->HasCurves()) {
    adjusted = shape->Densified(deviation);
    shape = &adjusted;
  }
  // The part vectors are kept from feature to feature so that reading allocates only while they grow.
  auto nextPart = [&parts, &used]() -> std::vector<ShapePoint>& {
    // Growing the outer vector can move its elements, so a reference handed out earlier must not
    // be used after the next call.
    if (used == parts.size()) parts.emplace_back();
    auto& part = parts[used++];
    part.clear();
    return part;
  };
  // A multipoint becomes one part holding all its points, which keeps the entries of `values` in
  // step with them.
  if (IsPointKind(plan.kind)) {
    auto& points = nextPart();
    for (const auto& p : shape->Points()) {
      points.push_back({p.x, p.y});
      if (plan.valueFromShape) values.push_back(plan.valueFromZ ? p.z : p.m);
    }
    return !points.empty();
  }
  // A single ring has no hole to subtract, so it skips the copy and the reorientation.
  if (plan.kind == GeometryKind::Polygon && shape->Parts().size() > 1) {
    // Holes must run against their exteriors for the areas to subtract.
    if (shape != &adjusted) {
      // The row's shape is read through a const pointer, so it is copied before its rings are
      // changed. A densified shape is already a copy of its own.
      adjusted = *shape;
      shape = &adjusted;
    }
    geometry::CloseAndOrientRings(adjusted);
  }
  for (const auto& path : shape->Parts()) {
    auto& points = nextPart();
    for (const auto& p : path.Vertices()) points.push_back({p.x, p.y});
  }
  return true;
}

// What the single reading of the table collects; all later steps work from it and do not go back
// to the rows.
struct FirstPass {
  FeatureStore store;
  StringValueDictionary texts;
  /// Every feature read, also those without a value: the grid covers the input, not only what it gives a cell.
  host::WKSEnvelope extent;
  // The infinities let the first value replace both extremes. They remain, with the rows at -1,
  // when nothing was read or when the values come from the shapes.
  double minimum = std::numeric_limits<double>::infinity();
  double maximum = -std::numeric_limits<double>::infinity();
  std::int64_t minimumRow = -1;  ///< the object ids of the extremes, for an error that names them
  std::int64_t maximumRow = -1;
  bool allWhole = true;
};

// Reads the rows that pass the filter and stores those that have a usable value, priority and
// shape. A row lacking one of these is skipped silently, though its envelope has already widened
// the extent.
void ReadFeatures(geodata::Table& table, const RasterRequest& request, const RunPlan& plan, FirstPass& pass) {
  geodata::QueryFilter filter;
  filter.whereClause = request.whereClause;
  filter.outputSpatialReference = request.outputReference;
  // In the input's own system the processing extent also narrows the reading.
  if (request.extent && request.outputReference.IsUnknown()) filter.extent = *request.extent;
  // Curves may stray from their chords by a tenth of a cell, for example 3 units for cells of 30.
  // With no cell size given, the default size for the known extent stands in, because the final
  // one is worked out after the reading.
  double deviation = request.cellSize > 0 ? request.cellSize / 10 : 0;
  if (deviation == 0) {
    const auto guess = DefaultCellSize(request.extent ? *request.extent : table.Extent());
    deviation = guess ? *guess / 10 : 1e-3;
  }
  std::vector<std::vector<ShapePoint>> parts;
  std::vector<double> values;
  geodata::SearchCursor cursor = table.Search(filter);
  geodata::Row row;
  while (cursor.Next(row)) {
    // Keys are 32-bit, so a larger id would be cut by the cast below and could collide with
    // another feature's key.
    if (row.ObjectId() < 0 || row.ObjectId() > std::numeric_limits<std::int32_t>::max()) {
      throw RasterizeError("the object id " + std::to_string(row.ObjectId()) + " of " + table.Name() +
                           " is beyond what a raster can key");
    }
    const auto key = static_cast<std::int32_t>(row.ObjectId());
    if (row.HasShape()) pass.extent.Union(row.Shape().Envelope());
    double priority = 0;
    if (plan.priorityIndex >= 0) {
      const auto p = row.Value(static_cast<std::size_t>(plan.priorityIndex)).AsDouble();
      if (!p || std::isnan(*p)) continue;  // a feature without a priority takes no part
      priority = *p;
    }
    double value = 0;
    if (plan.valueIsKey) {
      value = key;
    } else if (plan.texts) {
      const auto text = row.Value(static_cast<std::size_t>(plan.valueIndex)).AsText();
      if (!text) continue;
      // The code is assigned before the shape is examined, so a text found only on empty shapes
      // still takes a code and appears among the texts committed at the end.
      value = pass.texts.CodeOf(*text);
    } else if (plan.valueIndex >= 0 && !plan.valueFromShape) {
      const auto v = row.Value(static_cast<std::size_t>(plan.valueIndex)).AsDouble();
      if (!v || std::isnan(*v)) continue;
      value = *v;
    }
    std::size_t used = 0;
    if (!ShapeParts(row, plan, deviation, parts, used, values)) continue;
    if (!plan.valueFromShape) {
      // An infinite value equals its own truncation and passes as whole; the range test in
      // ChooseCells is what sends it to floating cells.
      if (value != std::trunc(value)) pass.allWhole = false;
      // Two separate tests, not an else-if, because the first value has to set both extremes. The
      // strict comparisons keep the first row read when several share an extreme.
      if (value < pass.minimum) {
        pass.minimum = value;
        pass.minimumRow = row.ObjectId();
      }
      if (value > pass.maximum) {
        pass.maximum = value;
        pass.maximumRow = row.ObjectId();
      }
    }
    // `parts` and `values` are refilled for the next row, and just the used parts are handed over.
    pass.store.Add(key, value, priority, std::span(parts).first(used), values);
  }
}

struct CellPlan {
  PixelChoice pixels;
  geodata::RasterCellType cellType;
};

/// Refuses a value that integer cells of [lowest, highest] cannot hold, naming its row.
void CheckIntegerRange(const FirstPass& pass, double lowest, double highest) {
  // A row of -1 means that no value was recorded, and then nothing is refused. When both extremes
  // are out of range, the low one is named.
  const bool low = pass.minimumRow >= 0 && pass.minimum < lowest;
  if (!low && !(pass.maximumRow >= 0 && pass.maximum > highest)) return;
  throw RasterizeError("row " + std::to_string(low ? pass.minimumRow : pass.maximumRow) + " has the value " +
                       FormatShortest(low ? pass.minimum : pass.maximum) + ", which integer cells from " +
                       FormatShortest(lowest) + " to " + FormatShortest(highest) + " cannot hold");
}

// Picks the cell type and its NoData value. Points go by field type and rule, lines and polygons
// by the values actually read, since their cells take a feature's value unchanged.
CellPlan ChooseCells(const RunPlan& plan, const FirstPass& pass) {
  bool floating = false;
  double minimum = pass.minimum;
  double maximum = pass.maximum;
  if (IsPointKind(plan.kind)) {
    // Points: the field's type decides, as the values of a cell are only known block by block.
    const bool wide =
        plan.rule == CellAssignment::Sum || plan.rule == CellAssignment::Range || plan.rule == CellAssignment::Count;
    if (plan.rule == CellAssignment::Count) {
      floating = false;
    } else {
      floating = plan.valueFromShape || plan.valueType == FieldType::Single || plan.valueType == FieldType::Double ||
                 plan.rule == CellAssignment::Mean || plan.rule == CellAssignment::StandardDeviation;
    }
    if (!floating) {
      // The limits leave out both ends of the 16-bit range, so a small integer of 32767 is refused
      // here. A sum or a range can outgrow 16 bits, as two values of 30000 add up to 60000, so
      // those rules take the 32-bit limits.
      if (plan.valueType == FieldType::SmallInteger && !wide) {
        minimum = -32767;
        maximum = 32766;
      } else {
        minimum = -2147483647;
        maximum = 2147483646;
      }
      if (plan.rule != CellAssignment::Count) CheckIntegerRange(pass, minimum, maximum);
    }
  } else {
    // Whole numbers of a floating field take integer cells while those hold them; beyond, the cells float too.
    const bool beyondIntegers = pass.minimumRow >= 0 && (pass.minimum < -2147483647 || pass.maximum > 2147483646);
    // A double field holding 1, 2 and 300 gets integer cells; a 2.5 or a 3000000000 among them
    // makes the cells float. Fields of other types never float here, so a big integer of
    // 3000000000 must be refused below.
    floating = (plan.valueType == FieldType::Single || plan.valueType == FieldType::Double) &&
               (!pass.allWhole || beyondIntegers);
  }
  CellPlan cells{};
  if (!ChoosePixelType(floating, minimum, maximum, cells.pixels)) {
    // Tried first because it can name the offending row; the general message is for ranges it lets
    // through.
    CheckIntegerRange(pass, -2147483647, 2147483646);
    throw RasterizeError("the values range from " + FormatShortest(minimum) + " to " + FormatShortest(maximum) +
                         ", more than integer cells hold");
  }
  // The file's cell type has to match the pixel type, as the engine's bytes go to the writer as
  // they are.
  switch (cells.pixels.type) {
    case PixelType::U8:
      cells.cellType = geodata::RasterCellType::UInt8;
      break;
    case PixelType::S16:
      cells.cellType = geodata::RasterCellType::Int16;
      break;
    case PixelType::S32:
      cells.cellType = geodata::RasterCellType::Int32;
      break;
    default:
      cells.cellType = geodata::RasterCellType::Float64;
      break;
  }
  return cells;
}

}  // namespace

// "NONE" in any letter case means no priority, so a field of that name cannot be chosen as one.
bool IsNoPriority(const std::string& name) { return name.empty() || EqualsNoCase(name, "NONE"); }

// Runs the whole conversion. Either callback may be empty. keepGoing is asked before each block,
// not during the reading, and a cancelled run returns without Commit.
RunOutcome RasterizeFeatures(geodata::Table& table, const RasterRequest& request,
                             const std::function<bool()>& keepGoing,
                             const std::function<void(std::size_t done, std::size_t total)>& progress) {
  geodata::CheckRasterOutputPath(request.output);
  const RunPlan plan = PlanRun(table, request);
  FirstPass pass;
  ReadFeatures(table, request, plan, pass);

  // A requested extent replaces that of the features, so a raster can be made even where no
  // feature was read.
  host::WKSEnvelope extent = request.extent ? *request.extent : pass.extent;
  if (extent.IsEmpty()) throw RasterizeError(table.Name() + " has no features to give the raster an extent");
  double cellSize = request.cellSize;
  // Zero asks for a default size. An extent without area, such as that of a single point, yields
  // none, and the run stops with an error.
  if (cellSize == 0) {
    const auto size = DefaultCellSize(extent);
    if (!size) throw RasterizeError("no cell size follows from an extent without area; give one");
    cellSize = *size;
  }
  RasterGrid grid;
  try {
    grid = SnapExtentToCell(extent, cellSize, request.tool == RasterTool::Point && !request.extent);
  } catch (const std::invalid_argument& e) {
    throw RasterizeError(e.what());
  }
  // Has to come before the size check, which needs the bytes per cell.
  const CellPlan cells = ChooseCells(plan, pass);
  try {
    CheckGridFits(grid, PixelTypeSize(cells.pixels.type));
  } catch (const std::invalid_argument& e) {
    throw RasterizeError(e.what());
  }

  // The buffer is no larger than the grid: blocks of 256 on a grid of 100 columns and 1000 rows
  // need 100 by 256 cells.
  const std::int32_t bufferColumns = std::min(request.blockSize, grid.columns);
  const std::int32_t bufferRows = std::min(request.blockSize, grid.rows);
  Rasterizer engine(grid, plan.kind, plan.rule, bufferColumns, bufferRows, plan.valueFromShape);
  engine.SetPixelBlock(cells.pixels.type, cells.pixels.noData);
  // Lines and polygons need the value and priority of all features in the engine before the first
  // shape is drawn, and the table closed. Points bring theirs along with RasterizeShape.
  if (!IsPointKind(plan.kind)) {
    engine.ReserveValueRecords(pass.store.Count());
    for (std::size_t i = 0; i < pass.store.Count(); ++i) {
      const auto& f = pass.store.At(i);
      engine.AddValueRecord(f.key, f.priority, f.value);
    }
    engine.CloseValueTable();
  }
  // Must use the same grid and block size as the BlockLayout below, because one block number
  // addresses both.
  pass.store.Index(grid, request.blockSize);

  geodata::RasterDefinition definition;
  definition.path = request.output;
  definition.columns = grid.columns;
  definition.rows = grid.rows;
  definition.xMin = grid.xMin;
  definition.yMax = grid.yMax;
  definition.cellSize = grid.cellSize;
  definition.cellType = cells.cellType;
  definition.noData = cells.pixels.noData;
  // Without an output coordinate system the raster takes that of the input; if that is unknown
  // too, the definition gets none.
  const auto& reference = request.outputReference.IsUnknown() && table.GetGeometryDef() != nullptr
                              ? table.GetGeometryDef()->spatialReference
                              : request.outputReference;
  if (!reference.IsUnknown()) definition.spatialReferenceWkt = reference.Wkt();
  geodata::RasterDatasetWriter writer(definition);

  // Widened before multiplying, since 50000 by 50000 cells already exceed a 32-bit integer. The
  // one buffer serves all blocks.
  std::vector<std::byte> pixels(static_cast<std::size_t>(bufferColumns) * static_cast<std::size_t>(bufferRows) *
                                static_cast<std::size_t>(PixelTypeSize(cells.pixels.type)));
  std::vector<std::int32_t> starts;
  const BlockLayout blocks(grid, request.blockSize);
  if (progress) progress(0, blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (keepGoing && !keepGoing()) return RunOutcome::Cancelled;
    const BlockWindow window = blocks[b];
    // The window must be set before the block's shapes are drawn, and the rows flushed before the
    // next window replaces it.
    engine.SetExtent(window);
    const std::span<const std::uint32_t> features = pass.store.InBlock(b);
    for (std::size_t k = 0; k < features.size(); ++k) {
      pass.store.Prefetch(features, k);
      const std::uint32_t i = features[k];
      const auto& f = pass.store.At(i);
      const ShapeView shape = pass.store.Shape(i, starts);
      engine.RasterizeShape(&shape, f.key, f.value, f.priority);
    }
    engine.FlushRows(pixels.data());
    // The window's size and the buffer's width are passed separately because blocks at the right
    // edge can be narrower. With 600 columns and blocks of 256, the last one has 88 columns in a
    // buffer 256 wide.
    writer.WriteBlock(window.column, window.row, window.columns, window.rows, pixels.data(), bufferColumns);
    if (progress) progress(b + 1, blocks.size());
  }

  if (plan.texts) {
    geodata::RasterDatasetWriter::ValueTexts texts;
    texts.fieldName = request.valueField;
    // Texts are appended in code order, so a cell's value is the position of its text in the list.
    for (std::int32_t code = 0; code < pass.texts.Count(); ++code) texts.texts.push_back(pass.texts.StringAt(code));
    writer.Commit(&texts);
  } else {
    writer.Commit();
  }
  return RunOutcome::Completed;
}

}  // namespace mbx::tools::raster
