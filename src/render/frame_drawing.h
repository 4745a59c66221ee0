// One drawn frame of the game window: field, ships, HUD.
#pragma once

#include "game/game_state.h"
#include "render/drawing_operations.h"

namespace voidrun {

// BeginFrame, DrawBullets, DrawShips, DrawScoreboard, DrawMessages, ShowFPS, EndFrame.
void DrawFrame(GameContext& ctx, DrawingOperations& draw);

}  // namespace voidrun
