// Remote ships drawn gliding to each correction of their dead-reckoned position, and the jump
// meter.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace voidrun {

// Passes over which a correction is worked off: 100 ms at one pass every 10 ms.
constexpr int16_t kGlidePasses = 10;
// How far back the status line's jump= looks.
constexpr int32_t kJumpWindowMs = 1000;

// After the simulation step of a pass: every remote ship whose simulated position moved this
// pass by more than its own speed moved it (a newer record put it elsewhere) keeps being drawn
// where it was headed and glides to its simulated position over kGlidePasses. The local ship, a
// ship seen for the first time, a respawn (its deaths went up) and a correction of over half the
// field along either axis (a wrap across an edge) are taken at once. Also notes the largest drawn
// jump of the pass at `now` for LargestRecentJump.
void GlideShips(GameState& state, int32_t now);
// The largest distance, in whole pixels (rounded), that a remote ship's drawn position moved
// between two passes beyond what its own speed moved it, in the kJumpWindowMs up to `now`.
// What is taken at once by design is not counted: first sightings, respawns, and corrections of
// over half the field (a wrap across an edge seen on one side of the link only).
int LargestRecentJump(const GameState& state, int32_t now);

}  // namespace voidrun
