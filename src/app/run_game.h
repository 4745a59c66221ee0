// The game window's whole life: window, engine, state and frame loop, until the game ends.
#pragma once

#include <functional>

#include "app/platform.h"
#include "game/game_state.h"

namespace voidrun {

// What the command line adds to the session settings.
struct GameOptions {
    bool autopilot = false;   // the demonstration pilot flies from the start
    bool statusLine = false;  // a status line on stderr every second and after score changes
};

// How the one who started a join follows it: told when the join has ended, either way, and able
// to cancel it while it waits for the host.
struct JoinWatch {
    std::function<void()> ended;   // set by the caller; may be empty
    std::function<void()> cancel;  // set by RunGame while the join waits; ends the game at once
};

// Opens the game window for `session` and runs the game; returns the game's exit code. A host
// given `boundSocket` (bound by the lobby) plays on it, and it is closed however the game ends.
// A client's join is followed through `watch` when one is given.
int RunGame(SessionSettings session, const GameOptions& options, Platform& platform,
            int32_t boundSocket = -1, JoinWatch* watch = nullptr);

}  // namespace voidrun
