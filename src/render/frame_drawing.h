// One drawn frame of the game window: field, ships, HUD.
#pragma once

#include "game/game_state.h"
#include "render/drawing_operations.h"

namespace voidrun {

// BeginFrame, DrawBullets, DrawShips, DrawScoreboard, DrawMessages, ShowFPS, EndFrame. Drawing
// reads the game and changes nothing of it: a frame drawn or not leaves the same game behind.
void DrawFrame(const GameState& state, DrawingOperations& draw);

}  // namespace voidrun
