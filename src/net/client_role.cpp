// A client: joins the host at HostAddress, then sends it its own ship and its chat lines.
#include "net/client_role.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/tick.h"
#include "game/tables.h"
#include "net/game_network.h"
#include "net/host_contact.h"
#include "net/host_role.h"
#include "net/message_catalogue.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

// Longest sleep of one turn of the handshake, so the window system still runs often.
constexpr int32_t kJoinTurnMs = 10;

}  // namespace

JoinResult JoinHost(NetSession& net, uint16_t hostPort) {
    GameState& state = net.state();
    if (NetOutcome failure =
            MakeAddress(net.HostAddr, hostPort, net.game.session.HostAddress, kNoAddress)) {
        return {false, std::move(failure)};
    }
    const int32_t start = net.Now();
    int32_t lastJoin = TickAfter(start, -kJoinRepeatMs - 1);  // the first "J" goes at once
    for (;;) {
        int32_t now = net.Now();
        if (TicksSince(now, start) >= kJoinLimitMs)
            return {false, NetError{NetFailure::HostSilent}};
        if (TicksSince(now, lastJoin) > kJoinRepeatMs) {
            SendText(net.GameSocket, net.HostAddr, std::string(1, kJoinKind));
            lastJoin = now;
        }
        SocketAddress from;
        const std::string reply = ReceiveText(net.GameSocket, from);
        // Anything else that arrives now, state from the host included, is discarded.
        if (!reply.empty() && from.SameEndpoint(net.HostAddr)) {
            const std::optional<int16_t> id = ParseJoinReply(reply);
            // A host hands out ids 1 to kLargestPlayerId (0 is its own): any other "A" is no
            // answer, and the handshake waits on.
            if (id && *id >= 1 && *id <= kLargestPlayerId) {
                if (!state.Players.empty()) state.Players[0].Id = *id;  // the local player, alone
                state.MyId = *id;
                HeardFromHost(net);
                return {true, std::nullopt};
            }
        }
        net.game.sys.events.DoEvents();
        // The window was closed meanwhile: there is no game to join.
        if (net.GameSocket == kNoSocket) return {false, std::nullopt};
        // Sleep until the next "J" is due or the time is up, but never long.
        now = net.Now();
        const int32_t untilJoin = TicksSince(TickAfter(lastJoin, kJoinRepeatMs + 1), now);
        const int32_t untilLimit = TicksSince(TickAfter(start, kJoinLimitMs), now);
        const int32_t wait = std::max(0, std::min({kJoinTurnMs, untilJoin, untilLimit}));
        const int32_t wake = TickAfter(now, wait);
        net.game.sys.events.WaitUntilTick(wake);
    }
}

void SendOwnState(NetSession& net) {
    GameState& state = net.state();
    PlayerRecord& own = state.LocalPlayer();
    own.Sequence = static_cast<int32_t>(static_cast<uint32_t>(own.Sequence) + 1u);
    const std::string message =
        BuildStateMessage(std::span<const PlayerRecord>(&own, 1), net.WireRecord);
    SendOnGameSocket(net, net.HostAddr, message);
}

void SendChat(NetSession& net, const std::string& text) {
    if (net.IsHost()) {
        // The host's own lines spend its budget like anyone's (the local player's is unset).
        RelayChat(net, SocketAddress{}, text);
        return;
    }
    SendOnGameSocket(net, net.HostAddr, kChatKind + text);
}

}  // namespace voidrun
