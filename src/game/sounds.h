// The game's sounds: the death's run of random tones and the tones of hits.
#pragma once

#include "game/game_state.h"

namespace voidrun {

// Fifty random tones of 5 ms, queued one after another; the pass goes on while they play.
void PlayDeathSound(GameContext& ctx);
// One short tone for every ship hit in this step, however many bullets struck it: 600 Hz for the
// own ship, 300 Hz for the others, 5 ms. Only while GameState::HitTones is set: the engine that
// draws a ring round a hit ship has no need of the tone.
void SoundHits(GameContext& ctx);

}  // namespace voidrun
