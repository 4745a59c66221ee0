// The exchange both roles share: one datagram's dispatch, state application, kill acknowledgement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_state.h"
#include "net/socket_address.h"

namespace voidrun {

// OpenNetwork with the port a host binds (the game port in the program, any port in tests). A
// host handed `boundSocket` (a datagram socket already bound, which the lobby opened before it
// registered the game) takes that one instead of binding its own; -1 for none.
bool OpenNetwork(GameContext& ctx, uint16_t hostPort, int32_t boundSocket = -1);
// Handles one received datagram `text` from `from`, as the receive pass does for each.
void HandleDatagram(GameContext& ctx, const std::string& text, const SocketAddress& from);
// Applies the complete records of one "U". On the host `senderId` is the Id of the player whose
// address sent it, and only that player's record counts; a client passes anything. A record with
// an id above kLargestPlayerId or below 0, or a position, speed or angle that is not finite, is
// dropped.
void ApplyState(GameContext& ctx, std::string_view text, int16_t senderId);
// Stops naming the killer once its Kills have risen past the count noted at death, or once it
// has left the table (nobody is left to credit).
void AcknowledgeKill(GameContext& ctx);
// Index of the remote player whose Address has `from`'s IPv4 address and port, or -1.
int FindPlayerByAddress(const GameState& state, const SocketAddress& from);

}  // namespace voidrun
