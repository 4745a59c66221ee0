// Where the lobby window opens when its saved place is out of reach on the displays there are.
#pragma once

#include <vector>

#include "lobby/lobby_controls.h"

namespace voidrun {

// How much of the window must lie on one display for its place to be kept: enough to see it and
// take hold of it. Pixels, of width and of height (or the window's own, when it is smaller).
constexpr int32_t kReachableWidthPixels = 64;
constexpr int32_t kReachableHeightPixels = 32;

// `window` as it is when enough of it lies on one of `displays` (screen rectangles, twips);
// otherwise centred on the first display, on whole pixels, its top-left corner kept on it. With no
// display known the window is left as it is.
WindowPlacement ReachablePlace(const WindowPlacement& window,
                               const std::vector<TwipRect>& displays);

}  // namespace voidrun
