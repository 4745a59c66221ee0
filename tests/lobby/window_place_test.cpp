// The lobby window's saved place: kept while enough of it lies on a display, else centred on the
// first display.
#include "lobby/window_place.h"

#include <gtest/gtest.h>

namespace voidrun {
namespace {

constexpr int32_t kPixel = 15;  // twips

// A rectangle given in pixels, in twips.
TwipRect Pixels(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {left * kPixel, top * kPixel, width * kPixel, height * kPixel};
}

TEST(ReachablePlace, APlaceWithinReachIsKeptAndOneOutOfReachIsCentredOnTheFirstDisplay) {
    // A 1024 x 768 display with a 1920 x 1080 one to its right, and a 595 x 337 window.
    const std::vector<TwipRect> displays = {Pixels(0, 0, 1024, 768), Pixels(1024, 0, 1920, 1080)};
    struct Case {
        const char* name;
        int32_t left;
        int32_t top;
        bool kept;
    };
    const Case cases[] = {
        {"on the first display", 200, 200, true},
        {"on the second display", 2000, 700, true},
        {"across both", 700, 100, true},
        {"on the second display, below the first", 1100, 900, true},
        {"64 x 32 pixels on the first display", -531, -305, true},
        {"63 pixels wide on the first display", -532, 100, false},
        {"31 pixels high on the first display", 100, -306, false},
        {"a sliver of 58 x 2 pixels", -537, 766, false},
        {"below the first display, left of the second", 100, 900, false},
        {"beyond the right edge of the second display", 2944, 100, false},
        {"below both", 1100, 1100, false},
        {"left of both", -700, 100, false},
        {"above both", 100, -400, false},
        {"4000,2000", 4000, 2000, false},
    };
    const WindowPlacement centred{(1024 - 595) / 2 * kPixel, (768 - 337) / 2 * kPixel, 595 * kPixel,
                                  337 * kPixel};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlacement saved{c.left * kPixel, c.top * kPixel, 595 * kPixel, 337 * kPixel};
        const WindowPlacement placed = ReachablePlace(saved, displays);
        EXPECT_EQ(placed, c.kept ? saved : centred);
    }
}

TEST(ReachablePlace, CentringKeepsWholePixelsAndTheCornerOnTheFirstDisplay) {
    // Odd twips: centred on a whole pixel, the window's own size kept.
    const WindowPlacement odd{900000, 900000, 8925, 5055};
    EXPECT_EQ(ReachablePlace(odd, {{0, 0, 15360, 11520}}),
              (WindowPlacement{3210, 3225, 8925, 5055}));
    // A first display that lies left of and above the origin.
    EXPECT_EQ(ReachablePlace(odd, {Pixels(-1024, -768, 1024, 768)}),
              (WindowPlacement{-1024 * kPixel + 3210, -768 * kPixel + 3225, 8925, 5055}));
    // A window larger than the display: its top-left corner at the display's.
    const WindowPlacement large{900000, 900000, 2000 * kPixel, 1000 * kPixel};
    EXPECT_EQ(ReachablePlace(large, {Pixels(0, 0, 1024, 768)}),
              (WindowPlacement{0, 0, 2000 * kPixel, 1000 * kPixel}));
    // A window smaller than the reach needed: all of it on the display keeps it.
    const WindowPlacement tiny{1000 * kPixel, 700 * kPixel, 20 * kPixel, 10 * kPixel};
    EXPECT_EQ(ReachablePlace(tiny, {Pixels(0, 0, 1024, 768)}), tiny);
    // No display known: nothing to go by.
    EXPECT_EQ(ReachablePlace(odd, {}), odd);
}

}  // namespace
}  // namespace voidrun
