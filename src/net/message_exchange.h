// The exchange both roles share: one datagram's dispatch, state application, kill acknowledgement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/net_error.h"
#include "net/net_session.h"

namespace voidrun {

// The receive buffer the game socket asks for: about 4 MB.
constexpr int kGameReceiveBufferBytes = 4 * 1024 * 1024;

// Opens the game socket; a host binds `hostPort` (the game port in the program, any port in
// tests). A host handed `boundSocket` (a datagram socket already bound, which the lobby opened
// before it registered the game) takes that one instead of binding its own; -1 for none. The
// failure, when the game cannot start: no socket, or the port taken.
NetOutcome OpenNetwork(NetSession& net, uint16_t hostPort, int32_t boundSocket = -1);
// Handles one received datagram `text` from `from`, as the receive pass does for each.
void HandleDatagram(NetSession& net, const std::string& text, const SocketAddress& from);
// A record is newer than the one held when its Sequence is ahead by 1 to this many; one further
// ahead is ignored (and counted), so that a forged record cannot hold off the real ones.
constexpr int32_t kSequenceWindow = 3000;

// How far Sequence `record` is ahead of `held`, across the counter's wrap: negative when behind.
int32_t SequenceAhead(int32_t record, int32_t held);
// Applies the complete records of one "U". On the host `senderId` is the Id of the player whose
// address sent it, and only that player's record counts; a client passes anything. A record of
// another player that breaks the physics (net/record_checks.h) is dropped and the last good one
// stands; the host counts it against its sender, and also drops (and counts) a record that moved
// the ship further than it can go or shows fewer deaths than before. An entry takes its first
// record whatever its Sequence, later ones only within kSequenceWindow ahead. On the host a
// player's first record fixes its name and gives back the score kept for its socket and name
// (game/kept_scores.h), and a death earns its killer a kill only when the host saw the hits.
void ApplyState(NetSession& net, std::string_view text, int16_t senderId);
// Stops naming the killer once the host has counted every death of the local player (its
// CreditedDeaths), or once the killer has left the table (nobody is left to credit).
void AcknowledgeKill(NetSession& net);
// Index of the remote player whose Address has `from`'s IPv4 address and port, or -1.
int FindPlayerByAddress(const GameState& state, const SocketAddress& from);

}  // namespace voidrun
