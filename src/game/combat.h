// Bullet flight and hits: flashes, damage to the local ship, its death, announcement and respawn.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// Moves, wraps and hit-tests every bullet; resolves the hits.
void BulletStep(GameContext& ctx);
// The local ship at `me` was destroyed by a bullet of `owner`: sound, kill line, respawn, credit.
void DestroyLocalShip(GameContext& ctx, int me, int16_t owner);
// The kill line for a victim and killer, in the host's or the client's wording.
std::string KillLine(bool onHost, const std::string& victim, const std::string& killer);

}  // namespace voidrun
