/*
 * Setting an empty layer name on a settings object brings back the default, so one input's name
 * does not carry over to the next.
 */
#include "tools/cad/export_settings.h"

#include <gtest/gtest.h>

namespace mbx::tools::cad {
namespace {

TEST(CadExportSettings, AnInputWithoutALayerNameFallsBackToTheDefaultAfterAnotherInputSetOne) {
  CadExportSettings settings;
  EXPECT_EQ(settings.LayerName(), "Tarvellin");
  settings.SetLayerName("roads");
  EXPECT_EQ(settings.LayerName(), "roads");
  settings.SetLayerName("");
  EXPECT_EQ(settings.LayerName(), "Tarvellin");
}

}  // namespace
}  // namespace mbx::tools::cad
