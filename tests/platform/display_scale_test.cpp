// The lobby's scale from a display's dots per inch: quarter steps, never below 1 nor above 4.
#include "platform/display_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voidrun {
namespace {

TEST(DisplayScale, DotsPerInchOver96InQuarterSteps) {
    const std::pair<float, float> cases[] = {
        {96, 1},   {100, 1},  // Xvfb's own figure: no scaling
        {106, 1},  {120, 1.25f}, {144, 1.5f},        {168, 1.75f}, {192, 2},
        {288, 3},  {72, 1},  // a display that says it is coarser is drawn as at 96
        {1000, 4},           // nothing is drawn more than four times as large
        {0, 1},    {-96, 1},     {std::nanf(""), 1},  // no figure
    };
    for (const auto& [dpi, scale] : cases) {
        EXPECT_EQ(ScaleOfDpi(dpi), scale) << dpi;
    }
}

TEST(DisplayScale, NoWindowIsTheOrdinaryScale) {
    EXPECT_EQ(DisplayScale(nullptr), 1);
}

}  // namespace
}  // namespace voidrun
