// The physics step of every pass: shields, silence rules, ships, volleys, then bullets.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// One simulation step: recharge, DropSilentPlayers, the ship step for every ship, the bullet step.
void Simulate(GameContext& ctx);
// Turns, thrusts, fires, caps, moves and wraps the ship at `index`; `bulletSpeed` and
// `bulletCourse` are the step's scratch values for the volley's polar sums.
void ShipStep(GameContext& ctx, int index, float& bulletSpeed, float& bulletCourse);

}  // namespace voidrun
