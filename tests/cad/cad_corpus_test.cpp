// Every model-space entity of the real drawings is adapted, and its geometry agrees with an independent reader's
// flattening of the same entity.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/number_text.h"
#include "cad/dwg/cad_dwg_drawing.h"
#include "cad/kit_host_services.h"
#include "cad/kit_operations.h"
#include "support/shared_files.h"

namespace mbx::cad {
namespace {

namespace fs = std::filesystem;
namespace geo = host::geometry;

fs::path DrawingsFolder() { return fs::path(MBX_SHARED_DIR) / "drawings" / "dxf"; }
fs::path Comparer() { return fs::path(MBX_SOURCE_DIR) / "tests" / "cad" / "compare_flattening.py"; }

/// Lines per entity, keyed by its place in the model space (handles of drawings that have none or duplicates are
/// made up by each reader in its own way): its kind, its parts as densified vertex runs, its point, its area.
void DumpEntity(CadEntity& entity, std::size_t index, std::ostream& out) {
  out << "K " << index << ' ' << entity.GetType() << '\n';
  geo::Geometry lines(geo::GeometryType::Polyline);
  if (entity.MakeShape(ShapeKind::LineWork, lines, nullptr) && !lines.IsEmpty()) {
    const double span = std::max(lines.Envelope().Width(), lines.Envelope().Height());
    const auto flat = lines.Densified(std::max(span * 5e-5, 1e-9));  // half the comparison's tolerance
    out << "L " << index << ' ' << flat.Parts().size();
    for (const auto& part : flat.Parts()) {
      out << ' ' << part.VertexCount();
      for (const auto& v : part.Vertices()) {
        out << ' ' << FormatShortest(v.x) << ' ' << FormatShortest(v.y) << ' ' << FormatShortest(v.z);
      }
    }
    out << '\n';
  }
  geo::Geometry point(geo::GeometryType::Point);
  if (entity.MakeShape(ShapeKind::Point, point, nullptr) && !point.IsEmpty()) {
    const auto& p = point.Points()[0];
    out << "P " << index << ' ' << FormatShortest(p.x) << ' ' << FormatShortest(p.y) << ' ' << FormatShortest(p.z)
        << '\n';
  }
  geo::Geometry area(geo::GeometryType::Polygon);
  if (entity.MakeShape(ShapeKind::Area, area, nullptr) && !area.IsEmpty()) {
    out << "A " << index << ' ' << FormatShortest(area.Area()) << '\n';
  }
}

/// Walks the whole drawing as the staging import does, children included.
std::size_t DumpDrawing(CadDrawing& drawing, std::ostream& out) {
  std::size_t count = 0, index = 0;
  std::unique_ptr<CadEntity> entity;
  for (bool more = drawing.GetFirstEntity(entity); more; more = drawing.GetNextEntity(entity)) {
    ++count;
    if (!entity->IsComponent()) DumpEntity(*entity, index++, out);
    CadTextProperties text;
    entity->GetTextProperties(text);
    CadAttributeInfo attribute;
    entity->GetAttributeInfo(attribute);
    if (!entity->IsComplex()) continue;
    std::unique_ptr<CadEntity> child;
    for (bool c = entity->GetFirstChild(child, nullptr); c; c = entity->GetNextChild(child, nullptr)) {
      geo::Geometry g(geo::GeometryType::Polyline);
      const ShapeOffset offset{1, 2, 3};
      child->MakeShape(ShapeKind::LineWork, g, &offset);
    }
  }
  return count;
}

/// The lines of a file, or nothing where it cannot be read.
std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Runs a shell command; its exit status, 0 for success.
int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

/// The drawings of `paths` that ezdxf opens as they stand, without its recovery of damaged files.
std::set<fs::path> OpenedByEzdxf(const std::vector<fs::path>& paths, const fs::path& scratch) {
  if (paths.empty()) return {};
  std::string command = "/usr/bin/python3 '" + Comparer().string() + "' --opens";
  for (const auto& path : paths) command += " '" + path.string() + "'";
  const fs::path listing = scratch / "opened.txt";
  EXPECT_EQ(RunShell(command + " > '" + listing.string() + "'"), 0) << command;
  std::set<fs::path> opened;
  for (const auto& line : Lines(listing)) opened.insert(line);
  return opened;
}

// What the shared drawings give today: a comparison that reaches fewer has lost drawings or entities in silence.
constexpr std::size_t kDrawingsFloor = 97;
constexpr std::size_t kEntitiesFloor = 4684;
constexpr std::size_t kComparedFloor = 4365;

TEST(CadCorpus, EveryEntityIsAdaptedAndAgreesWithAnIndependentFlattening) {
  const fs::path drawings = DrawingsFolder();
  MBX_REQUIRE_SHARED(drawings);
  ASSERT_EQ(RunShell("/usr/bin/python3 -c 'import ezdxf, scipy' >/dev/null 2>&1"), 0)
      << "the comparison needs ezdxf and scipy for /usr/bin/python3 (scripts/install-deps installs them)";
  const fs::path dumps = fs::temp_directory_path() / ("mbx_cad_corpus_" + std::to_string(::getpid()));
  fs::create_directories(dumps);
  std::size_t entities = 0;
  std::vector<fs::path> paths;
  for (const auto& item : fs::directory_iterator(drawings)) {
    if (item.path().extension() == ".dxf") paths.push_back(item.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::pair<fs::path, fs::path>> compared;  // drawing, dump
  std::vector<fs::path> refused;
  for (const auto& path : paths) {
    std::shared_ptr<kit::Database> database;
    try {
      database = ReadDrawing(GlobalHostServices(), path);
    } catch (const std::exception&) {
      refused.push_back(path);
      continue;
    }
    CadDwgDrawing drawing(database);
    const fs::path dump = dumps / (path.stem().string() + ".txt");
    {
      std::ofstream out(dump);
      entities += DumpDrawing(drawing, out);
    }
    compared.emplace_back(path, dump);
  }
  // A drawing that we refuse is damaged on purpose: ezdxf refuses it too, unless it repairs it.
  for (const auto& path : OpenedByEzdxf(refused, dumps))
    ADD_FAILURE() << path.filename() << ": ezdxf opens it, we refuse it";
  // The comparisons are independent, so several run at once, each worker taking the next drawing when it is done
  // with one.
  std::vector<int> statuses(compared.size(), 0);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers(std::max(2u, std::thread::hardware_concurrency() / 2));
  for (auto& worker : workers) {
    worker = std::thread([&] {
      for (std::size_t i = next++; i < compared.size(); i = next++) {
        const auto& [path, dump] = compared[i];
        statuses[i] = RunShell("/usr/bin/python3 '" + Comparer().string() + "' '" + path.string() + "' '" +
                               dump.string() + "' > '" + dump.string() + ".log' 2>&1");
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::size_t agreed = 0;
  for (std::size_t i = 0; i < compared.size(); ++i) {
    const auto& [path, dump] = compared[i];
    const auto report = Lines(dump.string() + ".log");
    for (const auto& line : report) {
      if (line.ends_with(" entities compared")) agreed += std::stoul(line);
    }
    std::string text;
    for (const auto& line : report) text += line + '\n';
    EXPECT_EQ(statuses[i], 0) << path.filename() << ":\n" << text;
  }
  fs::remove_all(dumps);
  std::cout << "read " << compared.size() << " of " << paths.size() << " drawings (" << entities
            << " entities), compared " << agreed << " entities with ezdxf's\n";
  EXPECT_GE(compared.size(), kDrawingsFloor);
  EXPECT_GE(entities, kEntitiesFloor);
  EXPECT_GE(agreed, kComparedFloor);
}

}  // namespace
}  // namespace mbx::cad
