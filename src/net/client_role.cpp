// A client: joins the host at HostAddress, then sends it its own ship and its chat lines.
#include "net/client_role.h"

#include <algorithm>
#include <span>

#include "game/tables.h"
#include "game/tick.h"
#include "net/game_network.h"
#include "net/message_catalogue.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

// Longest sleep of one turn of the handshake, so the window system still runs often.
constexpr int32_t kJoinTurnMs = 10;

}  // namespace

bool JoinHost(GameContext& ctx, uint16_t hostPort) {
    GameState& state = ctx.state;
    if (MakeAddress(ctx.sys.boxes, state.HostAddr, hostPort, ctx.session.HostAddress, kNoAddress) !=
        0) {
        return false;
    }
    const int32_t start = ctx.Now();
    int32_t lastJoin = TickAfter(start, -kJoinRepeatMs - 1);  // the first "J" goes at once
    for (;;) {
        int32_t now = ctx.Now();
        if (TicksSince(now, start) >= kJoinLimitMs) {
            ctx.sys.boxes.ShowMessage(
                "Unable to Connect",
                "Unable to connect to server.  Try again later, or use another server.",
                MessageIcon::Critical);
            return false;
        }
        if (TicksSince(now, lastJoin) > kJoinRepeatMs) {
            SendText(state.GameSocket, state.HostAddr, std::string(1, kJoinKind));
            lastJoin = now;
        }
        SocketAddress from;
        const std::string reply = ReceiveText(state.GameSocket, from);
        // Anything else that arrives now, state from the host included, is discarded.
        if (!reply.empty() && from.SameEndpoint(state.HostAddr)) {
            if (const std::optional<int16_t> id = ParseJoinReply(reply)) {
                if (!state.Players.empty()) state.Players[0].Id = *id;  // the local player, alone
                state.MyId = *id;
                return true;
            }
        }
        ctx.sys.events.DoEvents();
        // The window was closed meanwhile: there is no game to join.
        if (state.GameSocket == kNoSocket) return false;
        // Sleep until the next "J" is due or the time is up, but never long.
        now = ctx.Now();
        const int32_t untilJoin = TicksSince(TickAfter(lastJoin, kJoinRepeatMs + 1), now);
        const int32_t untilLimit = TicksSince(TickAfter(start, kJoinLimitMs), now);
        const int32_t wait = std::max(0, std::min({kJoinTurnMs, untilJoin, untilLimit}));
        const int32_t wake = TickAfter(now, wait);
        ctx.sys.events.WaitUntilTick(wake);
    }
}

bool JoinHost(GameContext& ctx) {
    return JoinHost(ctx, GamePort);
}

void SendOwnState(GameContext& ctx) {
    GameState& state = ctx.state;
    PlayerRecord& own = state.LocalPlayer();
    own.Sequence = static_cast<int32_t>(static_cast<uint32_t>(own.Sequence) + 1u);
    const std::string message =
        BuildStateMessage(std::span<const PlayerRecord>(&own, 1), state.WireRecord);
    SendText(state.GameSocket, state.HostAddr, message);
}

void SendChat(GameContext& ctx, const std::string& text) {
    if (ctx.IsHost()) {
        BroadcastChat(ctx, text);
        return;
    }
    SendText(ctx.state.GameSocket, ctx.state.HostAddr, kChatKind + text);
}

}  // namespace voidrun
