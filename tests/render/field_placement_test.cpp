// The field's place in windows of every shape: scale, centring and the lines at its edge.
#include "render/field_placement.h"

#include <gtest/gtest.h>

namespace voidrun {
namespace {

struct Case {
    int width, height;
    PixelBox field;
    std::vector<PixelBox> edges;
};

TEST(FieldPlacement, TheFieldFitsWholeCentredWithItsEdgeMarkedBesideTheBars) {
    const Case cases[] = {
        {800, 600, {0, 0, 800, 600}, {}},      // the window as it opens: pixel for pixel
        {1600, 1200, {0, 0, 1600, 1200}, {}},  // twice the size, no bar
        {400, 300, {0, 0, 400, 300}, {}},      // smaller than the field
        // Wider: bars left and right, a line just outside each side of the field.
        {1920, 1080, {240, 0, 1440, 1080}, {{239, 0, 1, 1080}, {1680, 0, 1, 1080}}},
        {3840, 2160, {480, 0, 2880, 2160}, {{479, 0, 1, 2160}, {3360, 0, 1, 2160}}},
        // Taller: bars above and below.
        {1280, 1024, {0, 32, 1280, 960}, {{0, 31, 1280, 1}, {0, 992, 1280, 1}}},
        // One pixel over: the odd pixel is a bar, and its line fills it.
        {801, 600, {0, 0, 800, 600}, {{800, 0, 1, 600}}},
        // 1280 x 800: 800 x 4/3 = 1066.67 rounds to 1067.
        {1280, 800, {106, 0, 1067, 800}, {{105, 0, 1, 800}, {1173, 0, 1, 800}}},
        {1, 1000, {0, 499, 1, 1}, {{0, 498, 1, 1}, {0, 500, 1, 1}}},  // never empty
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.height));
        const FieldPlacement placement = PlaceField(k.width, k.height, 800, 600);
        EXPECT_EQ(placement.field, k.field);
        EXPECT_EQ(placement.edges, k.edges);
        EXPECT_EQ(placement.pixelForPixel, k.width == 800 && k.height == 600);
    }
}

TEST(FieldPlacement, AWindowWithNoAreaPlacesNothing) {
    for (const auto& [w, h] : {std::pair{0, 600}, {800, 0}, {-5, 600}}) {
        const FieldPlacement placement = PlaceField(w, h, 800, 600);
        EXPECT_EQ(placement.field, PixelBox{});
        EXPECT_TRUE(placement.edges.empty());
    }
}

}  // namespace
}  // namespace voidrun
