// A one-line summary of the game for scripts that watch a running game from outside.
#pragma once

#include <string>

#include "game/game_state.h"

namespace voidrun {

// "status fps=N players=N bullets=N messages=N board=ID:KILLS:DEATHS,..." in table order.
std::string StatusLine(const GameState& state);

}  // namespace voidrun
