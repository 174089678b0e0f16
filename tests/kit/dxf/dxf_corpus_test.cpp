// Real drawings: what ezdxf reads, we read with the same model-space entities; what we write, ezdxf reads back whole
// and audits without an error that the original did not have.
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "ezdxf_runner.h"
#include "kit/dxf/dxf_reader.h"
#include "kit/dxf/dxf_writer.h"
#include "kit/model/audit.h"
#include "support/shared_files.h"

namespace mbx::kit::dxf {
namespace {

namespace fs = std::filesystem;

// Checks the reader and writer against ezdxf on a folder of real drawings. ezdxf first lists what
// each file holds; each file it opens without recovery is then read here, counted by entity type,
// audited and saved to a temporary folder, and ezdxf opens the saved copies. Counts travel as text
// through Describe, so a mismatch shows both lists whole.
std::map<std::string, int> ModelSpaceCounts(const Database& db) {
  std::map<std::string, int> counts;
  if (const BlockRecord* model = db.ModelSpace()) {
    for (const auto& e : model->entities) {
      const std::string name =
          e->kind == EntityKind::Unknown ? static_cast<const UnknownEntity&>(*e).dxfName : EntityKindName(e->kind);
      ++counts[name];
    }
  }
  return counts;
}

std::string Describe(const std::map<std::string, int>& counts) {
  std::string out;
  for (const auto& [type, n] : counts) out += type + ":" + std::to_string(n) + " ";
  return out;
}

TEST(DxfCorpus, EveryFileEzdxfOpensReadsAndSavesWhole) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dxf";
  MBX_REQUIRE_SHARED(folder);
  if (!testing::EzdxfAvailable()) GTEST_SKIP() << "ezdxf is not installed for /usr/bin/python3";
  std::vector<fs::path> originals;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".dxf") originals.push_back(entry.path());
  }
  // A directory is listed in no fixed order, and the index picks the version written below, so
  // sorting keeps each file paired with the same version from run to run.
  std::sort(originals.begin(), originals.end());
  const auto before = testing::RunEzdxf(originals);

  const fs::path out = fs::temp_directory_path() / ("mbx_dxf_corpus_" + std::to_string(::getpid()));
  fs::create_directories(out);
  std::vector<fs::path> written;
  // Skipped files leave gaps, so written[k] need not come from originals[k]: if original 1 is
  // skipped, written[1] comes from original 2.
  std::vector<std::size_t> writtenFrom;
  std::vector<std::map<std::string, int>> ours(originals.size());
  int compared = 0;
  for (std::size_t i = 0; i < originals.size(); ++i) {
    SCOPED_TRACE(originals[i].filename().string());
    if (!before[i].opened || before[i].recovered) continue;  // damaged beyond what ezdxf reads plainly
    std::unique_ptr<Database> db;
    try {
      db = ReadDxfFile(originals[i]);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not read: " << e.what();
      continue;
    }
    // Counted before Audit, and the saved copy is compared with this count, so neither the audit
    // nor the writer may add or drop a model-space entity.
    ours[i] = ModelSpaceCounts(*db);
    EXPECT_EQ(Describe(ours[i]), Describe(before[i].entities));
    Audit(*db);
    const fs::path target = out / originals[i].filename();
    // Spread the files over every version written, some of them binary.
    static constexpr Version kVersions[] = {Version::AC1014, Version::AC1015, Version::AC1018, Version::AC1021};
    WriteDxfFile(*db, target, {kVersions[i % 4], i % 5 == 0});
    written.push_back(target);
    writtenFrom.push_back(i);
    ++compared;
  }
  // Guards against a folder so empty, or so often skipped, that the loop proves nothing.
  EXPECT_GT(compared, 50);
  const auto after = testing::RunEzdxf(written);
  for (std::size_t k = 0; k < written.size(); ++k) {
    const std::size_t i = writtenFrom[k];
    SCOPED_TRACE(originals[i].filename().string());
    ASSERT_TRUE(after[k].opened);
    EXPECT_FALSE(after[k].recovered);
    EXPECT_EQ(Describe(after[k].entities), Describe(ours[i]));
    for (int code : after[k].auditErrors) {
      EXPECT_TRUE(before[i].auditErrors.count(code))
          << "new audit error " << code << ": " << (after[k].messages.empty() ? "" : after[k].messages[0]);
    }
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace mbx::kit::dxf
