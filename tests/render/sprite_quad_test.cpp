// The corners of a sprite square: where they lie, how they turn, what each vertex carries.
#include "render/sprite_quad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voidrun {
namespace {

struct Expected {
    float x, y, tu, tv;
};

void ExpectCorners(const QuadVertices& quad, const std::array<Expected, 4>& corners) {
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(quad[k].x, corners[k].x, 0.005) << "vertex " << k;
        EXPECT_NEAR(quad[k].y, corners[k].y, 0.005) << "vertex " << k;
        EXPECT_EQ(quad[k].tu, corners[k].tu) << "vertex " << k;
        EXPECT_EQ(quad[k].tv, corners[k].tv) << "vertex " << k;
    }
}

TEST(BuildQuad, UprightShipSquareAroundItsCentre) {
    QuadVertices quad;
    BuildQuad(quad, 100, 100, 16, 0, 0xFF00FFFF);
    // Bottom left, top left, bottom right, top right: the image's top row towards smaller y.
    ExpectCorners(quad, {{{88.69f, 111.31f, 0, 1},
                          {88.69f, 88.69f, 0, 0},
                          {111.31f, 111.31f, 1, 1},
                          {111.31f, 88.69f, 1, 0}}});
    for (const QuadVertex& v : quad) {
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.diffuse, 0xFF00FFFFu);
        EXPECT_EQ(v.specular, 0u);
    }
}

TEST(BuildQuad, APositiveAngleTurnsClockwise) {
    QuadVertices quad;
    // A quarter turn (pi/2 as the program takes pi): the image's top edge now faces +x.
    BuildQuad(quad, 50, 60, 4, 1.570795f, 0xFFFFFFFF);
    ExpectCorners(quad, {{{47.17f, 57.17f, 0, 1},
                          {52.83f, 57.17f, 0, 0},
                          {47.17f, 62.83f, 1, 1},
                          {52.83f, 62.83f, 1, 0}}});
}

TEST(BuildQuad, CornersAreComputedInDoublePrecisionThenStored) {
    QuadVertices quad;
    const float a = 0.3f;
    BuildQuad(quad, 123.25f, 456.5f, 16, a, 0);
    const double angle = static_cast<double>(a) - 3.14159 / 4;
    EXPECT_EQ(quad[1].x, static_cast<float>(123.25 + 16.0 * std::sin(angle)));
    EXPECT_EQ(quad[1].y, static_cast<float>(456.5 - 16.0 * std::cos(angle)));
}

}  // namespace
}  // namespace voidrun
