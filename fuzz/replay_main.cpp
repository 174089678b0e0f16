// Runs a fuzz target's entry point once over each input file, so every target also builds and runs without libFuzzer.
// Arguments are files or folders; a folder contributes each regular file in it. With --skip-absent first, a named
// input that does not exist ends the run with status 77 (a skip for CTest), or as a failure under CI=true, where the
// shared drawings that the replay tests name are always present.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int ReplayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

constexpr int kSkipped = 77;

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool skipAbsent = argc > 1 && std::string_view(argv[1]) == "--skip-absent";
  if (skipAbsent) ++first;
  for (int i = first; skipAbsent && i < argc; ++i) {
    if (std::filesystem::exists(argv[i])) continue;
    if (InContinuousIntegration()) {
      std::fprintf(stderr, "CI=true, yet absent: %s\n", argv[i]);
      return 1;
    }
    std::printf("skipped: absent: %s\n", argv[i]);
    return kSkipped;
  }
  int failures = 0;
  int replayed = 0;
  for (int i = first; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
        if (entry.is_regular_file()) {
          failures += ReplayFile(entry.path());
          ++replayed;
        }
      }
    } else {
      failures += ReplayFile(arg);
      ++replayed;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return failures == 0 ? 0 : 1;
}
