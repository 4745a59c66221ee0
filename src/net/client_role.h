// What only a client does: the join handshake and sending its own state to the host.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "net/net_error.h"
#include "net/net_session.h"

namespace voidrun {

// A "J" goes out again once more than this has passed since the last one.
constexpr int32_t kJoinRepeatMs = 100;
// The handshake gives up when no "A" has come for this long.
constexpr int32_t kJoinLimitMs = 5000;

// How a client's join ended.
struct JoinResult {
    bool joined = false;
    // Why it did not join: no such address, or no answer. None when the window was closed
    // while it waited (the user ended it) or when it joined.
    NetOutcome failure;
};

// Client only: joins the host named by HostAddress at `hostPort` (the game port in the program,
// any port in tests); sets MyId. Not joined: the game cannot start.
JoinResult JoinHost(NetSession& net, uint16_t hostPort);
// Every send pass of a client: its own record, one newer, to the host.
void SendOwnState(NetSession& net);

}  // namespace voidrun
