// Table upkeep: the only code that adds or removes players, bullets and feed lines.
#include "game/tables.h"

#include "base/tick.h"
#include "game/kept_scores.h"

namespace voidrun {

int16_t FindPlayer(const GameState& state, int16_t id) {
    for (int i = 0; i < state.PlayerCount(); ++i) {
        if (state.Players[i].Id == id) return static_cast<int16_t>(i);
    }
    return -1;
}

int AddPlayer(GameState& state, int32_t now) {
    PlayerRecord record;
    record.LastHeard = now;
    record.LastShot = TickAfter(now, -kVolleySpacingMs);  // free to fire at once
    state.Players.push_back(record);
    return state.PlayerCount() - 1;
}

void RemovePlayer(GameState& state, int index) {
    state.Players.erase(state.Players.begin() + index);
}

void AddBullet(GameState& state, float x, float y, float speed, float course,
               const PlayerRecord& shooter, int32_t now) {
    state.Bullets.push_back(
        BulletRecord{x, y, speed, course, TickAfter(now, kBulletLifetimeMs), shooter.Id});
}

void RemoveBullet(GameState& state, int index) {
    if (state.BulletCount() == 1) {
        state.Bullets.clear();
        return;
    }
    state.Bullets.erase(state.Bullets.begin() + index);
}

void AddMessage(GameState& state, const std::string& text, int32_t now) {
    if (state.MessageCount() >= kMaxMessageLines) RemoveMessage(state, 0);
    state.MessageLines.push_back(MessageLine{text, TickAfter(now, kMessageLifetimeMs)});
}

void RemoveMessage(GameState& state, int index) {
    if (state.MessageCount() == 1) {
        state.MessageLines.clear();
        return;
    }
    state.MessageLines.erase(state.MessageLines.begin() + index);
}

void PlaceAtRandom(GameContext& ctx, PlayerRecord& ship) {
    ctx.sys.random.Randomize();
    const double r1 = ctx.sys.random.Rnd();
    const double r2 = ctx.sys.random.Rnd();
    const double r3 = ctx.sys.random.Rnd();
    ship.X = static_cast<float>(r1 * ctx.state.ClientWidth);
    ship.Y = static_cast<float>(r2 * ctx.state.ClientHeight);
    ship.Heading = static_cast<float>(r3 * kFullTurn);
    ship.Shields = static_cast<float>(kSpawnShields);
    ship.MaxShields = static_cast<float>(kSpawnShields);
}

void CreateLocalPlayer(GameContext& ctx) {
    const int index = AddPlayer(ctx.state, ctx.Now());
    PlayerRecord& me = ctx.state.Players[index];
    if (ctx.IsHost()) {
        me.Id = 0;
        ctx.state.MyId = 0;
    }
    PlaceAtRandom(ctx, me);
    me.Name = HoldName(ctx.session.PlayerName);
}

void DropSilentPlayers(GameContext& ctx) {
    GameState& state = ctx.state;
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& p = state.Players[i];
        if (p.Id != state.MyId && TicksSince(ctx.Now(), p.LastHeard) > kSilentPlayerMs) {
            // A player lost to a broken link comes back by joining again: the host keeps what
            // it scored (a client's table only mirrors the host's board).
            if (ctx.IsHost() && p.StateSeen) KeepScore(state, p, ctx.Now());
            RemovePlayer(state, i);
            --i;
        }
    }
}

void ClearStaleControls(GameContext& ctx, int index) {
    PlayerRecord& p = ctx.state.Players[index];
    if (TicksSince(ctx.Now(), p.LastHeard) > kStaleControlsMs && p.Id != ctx.state.MyId) {
        p.Controls = 0;
    }
}

void DropExpiredBullets(GameContext& ctx) {
    // One walk that moves each kept bullet once, however many expire together, against one
    // reading of the clock: the pass's instant, not a fresh one for each of hundreds of bullets.
    const int32_t now = ctx.Now();
    std::erase_if(ctx.state.Bullets, [now](const BulletRecord& bullet) {
        return TicksSince(now, bullet.Expires) > 0;
    });
}

void DropExpiredMessages(GameContext& ctx) {
    // As for bullets: a flood's worth of lines expiring at once costs one walk of the feed.
    std::erase_if(ctx.state.MessageLines, [&ctx](const MessageLine& line) {
        return TicksSince(ctx.Now(), line.Expires) > 0;
    });
}

}  // namespace voidrun
