// The server list window as designed, and the rule that fits it to a stored size.
#pragma once

#include "lobby/lobby_controls.h"

namespace voidrun {

// The window's caption.
inline constexpr const char* kLobbyCaption = "Voidrun - Server List";
// The window's design size, twips. The settings hold this size; it is the area the window's own
// controls fill, and the window manager adds its frame around it.
constexpr int32_t kDesignWidth = 8925;
constexpr int32_t kDesignHeight = 5055;
// Twips in one pixel.
constexpr int32_t kTwipsPerPixel = 15;

// Every control at its design place, with its design caption, value and state; the window at
// its design size at (0, 0), hidden, with an empty list.
LobbyControls DesignControls(const std::string& listServerAddress);

// What the layout rule keeps constant: distances from the right and bottom edges, measured once
// on the design layout.
struct LayoutDistances {
    int32_t listRight = 0;
    int32_t listBottom = 0;
    int32_t refresh = 0;
    int32_t stop = 0;
    int32_t addressBox = 0;
    int32_t status = 0;
    int32_t botsLabel = 0;
    int32_t botsBox = 0;
    int32_t rightColumn = 0;
};

// The distances of `controls` in a client area of `width` x `height` twips.
LayoutDistances MeasureLayout(const LobbyControls& controls, int32_t width, int32_t height);
// Fits the list, Refresh, Stop, the address box, the status line with the computer players'
// box beside it, and the right-hand column to the window's current size; does nothing while the
// window is minimised.
void ApplyLayout(LobbyControls& controls, const LayoutDistances& distances);

}  // namespace voidrun
