// The host: the hub every client talks to, keeper of ids and scores.
#include "net/host_role.h"

#include <algorithm>

#include "game/tables.h"
#include "net/game_network.h"
#include "net/message_catalogue.h"
#include "net/message_exchange.h"
#include "net/ping_reply_limit.h"
#include "net/socket_layer.h"

namespace voidrun {

int16_t NextPlayerId(const GameState& state) {
    int16_t largest = 0;
    for (const PlayerRecord& player : state.Players) largest = std::max(largest, player.Id);
    if (largest < kLargestPlayerId) return static_cast<int16_t>(largest + 1);
    // Ids above 255 would not survive the one byte of KilledBy that travels: take a free one.
    for (int16_t id = 1; id <= kLargestPlayerId; ++id) {
        if (FindPlayer(state, id) < 0) return id;
    }
    return kLargestPlayerId;  // unreachable: the table never holds 256 players
}

void HandleJoin(NetSession& net, const SocketAddress& from) {
    GameState& state = net.state();
    // A sender whose address is zero gets no reply and no entry.
    if (from.Address == 0) return;
    int index = FindPlayerByAddress(state, from);
    if (index < 0) {
        // A 24th player would make every state message too long for every client to receive:
        // the newcomer gets no answer (and so "Unable to connect") and the game goes on.
        if (state.PlayerCount() >= kMaxStateRecords) return;
        const int16_t id = NextPlayerId(state);
        index = AddPlayer(state, net.Now());
        PlayerRecord& player = state.Players[index];
        player.Id = id;
        player.KilledBy = id;
        player.Address = from;
    }
    SendText(net.GameSocket, from, BuildJoinReply(state.Players[index].Id));
}

void ReplyToPing(NetSession& net, const SocketAddress& from) {
    GameState& state = net.state();
    // Over its share, or from the zero address (where nothing can be sent), a "P" gets no reply.
    if (from.Address == 0 || !TakePingReply(net.PingReplies, from.Address, net.Now())) return;
    SendText(net.GameSocket, from, BuildPingReply(state.PlayerCount(), state.LocalPlayer().Name));
}

void BroadcastChat(NetSession& net, const std::string& text) {
    GameState& state = net.state();
    const std::string message = kChatKind + text;
    for (const PlayerRecord& player : state.Players) {
        if (player.Id != state.MyId) SendOnGameSocket(net, player.Address, message);
    }
    AddMessage(state, text, net.Now());
}

void CreditDeath(GameState& state, int index) {
    PlayerRecord& victim = state.Players[index];
    if (victim.KilledBy == victim.Id) return;
    // The victim names its killer until it sees the credit, a round trip or more later, and for
    // good when it leaves before that: only a death not counted yet earns a kill.
    const bool uncounted = static_cast<int16_t>(victim.Deaths - victim.CreditedDeaths) > 0;
    const int killer = FindPlayer(state, victim.KilledBy);
    if (killer < 0) {
        victim.KilledBy = victim.Id;
        victim.CreditedDeaths = victim.Deaths;  // nobody to credit, and no later holder of the id
        return;
    }
    if (!uncounted) return;
    victim.CreditedDeaths = victim.Deaths;
    PlayerRecord& credited = state.Players[killer];
    credited.Kills = static_cast<int16_t>(credited.Kills + 1);
}

void CreditKills(GameState& state) {
    for (int i = 0; i < state.PlayerCount(); ++i) CreditDeath(state, i);
}

void SendAllStates(NetSession& net) {
    GameState& state = net.state();
    PlayerRecord& own = state.LocalPlayer();
    own.Sequence = static_cast<int32_t>(static_cast<uint32_t>(own.Sequence) + 1u);
    CreditKills(state);
    const std::string message = BuildStateMessage(state.Players, net.WireRecord);
    for (int i = 0; i < state.PlayerCount(); ++i) {
        // A refused send skips this client for this pass only, whatever the error: a link
        // that is down for a moment (no route, a firewall's EPERM) must not cost a player its
        // place. A client that is really gone falls silent and is dropped for that.
        if (state.Players[i].Id != state.MyId) {
            SendOnGameSocket(net, state.Players[i].Address, message);
        }
    }
}

}  // namespace voidrun
