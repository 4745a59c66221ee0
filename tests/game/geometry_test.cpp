// Geometry helpers: polar sums with their zero case, moving, distances, angle wrapping.
#include "game/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voidrun {
namespace {

// AddPolar writes its sum through m and a, so both carry over from call to call. Adding -0.06 at
// angle 0 must give a positive length of 0.06 with the angle turned by half a circle, not a
// negative length.
TEST(AddPolar, SumsVectorsAndKeepsAngleWhenThereIsNoVerticalPart) {
    float m = 0, a = 0;
    AddPolar(0, 0, 0.06, 0, m, a);
    EXPECT_NEAR(m, 0.06, 1e-7);
    EXPECT_NEAR(a, 0, 1e-7);
    AddPolar(0, 0, -0.06, 0, m, a);  // reverse from rest
    EXPECT_NEAR(m, 0.06, 1e-7);
    EXPECT_NEAR(a, 3.14159, 1e-6);
    a = 1.25f;
    AddPolar(1, 1.5707963267948966, 0, 0, m, a);  // straight right: cos is ~0 but not exactly
    EXPECT_NEAR(m, 1, 1e-6);
    // The call before this one may have changed a, so it is set again to a value that no
    // calculation here would give.
    a = 1.25f;
    AddPolar(0, 0, 0, 0, m, a);  // nothing at all: the angle stays
    EXPECT_EQ(m, 0);
    EXPECT_EQ(a, 1.25f);
}

TEST(Advance, ZeroIsUpAndAnglesGrowClockwise) {
    float x = 100, y = 100;
    Advance(x, y, 10, 0);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 90);
    // The step starts from (100, 90), so only X moves, to 110; the tolerance absorbs a cosine that
    // is not exactly zero.
    Advance(x, y, 10, 3.14159265358979 / 2);
    EXPECT_NEAR(x, 110, 1e-4);
    EXPECT_NEAR(y, 90, 1e-4);
}

TEST(Distance, IsEuclidean) {
    EXPECT_FLOAT_EQ(Distance(0, 0, 3, 4), 5);
}

TEST(WrapAngle, BringsIntoOneTurn) {
    struct Case {
        float in;
        float out;
    };
    // The range is closed at both ends: 6.28318 stays and does not become 0. The last row needs
    // two turns taken off, 13 - 12.56636 = 0.43364.
    const Case cases[] = {
        {0, 0},
        {6.28318f, 6.28318f},
        {-0.1f, static_cast<float>(-0.1f + 6.28318)},
        {6.38318f, static_cast<float>(6.38318f - 6.28318)},
        {13.0f, static_cast<float>(13.0f - 2 * 6.28318)},
    };
    for (const Case& c : cases) EXPECT_NEAR(WrapAngle(c.in), c.out, 1e-5) << c.in;
}

TEST(WrapAngle, OutsideValuesEndAndStayInRange) {
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {inf,      -inf,   std::numeric_limits<float>::quiet_NaN(),
                            1e30f,    -1e30f, std::numeric_limits<float>::max(),
                            123456.0f};
    for (float v : values) {
        // Taking one turn off 1e30f leaves the float unchanged, so plain repeated subtraction
        // would never end. NaN fails both comparisons below, so a NaN result fails the test too.
        const float w = WrapAngle(v);
        EXPECT_TRUE(w >= 0 && w <= 6.28318f) << v << " gave " << w;
    }
}

TEST(WrapToField, EachEdgeInItsOrder) {
    struct Case {
        float x, y;
        int pastWidth, pastHeight;  // the field's 800 x 600, or a client area still smaller
        float wantX, wantY;
    };
    const Case cases[] = {
        {-0.5f, 300, 800, 600, 800, 300},  // off the left: onto the right edge
        {800.5f, 300, 800, 600, 0, 300},   // off the right: onto the left edge
        {400, -1, 800, 600, 400, 600},     // off the top: onto the bottom edge
        {400, 600.5f, 800, 600, 400, 0},   // off the bottom: onto the top edge
        {800, 600, 800, 600, 800, 600},    // exactly on the far edges: stays
        {0, 0, 800, 600, 0, 0},            // exactly on the near edges: stays
        {-3, -3, 800, 600, 800, 600},      // a corner: both axes
        // Against a client area smaller than the field, a point put on the far edge is past it
        // and goes on to 0, and one beyond the client area but inside the field wraps.
        {-0.5f, -0.5f, 640, 480, 0, 0},
        {700, 500, 640, 480, 0, 0},
    };
    for (const Case& c : cases) {
        float x = c.x;
        float y = c.y;
        WrapToField(x, y, 800, 600, c.pastWidth, c.pastHeight);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y << " against " << c.pastWidth;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y << " against " << c.pastHeight;
    }
}

}  // namespace
}  // namespace voidrun
