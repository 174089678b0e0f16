/*
 * Writes one-band rasters through GDAL into a temporary sibling file that replaces the target when
 * it is complete, and has helpers that check, probe, measure and delete such files. The writer's
 * constructor validates the path and creates the temporary dataset; each WriteBlock then stores
 * cells and passes the same cells to Gather, which adds them to running statistics or value
 * counts. Commit turns these into band statistics and a value table, closes the dataset and
 * renames it. Until Commit succeeds, failure or destruction leads to Abandon, which closes the
 * dataset and removes the temporary files.
 */
#include "host/geodata/raster_dataset.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <gdal_rat.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <thread>

#include "base/replace_file.h"
#include "base/utf8.h"
#include "host/geodata/geodata_error.h"
#include "host/geodata/workspace.h"

namespace mbx::host::geodata {
namespace {

enum class RasterFormat { GeoTiff, Img };

// Folds only ASCII letters, so the result does not depend on the locale: "DEM.TIF" gives ".tif",
// and a name without an extension gives an empty string.
std::string LowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// Whatever is not .img counts as GeoTIFF, including a name with no extension;
// CheckRasterOutputPath has already turned other extensions away when the writer calls this.
RasterFormat FormatOf(const std::filesystem::path& path) {
  return LowerExtension(path) == ".img" ? RasterFormat::Img : RasterFormat::GeoTiff;
}

// Must agree with RasterCellSize: WriteBlock gives RasterIO the type from here and the byte
// spacing from there.
GDALDataType GdalType(RasterCellType type) {
  switch (type) {
    case RasterCellType::UInt8:
      return GDT_Byte;
    case RasterCellType::Int16:
      return GDT_Int16;
    case RasterCellType::Int32:
      return GDT_Int32;
    case RasterCellType::Float64:
      return GDT_Float64;
  }
  return GDT_Float64;
}

// Reads GDAL's last error, which later GDAL calls can replace, so callers reset it before the work
// and fetch it soon after a failure.
std::string GdalReason() {
  const char* message = CPLGetLastErrorMsg();
  return message != nullptr && *message != '\0' ? message : "the raster library gave no reason";
}

// The suffix is added to the whole name and does not replace the extension: "dem.tif" gives
// "dem.tif.aux.xml", the sidecar where GDAL keeps metadata that the raster format itself does not
// hold.
std::filesystem::path AuxPath(const std::filesystem::path& path) { return path.string() + ".aux.xml"; }

}  // namespace

// Owns the open GDAL dataset; the band belongs to the dataset and must not be used after it is
// closed. The destructor closes without reporting errors, so a caller that needs to know whether
// the file is whole calls Close.
struct RasterDatasetWriter::Impl {
  GDALDataset* dataset = nullptr;
  GDALRasterBand* band = nullptr;
  ~Impl() {
    if (dataset != nullptr) GDALClose(dataset);
  }
  // Closing writes what is left; its result is the last word on whether the file is whole.
  bool Close() {
    if (dataset == nullptr) return true;
    CPLErrorReset();
    dataset->FlushCache(true);
    // Warnings do not count as failure; only CE_Failure and above do. The flush and the close are
    // judged separately, with the error state cleared before each.
    const bool flushed = CPLGetLastErrorType() < CE_Failure;
    CPLErrorReset();
    GDALClose(dataset);
    dataset = nullptr;
    band = nullptr;
    return flushed && CPLGetLastErrorType() < CE_Failure;
  }
};

int RasterCellSize(RasterCellType type) {
  switch (type) {
    case RasterCellType::UInt8:
      return 1;
    case RasterCellType::Int16:
      return 2;
    case RasterCellType::Int32:
      return 4;
    case RasterCellType::Float64:
      return 8;
  }
  return 8;
}

// Walks up through the parent folders, so "data.gpkg/layers/dem" is refused although the container
// is not the direct parent. The .gpkg and .gdb names are refused even when nothing exists there
// yet; any other parent is refused only if it is an existing regular file. A bare file name has an
// empty parent and skips the walk.
void CheckRasterOutputPath(const std::filesystem::path& path) {
  if (NamesInMemoryWorkspace(FileSystemPath(path.string())))
    throw GeodataError(Status::NotImplemented, std::string(kInMemoryRefusal));
  const std::string ext = LowerExtension(path);
  for (auto parent = path.parent_path(); !parent.empty() && parent != parent.root_path();
       parent = parent.parent_path()) {
    const std::string parentExt = LowerExtension(parent);
    std::error_code error;
    if (parentExt == ".gpkg" || parentExt == ".gdb" || std::filesystem::is_regular_file(parent, error)) {
      throw GeodataError(Status::InvalidArgument, path.string() + ": a raster cannot be written inside " +
                                                      parent.string() + "; give a .tif or .img file in a folder");
    }
    if (parent == parent.parent_path()) break;
  }
  if (!ext.empty() && ext != ".tif" && ext != ".tiff" && ext != ".img") {
    throw GeodataError(Status::InvalidArgument,
                       path.string() + ": a raster is written as .tif, .img or a name without extension, not " + ext);
  }
}

// Decides by letting the GeoTIFF and HFA drivers try to open the file, not by its extension. A
// folder, a missing file or a raster of another format gives false, and the constructor and
// DeleteRaster then refuse to touch it.
bool IsRasterFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  GDALAllRegister();
  CPLErrorReset();
  const std::array<const char*, 3> drivers = {"GTiff", "HFA", nullptr};
  GDALDatasetH probe = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers.data(), nullptr, nullptr);
  if (probe == nullptr) return false;
  GDALClose(probe);
  return true;
}

bool RasterExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Unlike IsRasterFile this lets every registered driver try. It also gives nothing for a raster
// without a geotransform or with a cell width that is not positive.
std::optional<double> RasterCellSizeAt(const std::filesystem::path& path) {
  GDALAllRegister();
  CPLErrorReset();
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr) return std::nullopt;
  std::array<double, 6> transform{};
  const bool known = GDALGetGeoTransform(dataset, transform.data()) == CE_None && transform[1] > 0;
  GDALClose(dataset);
  if (!known) return std::nullopt;
  return transform[1];
}

// A missing file is not an error. The raster goes first; the sidecar often does not exist, so the
// outcome of removing it is not checked.
void DeleteRaster(const std::filesystem::path& path) {
  if (!RasterExists(path)) return;
  if (!IsRasterFile(path)) throw GeodataError(path.string() + " is not a raster; it is left as it is");
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) throw GeodataError(path.string() + ": cannot delete it: " + error.message());
  std::filesystem::remove(AuxPath(path), error);
}

// "value" becomes "value_1", while "Histogram" is changed only for .img. The loop ends because no
// reserved name carries a number suffix.
std::string UniqueTextColumnName(const std::string& fieldName, bool img) {
  auto taken = [img](const std::string& name) {
    return EqualsNoCase(name, "Value") || EqualsNoCase(name, "Count") || (img && EqualsNoCase(name, "Histogram"));
  };
  if (!taken(fieldName)) return fieldName;
  for (int n = 1;; ++n) {
    std::string candidate = fieldName + "_" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

RasterDatasetWriter::RasterDatasetWriter(const RasterDefinition& definition) : definition_(definition) {
  CheckRasterOutputPath(definition.path);
  if (definition.columns <= 0 || definition.rows <= 0) throw GeodataError("a raster needs at least one cell");
  GDALAllRegister();
  // Only a raster is ever replaced: a file or folder of another kind at the path is the user's and stays.
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing and is refused, not replaced.
  if (std::filesystem::exists(std::filesystem::symlink_status(definition.path, error)) &&
      !IsRasterFile(definition.path)) {
    throw GeodataError(Status::Fail, definition.path.string() + " exists and is not a raster; it is left as it is");
  }
  const RasterFormat format = FormatOf(definition.path);
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format == RasterFormat::Img ? "HFA" : "GTiff");
  if (driver == nullptr) throw GeodataError("the raster library has no driver for " + definition.path.string());
  try {
    temporary_ = SiblingTemporaryPath(definition.path);
  } catch (const FileError& e) {
    throw GeodataError(e.what());
  }
  CPLStringList options;
  if (format == RasterFormat::Img) {
    options.SetNameValue("COMPRESSED", "YES");
  } else {
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", "256");
    options.SetNameValue("BLOCKYSIZE", "256");
    options.SetNameValue("COMPRESS", "DEFLATE");
    // The size of compressed tiles is not known beforehand, so the driver picks BigTIFF when the
    // file might outgrow the classic format's 4 GB limit.
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    // The tiles of a block are compressed side by side, which is a fifth of a run on one thread; the file's bytes
    // are those that one thread writes.
    if (const unsigned threads = std::min(std::thread::hardware_concurrency(), 4u); threads > 1)
      options.SetNameValue("NUM_THREADS", std::to_string(threads).c_str());
  }
  CPLErrorReset();
  impl_ = std::make_unique<Impl>();
  impl_->dataset = driver->Create(temporary_.c_str(), definition.columns, definition.rows, 1,
                                  GdalType(definition.cellType), options.List());
  if (impl_->dataset == nullptr) {
    // Must be called explicitly here and below: the destructor does not run for an object whose
    // constructor throws, and the temporary file would stay behind.
    Abandon();
    throw GeodataError(Status::Fail, definition.path.string() + ": unable to create the raster: " + GdalReason());
  }
  impl_->band = impl_->dataset->GetRasterBand(1);
  // North-up geotransform: rows run downwards, hence the negative height. With xMin 100, yMax 500
  // and cellSize 10, the cell at column 3, row 2 has its top-left corner at x 130, y 480.
  std::array<double, 6> transform = {definition.xMin, definition.cellSize, 0, definition.yMax, 0, -definition.cellSize};
  bool ok = impl_->dataset->SetGeoTransform(transform.data()) == CE_None &&
            impl_->band->SetNoDataValue(definition.noData) == CE_None;
  if (ok && !definition.spatialReferenceWkt.empty()) {
    OGRSpatialReference reference;
    ok = reference.importFromWkt(definition.spatialReferenceWkt.c_str()) == OGRERR_NONE &&
         impl_->dataset->SetSpatialRef(&reference) == CE_None;
  }
  if (!ok) {
    // Taken before Abandon, because closing the dataset can change GDAL's last error.
    const std::string reason = GdalReason();
    Abandon();
    throw GeodataError(Status::Fail, definition.path.string() + ": unable to describe the raster: " + reason);
  }
}

RasterDatasetWriter::~RasterDatasetWriter() {
  if (!committed_) Abandon();
}

// The dataset is closed before its file is removed, since closing may still write to it and some
// systems refuse to delete an open file. Safe to repeat, and removal errors are ignored because it
// also runs from the destructor.
void RasterDatasetWriter::Abandon() noexcept {
  impl_.reset();
  if (temporary_.empty()) return;
  std::error_code error;
  std::filesystem::remove(temporary_, error);
  std::filesystem::remove(AuxPath(temporary_), error);
}

// Leaves the run itself as it is; Gather starts the next one. Byte values lie in 0 to 255 and so
// index the array directly.
void RasterDatasetWriter::CountRun() {
  if (definition_.cellType == RasterCellType::UInt8) {
    byteCounts_[static_cast<std::size_t>(runValue_)] += runLength_;
  } else {
    counts_[runValue_] += runLength_;
  }
}

// Float cells update the statistics one by one, skipping NoData and NaN. Integer cells are only
// counted, NoData included; Commit drops that value later.
void RasterDatasetWriter::Gather(const std::byte* cells, std::int32_t columns, std::int32_t rows, std::int32_t stride) {
  const int size = RasterCellSize(definition_.cellType);
  if (definition_.cellType == RasterCellType::Float64) {
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::byte* row = cells + static_cast<std::ptrdiff_t>(r) * stride * size;
      for (std::int32_t c = 0; c < columns; ++c) {
        double v;
        // memcpy because the caller's bytes need not be aligned for a double.
        std::memcpy(&v, row + static_cast<std::ptrdiff_t>(c) * size, sizeof v);
        if (v == definition_.noData || std::isnan(v)) continue;
        ++validCells_;
        minimum_ = validCells_ == 1 ? v : std::min(minimum_, v);
        maximum_ = validCells_ == 1 ? v : std::max(maximum_, v);
        // Welford's running update, which needs no second pass. For cells 2 and 4 the mean goes
        // from 2 to 3 and the sum of squares from 0 to 2 * (4 - 3) = 2, so the deviation is 1. The
        // state carries on across blocks.
        const double delta = v - mean_;
        mean_ += delta / static_cast<double>(validCells_);
        sumSquares_ += delta * (v - mean_);
      }
    }
    return;
  }
  // Integer cells are counted by runs: rasters hold long runs of one value, and a hash update or a division per
  // cell would dominate. The statistics follow from the counts at the end.
  auto countRuns = [&](auto sample) {
    using T = decltype(sample);
    for (std::int32_t r = 0; r < rows; ++r) {
      const std::byte* row = cells + static_cast<std::ptrdiff_t>(r) * stride * size;
      auto at = [row](std::int32_t c) {
        T v;
        std::memcpy(&v, row + static_cast<std::ptrdiff_t>(c) * static_cast<std::ptrdiff_t>(sizeof(T)), sizeof v);
        return v;
      };
      for (std::int32_t c = 0; c < columns;) {
        const T v = at(c);
        const auto key = static_cast<std::int64_t>(v);
        // A run may continue from one row into the next: rows "7 7" and "7 3" give a run of three
        // 7s and a run of one 3. The length check covers the first cell, when runValue_ holds
        // nothing meaningful.
        if (runLength_ == 0 || key != runValue_) {
          if (runLength_ > 0) CountRun();
          runValue_ = key;
          runLength_ = 0;
        }
        // The run goes on as far as the cells keep its value; byte cells are compared eight at a time.
        std::int32_t end = c + 1;
        if constexpr (sizeof(T) == 1) {
          // Repeats the byte eight times, so 7 becomes 0x0707070707070707. In a row of 20 equal
          // cells, end moves 1, 9, 17, and the loop below takes the last three singly; it also
          // finds the exact end when a word differs.
          const std::uint64_t pattern = 0x0101010101010101ull * static_cast<std::uint8_t>(v);
          for (std::uint64_t word = 0; end + 8 <= columns; end += 8) {
            std::memcpy(&word, row + end, sizeof word);
            if (word != pattern) break;
          }
        }
        while (end < columns && at(end) == v) ++end;
        runLength_ += end - c;
        c = end;
      }
    }
  };
  switch (definition_.cellType) {
    case RasterCellType::UInt8:
      countRuns(std::uint8_t{});
      break;
    case RasterCellType::Int16:
      countRuns(std::int16_t{});
      break;
    case RasterCellType::Int32:
      countRuns(std::int32_t{});
      break;
    case RasterCellType::Float64:
      break;
  }
  // Ends the last run of the block, so counts are complete between calls and no run spans two
  // blocks.
  if (runLength_ > 0) CountRun();
  runLength_ = 0;
}

void RasterDatasetWriter::WriteBlock(std::int32_t column, std::int32_t row, std::int32_t columns, std::int32_t rows,
                                     const std::byte* cells, std::int32_t stride) {
  if (impl_ == nullptr || impl_->band == nullptr) throw GeodataError("the raster is closed");
  // The sums are made in 64 bits because column + columns could overflow 32. A stride below
  // columns would make rows overlap in the buffer.
  if (column < 0 || row < 0 || columns <= 0 || rows <= 0 || columns > stride ||
      static_cast<std::int64_t>(column) + columns > definition_.columns ||
      static_cast<std::int64_t>(row) + rows > definition_.rows) {
    throw GeodataError(Status::InvalidArgument, definition_.path.string() + ": a block lies outside the raster");
  }
  CPLErrorReset();
  const int size = RasterCellSize(definition_.cellType);
  // Buffer and raster window have equal size, so nothing is resampled. The const_cast is needed
  // because RasterIO takes one pointer for reading and writing; GF_Write only reads from it.
  const CPLErr written =
      impl_->band->RasterIO(GF_Write, column, row, columns, rows, const_cast<std::byte*>(cells), columns, rows,
                            GdalType(definition_.cellType), size, static_cast<GSpacing>(stride) * size, nullptr);
  // Writing the tiles through keeps the block cache, and so memory, small.
  if (written != CE_None || impl_->band->FlushCache(false) != CE_None) {
    throw GeodataError(Status::Fail, definition_.path.string() + ": unable to write the cells at row " +
                                         std::to_string(row) + ", column " + std::to_string(column) + ": " +
                                         GdalReason());
  }
  // Reached only after a successful write, so a failed block adds nothing. Cells are counted per
  // call: blocks that overlap would count the shared cells twice.
  Gather(cells, columns, rows, stride);
}

// Can succeed once: Close clears the band, so a later Commit or WriteBlock throws. Statistics and
// table must be set before closing, and the renames come after it, when the file is complete.
void RasterDatasetWriter::Commit(const ValueTexts* texts) {
  if (impl_ == nullptr || impl_->band == nullptr) throw GeodataError("the raster is closed");
  CPLErrorReset();
  bool ok = true;
  if (definition_.cellType != RasterCellType::Float64) {
    for (std::size_t value = 0; value < byteCounts_.size(); ++value) {
      if (byteCounts_[value] > 0) counts_[static_cast<std::int64_t>(value)] += byteCounts_[value];
    }
    byteCounts_ = {};
    // Gather counted NoData like any other value; removing it here keeps it out of both the
    // statistics and the value table.
    counts_.erase(static_cast<std::int64_t>(definition_.noData));
    validCells_ = 0;
    double total = 0;
    // With value 1 three times and 5 once, the total is 8, the mean 2 and the sum of squares 3 * 1
    // + 1 * 9 = 12, so the deviation is the root of 12 / 4, about 1.73.
    for (const auto& [value, count] : counts_) {
      minimum_ = validCells_ == 0 ? static_cast<double>(value) : std::min(minimum_, static_cast<double>(value));
      maximum_ = validCells_ == 0 ? static_cast<double>(value) : std::max(maximum_, static_cast<double>(value));
      validCells_ += static_cast<std::uint64_t>(count);
      total += static_cast<double>(value) * static_cast<double>(count);
    }
    mean_ = validCells_ > 0 ? total / static_cast<double>(validCells_) : 0;
    sumSquares_ = 0;
    for (const auto& [value, count] : counts_) {
      sumSquares_ +=
          static_cast<double>(count) * (static_cast<double>(value) - mean_) * (static_cast<double>(value) - mean_);
    }
  }
  // A raster with no valid cells gets no statistics, as it has no minimum or maximum. The divisor
  // is the cell count itself, not one less.
  if (validCells_ > 0) {
    const double deviation = validCells_ > 1 ? std::sqrt(sumSquares_ / static_cast<double>(validCells_)) : 0.0;
    ok = impl_->band->SetStatistics(minimum_, maximum_, mean_, deviation) == CE_None;
  }
  if (ok && definition_.cellType != RasterCellType::Float64) {
    // The hash map has no order; sorting gives the table ascending values.
    std::vector<std::pair<std::int64_t, std::int64_t>> rows(counts_.begin(), counts_.end());
    std::sort(rows.begin(), rows.end());
    GDALDefaultRasterAttributeTable table;
    table.CreateColumn("Value", GFT_Integer, GFU_MinMax);
    table.CreateColumn("Count", GFT_Integer, GFU_PixelCount);
    if (texts != nullptr) {
      // An .img names a column of class names "Class_Names", whatever it is called: a plain text column keeps the
      // value field's name in both formats.
      const bool img = FormatOf(definition_.path) == RasterFormat::Img;
      table.CreateColumn(UniqueTextColumnName(texts->fieldName, img).c_str(), GFT_String, img ? GFU_Generic : GFU_Name);
    }
    table.SetRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int r = static_cast<int>(i);
      table.SetValue(r, 0, static_cast<int>(rows[i].first));
      // The Count column holds 32-bit integers, so a larger count is capped at the int maximum and
      // does not wrap.
      table.SetValue(r, 1,
                     static_cast<double>(rows[i].second) <= std::numeric_limits<int>::max()
                         ? static_cast<int>(rows[i].second)
                         : std::numeric_limits<int>::max());
      if (texts != nullptr) {
        // Values without a text, negative ones included, get an empty one: with three texts, value
        // 3 is already past the end.
        const auto code = rows[i].first;
        const std::string text = code >= 0 && static_cast<std::size_t>(code) < texts->texts.size()
                                     ? texts->texts[static_cast<std::size_t>(code)]
                                     : "";
        table.SetValue(r, 2, text.c_str());
      }
    }
    ok = impl_->band->SetDefaultRAT(&table) == CE_None;
  }
  const std::string reason = ok ? "" : GdalReason();
  if (!ok || !impl_->Close()) {
    const std::string why = ok ? GdalReason() : reason;
    Abandon();
    throw GeodataError(Status::Fail, definition_.path.string() + ": unable to complete the raster: " + why);
  }
  try {
    std::error_code error;
    // Asked only after Close, since GDAL may write the sidecar while closing.
    const bool hasAux = std::filesystem::exists(AuxPath(temporary_), error);
    RenameOver(temporary_, definition_.path);
    if (hasAux) {
      RenameOver(AuxPath(temporary_), AuxPath(definition_.path));
    } else {
      // A sidecar left from the raster just replaced would describe the old cells, so it goes when
      // the new one has none.
      std::filesystem::remove(AuxPath(definition_.path), error);
    }
  } catch (const FileError& e) {
    Abandon();
    throw GeodataError(Status::Fail, e.what());
  }
  // Set last, so that after any earlier throw the destructor still cleans up.
  committed_ = true;
}

}  // namespace mbx::host::geodata
