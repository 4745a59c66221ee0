// The physics step of every pass: shields, silence rules, ships, volleys, then bullets.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// One simulation step: the last pass's hit flashes end, expired feed lines go, recharge,
// DropSilentPlayers, the ship step for every ship, then the bullet step (which first drops the
// expired bullets). Time runs for every table here, whether or not frames are drawn.
void Simulate(GameContext& ctx);
// Turns, thrusts, fires, caps, moves and wraps the ship at `index`; `bulletSpeed` and
// `bulletCourse` are the step's scratch values for the volley's polar sums.
void ShipStep(GameContext& ctx, int index, float& bulletSpeed, float& bulletCourse);
// The motion part of a ship's step, from its controls: thrust, reverse, turn, speed cap, move and
// wrap-around on a field of the given size. Bots fly copies of ships ahead with it.
void MoveShip(PlayerRecord& ship, int32_t fieldWidth, int32_t fieldHeight);

}  // namespace voidrun
