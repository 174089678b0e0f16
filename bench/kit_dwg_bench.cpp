// The lines of the benchmark GeoPackage written as DWG in every version: export and import time against the
// time ogr2ogr takes to write the same lines as DXF, and the process's peak memory.
#include <gdal.h>
#include <ogr_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "kit/dwg/drawing_reader.h"
#include "kit/dwg/drawing_writer.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "kit/model/audit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<mbx::kit::Database> LoadLines(const std::string& path, mbx::kit::Version version) {
  using namespace mbx::kit;
  GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (ds == nullptr) return nullptr;
  OGRLayerH layer = GDALDatasetGetLayerByName(ds, "lines");
  auto db = Database::NewDrawing(version);
  BlockRecord& model = *db->ModelSpace();
  OGR_L_ResetReading(layer);
  for (OGRFeatureH f = OGR_L_GetNextFeature(layer); f != nullptr; f = OGR_L_GetNextFeature(layer)) {
    OGRGeometryH g = OGR_F_GetGeometryRef(f);
    if (g != nullptr) {
      auto p = std::make_unique<LwPolyline>();
      p->layer = "lines";
      for (int i = 0; i < OGR_G_GetPointCount(g); ++i) p->points.push_back({OGR_G_GetX(g, i), OGR_G_GetY(g, i)});
      db->Append(model, std::move(p));
    }
    OGR_F_Destroy(f);
  }
  GDALClose(ds);
  Audit(*db);
  return db;
}

}  // namespace

// One version in a process of its own, so that its peak memory is its own.
int RunVersion(const std::string& input, const std::string& code) {
  using namespace mbx::kit;
  const auto version = dwg::VersionFromCode(code);
  if (!version) return 2;
  const Version modelVersion = *version == dwg::Version::R14     ? Version::AC1014
                               : *version == dwg::Version::R2000 ? Version::AC1015
                               : *version == dwg::Version::R2004 ? Version::AC1018
                                                                 : Version::AC1021;
  auto db = LoadLines(input, modelVersion);
  if (db == nullptr) {
    std::printf("cannot open %s\n", input.c_str());
    return 1;
  }
  auto start = Clock::now();
  auto bytes = dwg::WriteDwg(*db, *version);
  const double write = Seconds(start);
  const double afterWrite = PeakMiB();
  db.reset();
  // Each import is timed as the best of three, so that the two formats are compared on equal terms on a busy machine.
  double read = 1e9;
  std::size_t entities = 0;
  std::vector<std::uint8_t> dxf;
  for (int run = 0; run < 3; ++run) {
    start = Clock::now();
    auto back = dwg::ReadDwg(bytes);
    read = std::min(read, Seconds(start));
    entities = back.database->ModelSpace()->entities.size();
    if (dxf.empty()) dxf = dxf::WriteDxf(*back.database, {modelVersion, false});
  }
  const double size = static_cast<double>(bytes.size()) / 1e6;
  bytes = {};
  double readDxf = 1e9;
  for (int run = 0; run < 3; ++run) {
    start = Clock::now();
    const auto fromDxf = dxf::ReadDxf(dxf);
    readDxf = std::min(readDxf, Seconds(start));
  }
  std::printf("%-6s %zu entities, %.1f MB: export %.2f s, peak %.0f MiB; import %.2f s (the same as DXF %.2f s)\n",
              code.c_str(), entities, size, write, afterWrite, read, readDxf);
  return 0;
}

int main(int argc, char** argv) {
  const std::string input = argc > 1 ? argv[1] : "inputs.gpkg";
  GDALAllRegister();
  if (argc > 2) return RunVersion(input, argv[2]);

  // The peer: ogr2ogr writing the same lines as DXF.
  const std::string dxfOut = "/tmp/mbx_dwg_bench_peer.dxf";
  std::remove(dxfOut.c_str());
  auto start = Clock::now();
  const std::string command = "ogr2ogr -f DXF '" + dxfOut + "' '" + input + "' lines > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::printf("ogr2ogr failed\n");
  const double peer = Seconds(start);
  std::remove(dxfOut.c_str());
  std::printf("ogr2ogr writing DXF: %.2f s; export limit %.2f s\n", peer, 0.33 * peer);
  std::fflush(stdout);
  for (const char* code : {"AC1014", "AC1015", "AC1018", "AC1021"}) {
    const std::string run = "'" + std::string(argv[0]) + "' '" + input + "' " + code;
    if (std::system(run.c_str()) != 0) std::printf("%s failed\n", code);
  }
  return 0;
}
