#pragma once

// Raster datasets written block by block: a tiled, compressed GeoTIFF, or ".img" by extension.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mbx::host::geodata {

enum class RasterCellType : std::uint8_t { UInt8, Int16, Int32, Float64 };

int RasterCellSize(RasterCellType type);

struct RasterDefinition {
  std::filesystem::path path;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  double xMin = 0;  ///< left edge
  double yMax = 0;  ///< top edge
  double cellSize = 1;
  RasterCellType cellType = RasterCellType::Float64;
  double noData = 0;
  std::string spatialReferenceWkt;  ///< "" for none
};

/// Throws GeodataError when `path` cannot name a raster output: a path inside a GeoPackage or another file, or an
/// extension other than none, ".tif", ".tiff" and ".img".
void CheckRasterOutputPath(const std::filesystem::path& path);

/// Whether `path` is a file that opens as a GeoTIFF or .img raster.
bool IsRasterFile(const std::filesystem::path& path);
/// Whether a file exists at `path`.
bool RasterExists(const std::filesystem::path& path);
/// The cell size (the width of a cell) of the raster at `path`; nothing when it is not a raster GDAL reads.
std::optional<double> RasterCellSizeAt(const std::filesystem::path& path);
/// Deletes the raster at `path` with its side files; refuses (GeodataError) a file that is not a raster.
void DeleteRaster(const std::filesystem::path& path);

/// A one-band raster written beside its target and renamed over it by Commit, so that a failed run leaves the old
/// output, or none, never half a raster. Blocks are written through to the file as they come, so memory stays the
/// same whatever the raster's size. Statistics and, for integer cells, the value table (Value, Count and optionally
/// a text per value) are gathered from the written cells rather than by reading the file again.
class RasterDatasetWriter {
 public:
  /// Throws GeodataError when the dataset cannot be created.
  explicit RasterDatasetWriter(const RasterDefinition& definition);
  ~RasterDatasetWriter();
  RasterDatasetWriter(const RasterDatasetWriter&) = delete;
  RasterDatasetWriter& operator=(const RasterDatasetWriter&) = delete;

  /// Writes `columns` x `rows` cells with their top-left cell at (column, row); the rows of `cells` lie `stride`
  /// cells apart. Throws GeodataError when the write fails. Cells never written read as NoData.
  void WriteBlock(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                  const std::byte* cells, std::int32_t stride);

  /// Texts for the value table of integer cells: the text of value v is texts[v].
  struct ValueTexts {
    std::string fieldName;
    std::vector<std::string> texts;
  };
  /// Writes statistics and, for integer cells, the value table, closes the dataset and renames it over the target.
  /// Throws GeodataError; after a throw the target is as it was.
  void Commit(const ValueTexts* texts = nullptr);

  const RasterDefinition& Definition() const { return definition_; }

 private:
  struct Impl;
  void Gather(const std::byte* cells, std::int32_t columns, std::int32_t rows, std::int32_t stride);
  /// Adds the current run of equal integer cells to the counts.
  void CountRun();
  void Abandon() noexcept;

  RasterDefinition definition_;
  std::filesystem::path temporary_;
  std::unique_ptr<Impl> impl_;
  bool committed_ = false;
  std::uint64_t validCells_ = 0;
  double minimum_ = 0;
  double maximum_ = 0;
  double mean_ = 0;
  double sumSquares_ = 0;  // of deviations from the mean
  std::unordered_map<std::int64_t, std::int64_t> counts_;
  std::array<std::int64_t, 256> byteCounts_{};  // byte cells count here, with no hash for each run
  std::int64_t runValue_ = 0;
  std::int64_t runLength_ = 0;
};

/// The name for a text column of the value table that does not collide with "Value" or "Count" (compared ignoring
/// case), nor, in a .img (`img`), with "Histogram", its name for the counts: the field's own name, or it with "_1",
/// "_2", ... appended.
std::string UniqueTextColumnName(const std::string& fieldName, bool img = false);

}  // namespace mbx::host::geodata
