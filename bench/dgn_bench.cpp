// Line strings of ten vertices: how long a new drawing takes to build, save and read back, and its peak memory.
// Each size runs in a process of its own, so that every peak is that size's own.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>

#include "dgn/core/document.h"
#include "dgn/core/element_iterator.h"
#include "dgn/core/session.h"
#include "dgn/elements/factory_table.h"
#include "dgn/elements/linear_elements.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Linux gives ru_maxrss in KiB, hence the single division by 1024. It is a high-water mark that
// never falls, so a reading taken later in the same process also covers what came before.
double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int RunOne(long count, const std::filesystem::path& path) {
  using namespace mbx::dgn;
  using namespace mbx::dgn::elements;
  DgnLibraryInit(kDgnLibraryVersion, 0);
  const auto start = Clock::now();
  DgnDocument& document = DgnCreateDocument()->Document();
  if (!document.CreateWorkFile(nullptr, false)) return 1;
  for (long i = 0; i < count; ++i) {
    auto* string = DgnLineString2d::Create(document, 1, 0);
    auto& points = string->GetPoints();
    const auto at = static_cast<double>(i);
    // The coordinates differ from string to string: for i = 2 and k = 3 the point is (20 + 2.193,
    // 4.11 + 0.002) = (22.193, 4.112).
    for (int k = 0; k < 10; ++k) points.push_back({at * 10.0 + k * 0.731, k * 1.37 + at * 0.001});
    string->CountComponents();
  }
  const double built = Seconds(start);
  const auto saveStart = Clock::now();
  if (!document.Save(path)) {
    std::fprintf(stderr, "save: %s\n", document.LastError().c_str());
    return 1;
  }
  const double saved = Seconds(saveStart);
  const double peakWritten = PeakMiB();
  // The first drawing is let go before the next clock starts, so its release counts towards
  // neither the save time nor the read time.
  delete document.GetCompanion();

  const auto readStart = Clock::now();
  DgnDocument& again = DgnCreateDocument()->Document();
  if (!again.Open(path)) {
    std::fprintf(stderr, "open: %s\n", again.LastError().c_str());
    return 1;
  }
  long found = 0;
  auto walk = again.CreateComponentIterator(nullptr);
  while (DgnElement* e = walk->Next()) found += ElementCast<DgnLineString2d>(e) != nullptr ? 1 : 0;
  // The iterator walks this drawing, so it goes before the drawing is saved and deleted; its
  // release still counts as read time.
  walk.reset();
  const double read = Seconds(readStart);
  const auto resaveStart = Clock::now();
  if (!again.Save(path)) return 1;
  const double resaved = Seconds(resaveStart);
  const auto bytes = std::filesystem::file_size(path);
  delete again.GetCompanion();
  DgnLibraryTerm();
  std::filesystem::remove(path);
  if (found != count) {
    std::fprintf(stderr, "read %ld line strings of %ld\n", found, count);
    return 1;
  }
  std::printf(
      "%9ld  build %7.2f s  save %7.2f s  open %7.2f s  save again %7.2f s  total %7.2f s  file %7.1f MiB  "
      "peak %7.1f MiB (after the first save %7.1f MiB)\n",
      count, built, saved, read, resaved, built + saved + read + resaved,
      static_cast<double>(bytes) / (1024.0 * 1024.0), PeakMiB(), peakWritten);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
  if (counts.empty()) counts = {20000, 200000, 2000000};
  const auto path = std::filesystem::temp_directory_path() / ("mbx_dgn_bench_" + std::to_string(::getpid()) + ".dgn");
  int failures = 0;
  for (long count : counts) {
    // fork copies unflushed stdio buffers, so text left in stdout here would be printed by the
    // child as well.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      const int result = RunOne(count, path);
      // _Exit ends the child without flushing stdio, so the result line would be lost whenever
      // stdout is a pipe or a file.
      std::fflush(stdout);
      std::_Exit(result);
    }
    int status = 0;
    // The order matters: a failed fork gives -1, and waitpid(-1) would wait for any child.
    // WEXITSTATUS means something only once WIFEXITED holds, so a child killed by a signal counts
    // as failed too.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%ld line strings: the run failed\n", count);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
