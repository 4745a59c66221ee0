// The tones of a death and of hits, queued on the tone service, which never makes the game wait.
#include "game/sounds.h"

#include <cmath>

namespace voidrun {
namespace {

constexpr int kDeathSoundSteps = 50;
constexpr int kDeathSoundToneMs = 5;
constexpr int kOwnHitToneHz = 600;
constexpr int kOtherHitToneHz = 300;
constexpr int kHitToneMs = 5;

}  // namespace

void PlayDeathSound(GameContext& ctx) {
    for (ctx.state.BeepStep = 1; ctx.state.BeepStep <= kDeathSoundSteps; ++ctx.state.BeepStep) {
        const int frequency = static_cast<int>(std::nearbyint(ctx.sys.random.Rnd() * 1000));
        ctx.sys.tone.Beep(frequency, kDeathSoundToneMs);
    }
}

void SoundHits(GameContext& ctx) {
    if (!ctx.state.HitTones) return;
    for (const PlayerRecord& ship : ctx.state.Players) {
        if (ship.HitFlash == kFalse) continue;
        ctx.sys.tone.Beep(ship.Id == ctx.state.MyId ? kOwnHitToneHz : kOtherHitToneHz, kHitToneMs);
    }
}

}  // namespace voidrun
