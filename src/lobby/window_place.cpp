// Keeping the lobby window's saved place within reach of the displays.
#include "lobby/window_place.h"

#include <algorithm>

#include "lobby/lobby_layout.h"

namespace voidrun {
namespace {

// The length of [a, a + aLength) that lies within [b, b + bLength).
int64_t Overlap(int64_t a, int64_t aLength, int64_t b, int64_t bLength) {
    return std::max<int64_t>(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

// A distance of at least 0 cut down to whole pixels.
int32_t OnWholePixels(int64_t twips) {
    return static_cast<int32_t>(twips / kTwipsPerPixel * kTwipsPerPixel);
}

}  // namespace

WindowPlacement ReachablePlace(const WindowPlacement& window,
                               const std::vector<TwipRect>& displays) {
    if (displays.empty()) return window;
    const int64_t needWidth =
        std::min<int64_t>(int64_t{kReachableWidthPixels} * kTwipsPerPixel, window.width);
    const int64_t needHeight =
        std::min<int64_t>(int64_t{kReachableHeightPixels} * kTwipsPerPixel, window.height);
    for (const TwipRect& display : displays) {
        if (Overlap(window.left, window.width, display.left, display.width) >= needWidth &&
            Overlap(window.top, window.height, display.top, display.height) >= needHeight) {
            return window;
        }
    }
    const TwipRect& first = displays.front();
    WindowPlacement centred = window;
    centred.left = first.left + OnWholePixels(std::max<int64_t>(0, first.width - window.width) / 2);
    centred.top = first.top + OnWholePixels(std::max<int64_t>(0, first.height - window.height) / 2);
    return centred;
}

}  // namespace voidrun
