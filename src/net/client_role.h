// What only a client does: the join handshake and sending its own state to the host.
#pragma once

#include <cstdint>

#include "game/game_state.h"
#include "net/net_session.h"

namespace voidrun {

// A "J" goes out again once more than this has passed since the last one.
constexpr int32_t kJoinRepeatMs = 100;
// The handshake gives up when no "A" has come for this long.
constexpr int32_t kJoinLimitMs = 5000;

// JoinHost with the host's port (the game port in the program, any port in tests).
bool JoinHost(NetSession& net, uint16_t hostPort);
// Every send pass of a client: its own record, one newer, to the host.
void SendOwnState(NetSession& net);

}  // namespace voidrun
