#pragma once

// The engine behind the three feature-to-raster tools.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/raster/cell_assignment.h"
#include "tools/raster/pixel_type.h"
#include "tools/raster/raster_grid.h"
#include "tools/raster/skip_list.h"

namespace mbx::tools::raster {

struct ShapePoint {
  double x = 0;
  double y = 0;
};

/// A feature's geometry as the engine reads it: the points of all parts one after another, the index of each part's
/// first point, and for a point class whose values come from the shape one value (Z or M) per point. Polygon rings
/// have their interior on the right (outer rings clockwise, holes counter-clockwise) and end where they start.
struct ShapeView {
  std::span<const ShapePoint> points;
  std::span<const std::int32_t> partStarts;
  std::span<const double> values;
};

/// A failure of the run that the engine detects: a cell value that its pixel type cannot hold, a shape without the
/// values it should carry. The message names the cell or feature.
class RasterizeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A value of the run that the input cannot serve, found before anything is written: a value or priority field it
/// lacks, a text field to sum, an input of other shapes than the tool draws.
class RasterValueRefused : public RasterizeError {
 public:
  using RasterizeError::RasterizeError;
};

/// Turns the features of one block after another into cell values.
///
/// Every decision is made in cells of the whole raster, never of the block: a point on a seam between two blocks
/// falls into exactly one of them, and a cell gets the same value however the raster is cut. The obvious shortcut of
/// working in block-local coordinates from the first block's corner makes points at the edges vanish and points on
/// seams count twice.
///
/// Calling order: construction; SetPixelBlock; for polylines and polygons AddValueRecord per feature and
/// CloseValueTable; then per block SetExtent, RasterizeShape per feature meeting the block, FlushRows.
class Rasterizer {
 public:
  /// `bufferColumns` x `bufferRows` is the size of the pixel buffer FlushRows writes into; every block fits in it.
  Rasterizer(const RasterGrid& grid, GeometryKind kind, CellAssignment rule, std::int32_t bufferColumns,
             std::int32_t bufferRows, bool valueFromShape = false);

  void SetPixelBlock(PixelType type, double noData);

  /// Room for `count` value records, so that the table takes no more memory than they need.
  void ReserveValueRecords(std::size_t count) { values_.reserve(count); }
  /// The value and priority of a polyline or polygon feature; a negative priority counts as 0.
  void AddValueRecord(std::int32_t key, double priority, double value);
  /// Ends the value table: sorts it by key and fixes whether priorities decide.
  void CloseValueTable();

  /// Starts a block: empties the entries of the previous one.
  void SetExtent(const BlockWindow& window);
  /// Files one feature. Points use `value` and `priority` (priority only under MOST_FREQUENT); polylines and polygons
  /// take theirs from the value table by `key`. A null shape for a polygon means that it covers the whole block.
  void RasterizeShape(const ShapeView* shape, std::int32_t key, double value, double priority);
  /// Fills the block's cells with NoData and then the decided values; rows are `bufferColumns` cells apart. Throws
  /// RasterizeError when a value does not fit the pixel type.
  void FlushRows(std::byte* pixels);

  const RasterGrid& Grid() const { return grid_; }
  PixelType Type() const { return pixelType_; }
  double NoData() const { return noData_; }

 private:
  struct GridPoint {
    double u;  // columns from the raster's left edge
    double v;  // rows from its top edge
  };
  struct ValueRecord {
    std::int32_t key;
    double priority;
    double value;
  };
  /// The points of one cell, or under MOST_FREQUENT of one value in one cell, folded in the order they came.
  struct PointCellEntry {
    std::int64_t cell = 0;
    double value = 0;   // MOST_FREQUENT: the value; else the sum, the minimum or the running mean
    double second = 0;  // the maximum, or the sum of squared deviations from the mean
    double priority = 0;
    std::int32_t key = 0;  // the feature of the first point (of the highest priority)
    std::uint32_t count = 0;
  };
  struct ComparePointEntries {
    bool byValue = false;
    int operator()(const PointCellEntry& a, const PointCellEntry& b) const;
  };
  struct MergePointEntries {
    static constexpr bool kAssociative = false;  // a running mean depends on the order of the points
    static constexpr bool kOrderFree = false;
    CellAssignment rule;
    void operator()(PointCellEntry& into, const PointCellEntry& next) const;
  };
  /// The length of one feature in one cell, in millionths of a cell side. The feature is named by its place in the
  /// value table, which is in key order, so that the entries' order is that of the keys and no lookup finds it.
  struct LineCellEntry {
    std::uint32_t cell = 0;  // a pixel buffer of polylines holds fewer cells than this counts
    std::int32_t record = 0;
    std::int32_t amount = 0;
  };
  struct CompareLineEntries {
    int operator()(const LineCellEntry& a, const LineCellEntry& b) const;
  };
  struct MergeLineEntries {
    static constexpr bool kAssociative = true;  // lengths add up, capped
    static constexpr bool kOrderFree = true;
    void operator()(LineCellEntry& into, const LineCellEntry& next) const;
  };
  /// Cells [begin, end) of one row where one polygon covers `amount` billionths of each cell.
  struct PolygonRun {
    std::int32_t begin;
    std::int32_t end;
    std::int64_t amount;
    std::int32_t key;
    double value;
    double priority;
  };
  struct Candidate {
    double value;
    double priority;
    std::int64_t amount;
    std::int32_t key;
  };
  struct Deposit {
    std::int32_t row;
    std::int32_t column;
    double cover;
  };
  struct Crossing {
    std::int32_t row;
    double u;
    int winding;
  };

  GridPoint ToGrid(const ShapePoint& p) const;
  const ValueRecord* FindValueRecord(std::int32_t key) const;
  bool CandidateWins(const Candidate& a, const Candidate* b, int mode) const;
  void WriteValue(std::byte* pixels, std::int32_t localRow, std::int32_t localColumn, std::int64_t count,
                  double value) const;

  void RasterizePoints(const ShapeView& shape, double value, double priority);
  PointCellEntry StartPointEntry(std::int64_t cell, double value, double priority) const;
  double PointCellStatistic(const PointCellEntry& entry) const;
  void FlushPoints(std::byte* pixels);

  void RasterizePolylines(const ShapeView& shape, const ValueRecord& record);
  void AddLineLength(std::int32_t row, std::int32_t column, double length);
  void FlushLines(std::byte* pixels);

  void RasterizePolygonAreas(const ShapeView& shape, const ValueRecord& record);
  void DepositEdge(GridPoint a, GridPoint b);
  void RasterizePolygonCentres(const ShapeView& shape, const ValueRecord& record);
  /// Orders the crossings of a polygon by row, then along the row.
  void OrderCrossings();
  void AddRun(std::int32_t localRow, std::int32_t begin, std::int32_t end, std::int64_t amount,
              const ValueRecord& record);
  void FlushPolygons(std::byte* pixels);
  bool PickPolygonWinner(std::span<const PolygonRun* const> active, double& value);

  RasterGrid grid_;
  GeometryKind kind_;
  CellAssignment rule_;
  std::int32_t bufferColumns_;
  std::int32_t bufferRows_;
  bool valueFromShape_;
  double eps_;  // in cells: 1e-7 of the cell diagonal
  PixelType pixelType_ = PixelType::F64;
  double noData_ = kFloatNoData;
  int pixelSize_ = 8;
  BlockWindow window_;
  bool started_ = false;
  std::int32_t currentKey_ = 0;
  std::int32_t currentRecord_ = 0;  // the place of the current polyline's value record

  std::vector<ValueRecord> values_;
  bool valuesClosed_ = false;
  bool prioritiesInUse_ = false;

  SkipList<PointCellEntry, ComparePointEntries, MergePointEntries> pointEntries_;
  SkipList<LineCellEntry, CompareLineEntries, MergeLineEntries> lineEntries_;

  std::vector<std::vector<PolygonRun>> rowRuns_;
  std::vector<Deposit> deposits_;
  std::vector<double> carry_;
  std::vector<std::int32_t> carriedRows_;
  /// A stretch of a row inside a polygon, in cells.
  struct Span {
    std::int32_t row;
    double from;
    double to;
  };
  std::vector<Crossing> crossings_;  // kept from polygon to polygon, like the spans, so that none allocates
  std::vector<Crossing> ordered_;
  std::vector<std::int32_t> rowEnds_;
  std::vector<Span> flats_;
  std::vector<Span> spans_;
  std::vector<Candidate> candidates_;
};

/// The amounts in which lengths (millionths of a cell side) and areas (billionths of a cell) are compared.
inline constexpr std::int64_t kFullCellAmount = 1'000'000'000;

}  // namespace mbx::tools::raster
