// Counting passes per second for the frame-rate display.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// Counts one pass; every full second the count becomes FramesPerSecond.
void CountFPS(GameContext& ctx);

}  // namespace voidrun
