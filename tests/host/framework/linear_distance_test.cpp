#include "host/framework/linear_distance.h"

#include <gtest/gtest.h>

namespace mbx::host::framework {
namespace {

using geometry::SpatialReference;

TEST(LinearDistance, AUnitIsConvertedIntoTheUnitsOfTheSystem) {
  struct Case {
    const char* text;
    SpatialReference reference;
    double expected;
  };
  const Case cases[] = {
      {"0.5", SpatialReference::FromEpsg(25832), 0.5},
      {"1 Centimeters", SpatialReference::FromEpsg(25832), 0.01},
      {"2.5 feet", SpatialReference::FromEpsg(25832), 0.762},
      {"1 Centimeters", SpatialReference::FromEpsg(2263), 0.01 / 0.3048006096012192},  // US survey feet
      {"1 Kilometers", SpatialReference::FromEpsg(4326), 1000 / 111319.490793},
      {"0.001 DecimalDegrees", SpatialReference::FromEpsg(4326), 0.001},
      {"1 Meters", SpatialReference(), 1},  // unknown units are taken as metres
  };
  for (const Case& c : cases) {
    const auto distance = ParseLinearDistance(c.text);
    ASSERT_TRUE(distance) << c.text;
    EXPECT_NEAR(DistanceInUnitsOf(*distance, c.reference), c.expected, 1e-12 * c.expected) << c.text;
  }
  for (const char* refused : {"", "Centimeters", "1 Furlongs", "1 Centimeters extra", "one Meters"}) {
    EXPECT_FALSE(ParseLinearDistance(refused)) << refused;
  }
}

}  // namespace
}  // namespace mbx::host::framework
