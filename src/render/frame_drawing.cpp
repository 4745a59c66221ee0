// One drawn frame: clear, field, ships, head-up display, show.
#include "render/frame_drawing.h"

#include "render/hud.h"
#include "render/ship_drawing.h"

namespace voidrun {

void DrawFrame(GameContext& ctx, DrawingOperations& draw) {
    draw.BeginFrame();
    DrawBullets(ctx, draw);
    DrawShips(ctx, draw);
    DrawScoreboard(ctx, draw);
    DrawMessages(ctx, draw);
    ShowFPS(ctx, draw);
    draw.EndFrame();
}

}  // namespace voidrun
