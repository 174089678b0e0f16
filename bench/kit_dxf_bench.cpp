// 200,000 ten-vertex polylines: how fast they are written and read as DXF, and what the model holds them in.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/resource.h>

#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Counts the bytes in allocated malloc blocks, so unlike PeakMiB it falls when memory is freed,
// and the difference of two readings shows what was kept between them.
double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mbx::kit;
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  auto db = Database::NewDrawing(Version::AC1015);
  const double heapBefore = HeapMiB();
  BlockRecord& model = *db->ModelSpace();
  for (int i = 0; i < count; ++i) {
    auto p = std::make_unique<LwPolyline>();
    p->layer = "Parcels";
    for (int k = 0; k < 10; ++k) p->points.push_back({i * 10.0 + k * 0.731, k * 1.37 + i * 0.001});
    db->Append(model, std::move(p));
  }
  const double built = HeapMiB() - heapBefore;

  for (bool binary : {false, true}) {
    auto start = std::chrono::steady_clock::now();
    const auto bytes = dxf::WriteDxf(*db, {Version::AC1015, binary});
    const double writeSeconds = Seconds(start);
    // Decimal megabytes of 10^6 bytes, while memory is given in MiB of 2^20: 50,000,000 bytes are
    // 50 MB but 47.7 MiB.
    const double mb = static_cast<double>(bytes.size()) / 1e6;

    // Read while bytes is already allocated, so the encoded file cancels out of held and what
    // ReadDxf leaves behind remains. Both bytes and read go at the end of the pass, so the binary
    // pass does not hold the text one's.
    const double heapBeforeRead = HeapMiB();
    start = std::chrono::steady_clock::now();
    auto read = dxf::ReadDxf(bytes);
    const double readSeconds = Seconds(start);
    const double held = HeapMiB() - heapBeforeRead;
    std::printf("%s: %zu entities, %.1f MB; write %.0f MB/s, read %.0f MB/s; held in %.1f MiB\n",
                binary ? "binary" : "text  ", read->ModelSpace()->entities.size(), mb, mb / writeSeconds,
                mb / readSeconds, held);
  }
  // The peak spans both passes, with the model, the encoded bytes and the read copy alive
  // together.
  std::printf("built in memory: %.1f MiB; peak of the process: %.1f MiB\n", built, PeakMiB());
  return 0;
}
