// One drawn frame: clear, field, ships, head-up display, show.
#include "render/frame_drawing.h"

#include "render/hud.h"
#include "render/ship_drawing.h"

namespace voidrun {

void DrawFrame(const GameState& state, DrawingOperations& draw) {
    draw.BeginFrame();
    DrawBullets(state, draw);
    DrawShips(state, draw);
    DrawScoreboard(state, draw);
    DrawMessages(state, draw);
    ShowFPS(state, draw);
    draw.EndFrame();
}

}  // namespace voidrun
