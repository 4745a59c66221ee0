// Bullet flight and hits: flashes, damage to the local ship, its death, announcement and respawn.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// Ends the hits shown by the last frame: a hit flashes for the one pass in which it happened.
void ClearHitFlashes(GameState& state);
// One pass of a bullet's flight: its move, then the wrap-around (the right and bottom edges are
// the client area's).
void MoveBullet(const GameState& state, BulletRecord& bullet);
// Drops the expired bullets, then moves, wraps and hit-tests every other one and resolves the
// hits; while HitTones is set, every ship hit in the step starts a short tone (SoundHits).
void BulletStep(GameContext& ctx);
// The ship at `me`, the local one or one of a host's bots, was destroyed by a bullet of `owner`:
// sound (the local ship's only), kill line (raised as a feed event), respawn, credit.
void DestroyLocalShip(GameContext& ctx, int me, int16_t owner);
// The kill line for a victim and killer, in the host's or the client's wording.
std::string KillLine(bool onHost, const std::string& victim, const std::string& killer);

}  // namespace voidrun
