// Finding, adding and removing players, bullets and message lines, and the expiry rules.
#pragma once

#include <string>

#include "game/game_state.h"

namespace voidrun {

// Index of the first player whose Id is `id`, or -1.
int16_t FindPlayer(const GameState& state, int16_t id);
// Appends an all-zero player heard `now` and free to fire at once; returns its index.
int AddPlayer(GameState& state, int32_t now);
// Removes the player at `index`; later players move down.
void RemovePlayer(GameState& state, int index);
// Appends a bullet fired by `shooter`, expiring kBulletLifetimeMs after `now`.
void AddBullet(GameState& state, float x, float y, float speed, float course,
               const PlayerRecord& shooter, int32_t now);
// Removes the bullet at `index`; a table of one bullet is emptied whatever the index.
void RemoveBullet(GameState& state, int index);
// Appends a feed line expiring kMessageLifetimeMs after `now`; a feed already holding
// kMaxMessageLines lines loses its oldest first.
void AddMessage(GameState& state, const std::string& text, int32_t now);
// Removes the feed line at `index`.
void RemoveMessage(GameState& state, int index);

// Makes the local player at a random place with full shields; the first record of the table.
void CreateLocalPlayer(GameContext& ctx);
// Puts the local ship at a new random place and heading with full shields and no speed.
void PlaceAtRandom(GameContext& ctx, PlayerRecord& ship);
// Removes remote players not heard from for more than kSilentPlayerMs; a host keeps the score
// of each one that had sent its state (game/kept_scores.h).
void DropSilentPlayers(GameContext& ctx);
// Clears the controls of a remote ship not heard from for more than kStaleControlsMs.
void ClearStaleControls(GameContext& ctx, int index);
// Removes bullets whose lifetime is over (now read afresh for each bullet), in one walk.
void DropExpiredBullets(GameContext& ctx);
// Removes feed lines whose lifetime is over (now read afresh for each line), in one walk.
void DropExpiredMessages(GameContext& ctx);

}  // namespace voidrun
