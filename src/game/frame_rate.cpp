// Passes-per-second counter: a window of one second, closed by the first pass after it.
#include "game/frame_rate.h"

#include "base/tick.h"

namespace voidrun {

void CountFPS(GameContext& ctx) {
    GameState& state = ctx.state;
    state.FpsFrames = static_cast<int16_t>(state.FpsFrames + 1);
    const int32_t now = ctx.Now();
    if (TicksSince(now, state.FpsWindowStart) >= kFpsWindowMs) {
        state.FpsWindowStart = now;
        state.FramesPerSecond = state.FpsFrames;
        state.FpsFrames = 0;
    }
}

}  // namespace voidrun
