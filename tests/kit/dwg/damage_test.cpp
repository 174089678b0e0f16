#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "base/byte_cursor.h"
#include "kit/dwg/container_write.h"
#include "kit/dwg/drawing_reader.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

// Objects whose bits are damaged but whose check values are right: what a careless writer makes. Every such file
// must read or fail with a FormatError, never crash, hang or allocate without bound.
TEST(Damage, BrokenObjectsWithValidCheckValuesFailCleanly) {
  const fs::path path = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg" / "libredwg_example_2000.dwg";
  if (!fs::exists(path)) GTEST_SKIP() << "no real drawings in " << MBX_SHARED_DIR;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Container original = ReadContainer(bytes);
  ContainerContent content;
  content.version = original.version;
  content.codePage = original.codePage;
  content.classes = original.classes;
  content.header.Read(original.headerVariables, original.version, 1252, 0);
  for (const auto& [handle, record] : original.objects) content.objects[handle] = record.body;
  std::mt19937 random(11);
  int failed = 0, read = 0;
  for (int round = 0; round < 300; ++round) {
    ContainerContent damaged = content;
    auto it = damaged.objects.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(random() % damaged.objects.size()));
    auto& body = it->second;
    if (body.size() < 3) continue;
    switch (round % 3) {
      case 0:  // flipped bits past the type and handle
        for (int k = 0; k < 4; ++k)
          body[2 + random() % (body.size() - 2)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // a cut body
        body.resize(2 + random() % (body.size() - 2));
        break;
      default:  // a run of 0xFF, which makes the largest counts and sizes
        for (std::size_t k = 6; k < body.size() && k < 14; ++k) body[k] = 0xFF;
        break;
    }
    try {
      const DwgDrawing drawing = ReadDwg(WriteContainer(damaged));
      ++read;
    } catch (const FormatError&) {
      ++failed;
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(read + failed, 250);
}

}  // namespace
}  // namespace mbx::kit::dwg
