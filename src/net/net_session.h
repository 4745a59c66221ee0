// The network's side of a running game: its socket, the host's address, the scratch record, limits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/chat_budget.h"
#include "net/join_limits.h"
#include "net/ping_reply_limit.h"
#include "net/record_checks.h"
#include "net/wire_record.h"

namespace voidrun {

// What the game's network keeps for as long as the game window is open; the game itself never
// sees it. Every operation of net/ works on one, and reaches the game through `game`.
struct NetSession {
    explicit NetSession(GameContext& game) : game(game) {}
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    GameContext& game;
    int32_t GameSocket = -1;
    // The host's socket address; a client sends everything there and takes only what comes
    // from there.
    SocketAddress HostAddr;
    // The scratch copy through which every state record is packed and unpacked.
    WireScratch WireRecord{};
    // Host only: the ping replies of the current windows, so that a flood of "P" (or one with a
    // forged sender) draws only a bounded stream of "V".
    PingReplyLimit PingReplies;
    // Host only: the pings of the list server's address (the ListServer setting's host, looked up
    // without waiting when the game starts) are answered outside PingReplies. 0 until known.
    uint32_t ListServerIp = 0;
    std::shared_ptr<struct AddressLookup> ListServerLookup;
    // Host only: the entries of the table that have had their "A" but sent no "U" yet.
    std::vector<UnconfirmedJoin> UnconfirmedJoins;
    // Host only: each player's chat budget, by address and port (the local player's is unset).
    struct PlayerBudget {
        SocketAddress Address;
        ChatBudget Chat;
    };
    std::vector<PlayerBudget> Budgets;
    // Host only: the players' addresses and ports that the socket's filter lets "U" and "C"
    // through from, as last attached (FilterAttached is false until one is).
    std::vector<SocketAddress> FilteredEndpoints;
    bool FilterAttached = false;
    // Host only: what it watches of each client (net/record_checks.h), and the addresses whose
    // player it removed, with the tick until which they may not join.
    std::vector<PlayerWatch> Watches;
    struct JoinBan {
        SocketAddress Address;
        int32_t Until = 0;
    };
    std::vector<JoinBan> Bans;

    // Client only: its contact with the host. Heard last when anything last came from the host;
    // lost once nothing has for kLostContactMs, and then the client joins again.
    int32_t LastHostHeard = 0;
    bool LostContact = false;
    int32_t LastRejoinJoin = 0;

    // What the status line counts: sends the system refused (the player is skipped for that
    // send, never dropped for it), records ignored for a Sequence too far ahead, and a client's
    // returns to its host after it lost contact.
    int32_t SendFailures = 0;
    int32_t FutureRecords = 0;
    int32_t Rejoins = 0;
    // Records of other players ignored for breaking the physics (every process), and players
    // the host removed.
    int32_t IgnoredRecords = 0;
    int32_t Removals = 0;
    // Host only: deaths of clients that it counted without crediting anyone, as it had not seen
    // the hits.
    int32_t UncreditedDeaths = 0;

    GameState& state() { return game.state; }
    const GameState& state() const { return game.state; }
    bool IsHost() const { return game.IsHost(); }
    int32_t Now() { return game.Now(); }
};

// Sends `text` to `to` on the game socket; false, and counted in SendFailures, when the system
// refused it.
bool SendOnGameSocket(NetSession& net, const SocketAddress& to, const std::string& text);
// The network's counters for the end of the status line:
// "sendfail=N futureseq=N rejoins=N ignored=N removed=N uncredited=N".
std::string NetStatusFields(const NetSession& net);

}  // namespace voidrun
