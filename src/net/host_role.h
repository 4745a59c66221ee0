// What only the host does: admit clients, answer pings, relay chat, credit kills, send state.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "game/socket_address.h"
#include "net/net_session.h"

namespace voidrun {

// Largest id the host gives out: a record carries only KilledBy's low byte.
constexpr int16_t kLargestPlayerId = 255;

// The id for a new client: one more than the largest in the table; past kLargestPlayerId the
// smallest id that nobody holds.
int16_t NextPlayerId(const GameState& state);
// A "J" from `from`: answers "A" with the sender's id, admitting it first when it is new, the
// table has room for its state to reach everyone, and its address is not zero.
void HandleJoin(NetSession& net, const SocketAddress& from);
// A "P" from `from`: answers "V" with the player count and the host player's name, while the
// sender's address and everyone together are within their shares (net/ping_reply_limit.h).
void ReplyToPing(NetSession& net, const SocketAddress& from);
// Credits the death that the entry at `index` shows, once: when its KilledBy names a killer and
// its Deaths has moved on since the last credit, the killer gets one kill. An entry naming a player
// who has left is treated as acknowledged, and its death credits nobody.
void CreditDeath(GameState& state, int index);
// CreditDeath for every entry of the table.
void CreditKills(GameState& state);
// Every send pass of the host: own Sequence, kill credit, then every player's state to every
// client; a client whose send is refused is skipped for this pass and the refusal counted.
void SendAllStates(NetSession& net);

}  // namespace voidrun
