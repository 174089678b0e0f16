/*
 * These tests cover the text form of GUIDs and a tree of registry keys whose names compare without
 * case. Each registry test builds its own tree, so none depends on keys left by another.
 */
#include "host/core/registry.h"

#include <gtest/gtest.h>

namespace mbx::host {
namespace {

TEST(ClassId, ReadsAndWritesTheRegistryForm) {
  constexpr auto id = ParseGuid("{cdadee1c-62b2-4a13-9e9b-d81f37d03187}");
  EXPECT_EQ(FormatGuid(id), "{CDADEE1C-62B2-4A13-9E9B-D81F37D03187}");
  // Braces may be left out, but only as a pair: the last bad text below has a closing brace alone
  // and is refused. The others are empty, one digit short, split at the wrong place, or hold the
  // letter G.
  EXPECT_EQ(TryParseGuid("CDADEE1C-62B2-4A13-9E9B-D81F37D03187"), id);
  for (const char* bad : {"", "{CDADEE1C-62B2-4A13-9E9B-D81F37D0318}", "{CDADEE1C-62B2-4A13-9E9BD-81F37D03187}",
                          "{CDADEE1G-62B2-4A13-9E9B-D81F37D03187}", "CDADEE1C-62B2-4A13-9E9B-D81F37D03187}"}) {
    EXPECT_FALSE(TryParseGuid(bad)) << bad;
  }
}

TEST(Registry, KeysAndValuesCompareWithoutCase) {
  RegistryTree registry;
  // Creating a deep key also creates its parents, which is why "{A}" is later listed under
  // "CLSID".
  ASSERT_TRUE(registry.CreateKey("CLSID\\{A}\\InprocServer32"));
  EXPECT_TRUE(registry.SetValue("clsid\\{a}\\inprocserver32", "ThreadingModel", "Apartment"));
  EXPECT_EQ(registry.GetValue("CLSID\\{A}\\InprocServer32", "threadingmodel"), "Apartment");
  EXPECT_FALSE(registry.SetValue("CLSID\\{B}", {}, "x"));  // values only on keys that exist
  EXPECT_EQ(registry.GetValue("CLSID\\{A}"), std::nullopt);
  // Lookups ignore case, yet the name is listed as it was first written.
  EXPECT_EQ(registry.SubkeyNames("CLSID"), std::vector<std::string>{"{A}"});
}

TEST(Registry, DeletingAKeyWithSubkeysNeedsTheTree) {
  RegistryTree registry;
  registry.CreateKey("a\\b\\c");
  EXPECT_FALSE(registry.DeleteKey("a\\b"));
  EXPECT_TRUE(registry.DeleteTree("a\\b"));
  EXPECT_TRUE(registry.KeyExists("a"));
  EXPECT_FALSE(registry.KeyExists("a\\b\\c"));
  // The subtree is already gone, so a second deletion reports false.
  EXPECT_FALSE(registry.DeleteTree("a\\b"));
  EXPECT_FALSE(registry.DeleteTree(""));  // never the root
}

TEST(Registry, ProgramIdentifiersLeadToClasses) {
  RegistryTree registry;
  const auto id = ParseGuid("{F9B21DF9-775D-4865-B823-F9961957B6EC}");
  registry.CreateKey("CLSID\\{F9B21DF9-775D-4865-B823-F9961957B6EC}\\ProgID");
  registry.SetValue("CLSID\\{F9B21DF9-775D-4865-B823-F9961957B6EC}\\ProgID", {}, "p.GPFC2FC.1");
  registry.CreateKey("p.GPFC2FC\\CLSID");
  registry.SetValue("p.GPFC2FC\\CLSID", {}, "{F9B21DF9-775D-4865-B823-F9961957B6EC}");
  // The two directions read different keys: the class's ProgID subkey gives the numbered name, and
  // the plain name's CLSID subkey gives the class.
  EXPECT_EQ(registry.ProgIdFromClassId(id), "p.GPFC2FC.1");
  EXPECT_EQ(registry.ClassIdFromProgId("P.gpfc2fc"), id);
  EXPECT_EQ(registry.ProgIdFromClassId(ComponentId{}), std::nullopt);
}

}  // namespace
}  // namespace mbx::host
