// The field lists of the kinds a save in another version carries across, against every object of those kinds in the
// real drawings: read and written again in its own version, each gives back its bits exactly.

#include "kit/dwg/object_kinds.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/dwg/bit_reader.h"
#include "kit/dwg/container.h"
#include "kit/dwg/object_head.h"
#include "kit/dwg/plain_object_fields.h"
#include "object_parts.h"
#include "support/shared_files.h"

namespace mbx::kit::dwg {
namespace {

namespace fs = std::filesystem;

TEST(ObjectKinds, EveryListedObjectOfTheRealDrawingsComesBackBitForBit) {
  const fs::path folder = fs::path(MBX_SHARED_DIR) / "drawings" / "dwg";
  MBX_REQUIRE_SHARED(folder);
  std::map<std::string, int> checked, refused;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto bytes = test_support::FileBytes(entry.path());
    if (bytes.size() < 6) continue;
    const auto version = VersionFromCode(std::string(bytes.begin(), bytes.begin() + 6));
    if (!version) continue;
    const Container container = ReadContainer(bytes);
    const KindTranslation same{*version, *version, WindowsCodePage(container.codePage),
                               static_cast<std::uint8_t>(container.codePage), [](std::uint64_t) { return true; }};
    for (const auto& [handle, record] : container.objects) {
      OpenObject object(container, record);
      const ObjectKind* kind = FindObjectKind(object.TypeName());
      if (kind == nullptr || !kind->Translates(*version)) continue;
      const std::string where = fmt::format("{} {} {:X}", entry.path().filename().string(), object.TypeName(), handle);
      try {
        std::vector<BitReader::TextSpan> texts, textsAgain;
        object.Streams().data.CollectTexts(&texts);
        const std::vector<std::uint8_t> again = kind->translate(object, FrameOf(object.Head()), same);
        ObjectRecord written = record;
        written.body = again;
        OpenObject reopened(container, written);
        reopened.Streams().data.CollectTexts(&textsAgain);
        kind->translate(reopened, FrameOf(reopened.Head()), same);
        const Parts was = PartsOf(record.body, container, handle, texts);
        const Parts is = PartsOf(again, container, handle, textsAgain);
        EXPECT_EQ(is.texts, was.texts) << where;
        if (is.data != was.data) {
          std::size_t at = 0;
          while (at < is.data.size() && at < was.data.size() && is.data[at] == was.data[at]) ++at;
          std::string a, b;
          for (std::size_t k = at > 60 ? at - 60 : 0; k < at + 60 && k < was.data.size() && k < is.data.size(); ++k) {
            a += was.data[k] ? '1' : '0', b += is.data[k] ? '1' : '0';
          }
          ADD_FAILURE() << where << " data differs from bit " << at << " of " << was.data.size() << " (now "
                        << is.data.size() << ") " << a << " " << b;
        }
        EXPECT_EQ(is.handles.size(), was.handles.size()) << where;
        for (std::size_t i = 0; i < is.handles.size() && i < was.handles.size(); ++i) {
          EXPECT_EQ(is.handles[i].second, was.handles[i].second) << where << " handle " << i;
          if (was.handles[i].first >= 0) {
            EXPECT_EQ(is.handles[i].first, was.handles[i].first) << where << " code " << i;
          }
        }
        ++checked[std::string(kind->dxfName)];
      } catch (const std::exception& e) {
        // A list may fail to read an object, which then refuses a change of version by name; it must never read
        // one and write it back otherwise. Only materials are known to fail so: those of the two example drawings
        // hold maps that the list does not read.
        if (kind->dxfName == "MATERIAL") {
          ++refused[std::string(kind->dxfName)];
        } else {
          ADD_FAILURE() << where << ": " << e.what();
        }
      }
    }
  }
  // A kind listed with a field list that no real drawing holds is checked by nothing.
  for (const ObjectKind& kind : ObjectKinds()) {
    if (kind.translate != nullptr) {
      EXPECT_GT(checked[std::string(kind.dxfName)], 0) << kind.dxfName;
    }
  }
  for (const auto& [kind, count] : checked) std::printf("%s %d\n", kind.c_str(), count);
  for (const auto& [kind, count] : refused) std::printf("%s %d do not read as their kind\n", kind.c_str(), count);
}

}  // namespace
}  // namespace mbx::kit::dwg
