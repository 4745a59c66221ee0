// What only the host does: admit clients, answer pings, relay chat, credit kills, send state.
#pragma once

#include <cstdint>
#include <string>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/net_session.h"

namespace voidrun {

// Largest id the host gives out: a record carries only KilledBy's low byte.
constexpr int16_t kLargestPlayerId = 255;

// The id for a new client: one more than the largest in the table; past kLargestPlayerId the
// smallest id that nobody holds.
int16_t NextPlayerId(const GameState& state);
// A "J" from `from`: answers "A" with the sender's id, admitting it first when it is new, the
// table has room for its state to reach everyone, its address is not zero, and (unless it is a
// loopback address) that address holds fewer than kUnconfirmedJoinsPerAddress entries without a
// first "U" and fewer than kPlayersPerAddress in all (net/join_limits.h), and is not banned for a
// removed player (net/host_watch.h). A new entry is unconfirmed until its first "U": it gets
// nothing but "A".
void HandleJoin(NetSession& net, const SocketAddress& from);
// True while the entry at `address` has had its "A" and sent no "U".
bool IsUnconfirmed(const NetSession& net, const SocketAddress& address);
// The first "U" from `from` has come: its entry gets state and chat from now on.
void ConfirmJoin(NetSession& net, const SocketAddress& from);
// Removes the entries whose first "U" has not come kUnconfirmedJoinMs after their "J".
void DropUnconfirmedJoins(NetSession& net);
// The chat budget of the player at `address` (the local player's address is unset).
ChatBudget& ChatBudgetOf(NetSession& net, const SocketAddress& address);
// A chat or kill line of the player at `from` (unset for the host's own): relayed with
// BroadcastChat while its budget allows (net/chat_budget.h) and, for a client, when it is that
// client's own line (net/host_watch.h); else dropped. True when it was relayed.
bool RelayChat(NetSession& net, const SocketAddress& from, const std::string& text);
// Attaches the socket's filter for the table as it stands, unless it already is: "J" and "P"
// from anywhere, "U" and "C" only from the players' addresses and ports.
void UpdateSocketFilter(NetSession& net);
// The host's upkeep before each receive pass: unconfirmed entries past their time, the hits its
// simulation saw, watches and budgets of players who left, the socket's filter, and the list
// server's address once it is known.
void HostUpkeep(NetSession& net);
// A "P" from `from`: answers "V" with the player count and the host player's name, while the
// sender's address and everyone together are within their shares (net/ping_reply_limit.h); the
// list server's address is answered whatever the shares.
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
