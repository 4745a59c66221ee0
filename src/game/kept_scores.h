// The host's memory of the scores of players it dropped for silence, so that they find them again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/game_state.h"

namespace voidrun {

// Keeps `player`'s score, dropped `now`, under its address, port and the name it joined with for
// kKeptScoreMs; an older score under the same three goes, and so does the oldest when
// kMaxKeptScores are kept already.
void KeepScore(GameState& state, const PlayerRecord& player, int32_t now);
// The score kept for a player at `address` (IPv4 address and port) that joined as `name` (as
// held), taken out of the keeping; nothing when none is kept, or it was dropped more than
// kKeptScoreMs before `now`.
std::optional<KeptScore> TakeKeptScore(GameState& state, const SocketAddress& address,
                                       const std::string& name, int32_t now);

}  // namespace voidrun
