// Bullet flight and combat: every process resolves hits itself; only the victim's takes damage.
#include "game/combat.h"

#include <cmath>
#include <vector>

#include "game/geometry.h"
#include "game/sounds.h"
#include "game/tables.h"

namespace voidrun {

namespace {

// Where a ship is for the hit tests of one bullet step: the table's positions side by side, so
// that the walk over every ship for every bullet stays in a few cache lines.
struct ShipSpot {
    float X = 0;
    float Y = 0;
    int16_t Id = 0;
};

void TakeSpots(const GameState& state, std::vector<ShipSpot>& spots) {
    spots.clear();
    for (const PlayerRecord& ship : state.Players) spots.push_back({ship.X, ship.Y, ship.Id});
}

// Index of the first ship within hit distance of `bullet` that did not fire it, or -1.
int FindHitShip(const std::vector<ShipSpot>& spots, const BulletRecord& bullet) {
    for (int j = 0; j < static_cast<int>(spots.size()); ++j) {
        const ShipSpot& ship = spots[j];
        // A ship farther than the hit distance along either axis cannot be hit; skipping it
        // saves the square root for nearly every pair.
        if (std::fabs(ship.X - bullet.X) > kHitDistance + 1 ||
            std::fabs(ship.Y - bullet.Y) > kHitDistance + 1) {
            continue;
        }
        if (Distance(ship.X, ship.Y, bullet.X, bullet.Y) < kHitDistance &&
            ship.Id != bullet.Owner) {
            return j;
        }
    }
    return -1;
}

}  // namespace

std::string KillLine(bool onHost, const std::string& victim, const std::string& killer) {
    return victim + (onHost ? " killed by " : " got killed by ") + killer + ".";
}

void DestroyLocalShip(GameContext& ctx, int me, int16_t owner) {
    GameState& state = ctx.state;
    // The sound is the player's own loss; a bot dies quietly.
    if (!state.Players[me].Bot) PlayDeathSound(ctx);

    const int killer = FindPlayer(state, owner);
    // The shooter can have left the table only in rare cases (a silent player is dropped 5 s
    // after it stopped firing, and bullets live 3 s): nobody can be credited then, so there is
    // no kill line and no pending credit, only the death.
    if (killer >= 0) {
        const std::string victim = TrimSpaces(state.Players[me].Name);
        const std::string killerName = TrimSpaces(state.Players[killer].Name);
        state.FeedEvents.push_back(
            {FeedEventKind::KillLine, KillLine(ctx.IsHost(), victim, killerName)});
    }

    PlayerRecord& ship = state.Players[me];
    PlaceAtRandom(ctx, ship);
    ship.Speed = 0;
    ship.Deaths = static_cast<int16_t>(ship.Deaths + 1);
    if (killer >= 0) ship.KilledBy = owner;
}

void MoveBullet(const GameState& state, BulletRecord& bullet) {
    Advance(bullet.X, bullet.Y, bullet.Speed, bullet.Course);
    WrapToField(bullet.X, bullet.Y, state.FieldWidth, state.FieldHeight, state.ClientWidth,
                state.ClientHeight);
}

void ClearHitFlashes(GameState& state) {
    for (PlayerRecord& ship : state.Players) ship.HitFlash = kFalse;
}

void BulletStep(GameContext& ctx) {
    GameState& state = ctx.state;
    DropExpiredBullets(ctx);
    std::vector<ShipSpot> spots;
    TakeSpots(state, spots);
    for (int i = 0; i < state.BulletCount(); ++i) {
        BulletRecord& bullet = state.Bullets[i];
        MoveBullet(state, bullet);

        const int j = FindHitShip(spots, bullet);
        if (j < 0) continue;
        const int16_t owner = bullet.Owner;
        state.Players[j].HitFlash = kTrue;
        // Only the process that flies a ship damages it: the local ship, and a host's bots.
        if (&state.Players[j] == &state.LocalPlayer() || state.Players[j].Bot) {
            PlayerRecord& me = state.Players[j];
            me.Shields = static_cast<float>(me.Shields - kDamagePerHit);
            if (me.Shields < kDeathThreshold) {
                DestroyLocalShip(ctx, j, owner);
                // Respawned elsewhere: the later bullets of this step test it there.
                TakeSpots(state, spots);
            }
        } else if (ctx.IsHost() && state.RemoteHits.size() < kMaxShipHits) {
            // The host credits a remote ship's death only when it saw that ship take the hits.
            state.RemoteHits.push_back({state.Players[j].Id, owner});
        }
        RemoveBullet(state, i);
        --i;
    }
    SoundHits(ctx);
}

}  // namespace voidrun
