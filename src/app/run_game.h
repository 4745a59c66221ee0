// The game window's whole life: window, engine, state and frame loop, until the game ends.
#pragma once

#include "app/platform.h"
#include "game/game_state.h"

namespace voidrun {

// What the command line adds to the session settings.
struct GameOptions {
    bool autopilot = false;   // the demonstration pilot flies from the start
    bool statusLine = false;  // a status line on stderr every second and after score changes
};

// Opens the game window for `session` and runs the game; returns the game's exit code. A host
// given `boundSocket` (bound by the lobby) plays on it, and it is closed however the game ends.
int RunGame(SessionSettings session, const GameOptions& options, Platform& platform,
            int32_t boundSocket = -1);

}  // namespace voidrun
