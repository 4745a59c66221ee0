// The network's side of a running game: its socket, the host's address, the scratch record, limits.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "game/socket_address.h"
#include "net/ping_reply_limit.h"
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

    GameState& state() { return game.state; }
    const GameState& state() const { return game.state; }
    bool IsHost() const { return game.IsHost(); }
    int32_t Now() { return game.Now(); }
};

}  // namespace voidrun
