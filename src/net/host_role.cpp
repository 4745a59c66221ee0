// The host: the hub every client talks to, keeper of ids and scores.
#include "net/host_role.h"

#include <algorithm>
#include <vector>

#include "base/tick.h"
#include "game/tables.h"
#include "net/address_lookup.h"
#include "net/game_network.h"
#include "net/host_watch.h"
#include "net/message_catalogue.h"
#include "net/message_exchange.h"
#include "net/ping_reply_limit.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

// Remote entries of the table whose address is `ip`, whatever their ports.
int PlayersFrom(const GameState& state, uint32_t ip) {
    int count = 0;
    for (const PlayerRecord& player : state.Players) {
        if (player.Id != state.MyId && player.Address.Address == ip) ++count;
    }
    return count;
}

int UnconfirmedFrom(const NetSession& net, uint32_t ip) {
    int count = 0;
    for (const UnconfirmedJoin& join : net.UnconfirmedJoins) {
        if (join.Address.Address == ip) ++count;
    }
    return count;
}

}  // namespace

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

bool IsUnconfirmed(const NetSession& net, const SocketAddress& address) {
    return FindUnconfirmedJoin(net.UnconfirmedJoins, address) >= 0;
}

void ConfirmJoin(NetSession& net, const SocketAddress& from) {
    const int at = FindUnconfirmedJoin(net.UnconfirmedJoins, from);
    if (at >= 0) net.UnconfirmedJoins.erase(net.UnconfirmedJoins.begin() + at);
}

void DropUnconfirmedJoins(NetSession& net) {
    GameState& state = net.state();
    const int32_t now = net.Now();
    auto& joins = net.UnconfirmedJoins;
    for (std::size_t i = 0; i < joins.size();) {
        const int index = FindPlayerByAddress(state, joins[i].Address);
        const bool left = index < 0 || state.Players[index].Id != joins[i].Id;
        // A tick "in the future" can only be one seen across a counter that stepped back: the
        // entry has waited at least that long.
        const int32_t waited = TicksSince(now, joins[i].JoinedAt);
        const bool overdue = waited > kUnconfirmedJoinMs || waited < 0;
        if (!left && overdue) RemovePlayer(state, index);
        if (left || overdue) {
            joins.erase(joins.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void HandleJoin(NetSession& net, const SocketAddress& from) {
    GameState& state = net.state();
    // A sender whose address is zero gets no reply and no entry.
    if (from.Address == 0) return;
    DropUnconfirmedJoins(net);
    int index = FindPlayerByAddress(state, from);
    if (index < 0) {
        // A removed player's address waits out its ban without an answer.
        if (IsBanned(net, from)) return;
        // A 24th player would make every state message too long for every client to receive:
        // the newcomer gets no answer (and so "Unable to connect") and the game goes on.
        if (state.PlayerCount() >= kMaxStateRecords) return;
        // This machine's own senders (tests, benchmarks, bots) may fill the game; anyone else
        // gets a few entries per address, so one machine cannot fill it with ports.
        if (!IsLoopbackAddress(from.Address) &&
            (UnconfirmedFrom(net, from.Address) >= kUnconfirmedJoinsPerAddress ||
             PlayersFrom(state, from.Address) >= kPlayersPerAddress)) {
            return;
        }
        const int16_t id = NextPlayerId(state);
        index = AddPlayer(state, net.Now());
        PlayerRecord& player = state.Players[index];
        player.Id = id;
        player.KilledBy = id;
        player.Address = from;
        net.UnconfirmedJoins.push_back(UnconfirmedJoin{from, id, net.Now()});
        // Its first "U" must get through the socket's filter.
        UpdateSocketFilter(net);
    }
    SendText(net.GameSocket, from, BuildJoinReply(state.Players[index].Id));
}

void ReplyToPing(NetSession& net, const SocketAddress& from) {
    GameState& state = net.state();
    // Over its share, or from the zero address (where nothing can be sent), a "P" gets no reply.
    if (from.Address == 0) return;
    // The list server's checks decide whether the game stays listed: a flood of forged "P"
    // from other addresses must not use up their replies, and one that forges the list server's
    // own address gets no more than that address's shares.
    const bool listServer = net.ListServerIp != 0 && from.Address == net.ListServerIp;
    const bool allowed =
        listServer ? TakeListServerPingReply(net.PingReplies.ListServer, from.Port, net.Now())
                   : TakePingReply(net.PingReplies, from.Address, net.Now());
    if (!allowed) return;
    SendText(net.GameSocket, from, BuildPingReply(state.PlayerCount(), state.LocalPlayer().Name));
}

void BroadcastChat(NetSession& net, const std::string& text) {
    GameState& state = net.state();
    const std::string message = kChatKind + text;
    for (const PlayerRecord& player : state.Players) {
        // An entry that has not sent its first "U" gets nothing but its "A".
        if (player.Id == state.MyId || player.Bot || IsUnconfirmed(net, player.Address)) continue;
        SendOnGameSocket(net, player.Address, message);
    }
    AddMessage(state, text, net.Now());
}

ChatBudget& ChatBudgetOf(NetSession& net, const SocketAddress& address) {
    for (NetSession::PlayerBudget& budget : net.Budgets) {
        if (budget.Address.SameEndpoint(address)) return budget.Chat;
    }
    net.Budgets.push_back(NetSession::PlayerBudget{address, ChatBudget{}});
    return net.Budgets.back().Chat;
}

bool RelayChat(NetSession& net, const SocketAddress& from, const std::string& text) {
    if (!TakeChatLine(ChatBudgetOf(net, from), net.Now())) return false;
    if (from.IsUnset()) {
        // The host's own lines, typed here or raised by its own game.
        BroadcastChat(net, text.substr(0, kLongestRelayedLine));
        return true;
    }
    const int sender = FindPlayerByAddress(net.state(), from);
    if (sender < 0) return false;
    if (RelayPlayerLine(net, sender, text)) return true;
    // A line in another's name, or a death line for no death: no game of ours sends one.
    StrikePlayer(net, sender);
    return false;
}

void UpdateSocketFilter(NetSession& net) {
    const GameState& state = net.state();
    std::vector<SocketAddress> endpoints;
    endpoints.reserve(state.Players.size());
    for (const PlayerRecord& player : state.Players) {
        if (player.Id != state.MyId && !player.Bot) endpoints.push_back(player.Address);
    }
    const auto same = [](const std::vector<SocketAddress>& a, const std::vector<SocketAddress>& b) {
        return std::equal(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const SocketAddress& x, const SocketAddress& y) { return x.SameEndpoint(y); });
    };
    if (net.FilterAttached && same(endpoints, net.FilteredEndpoints)) return;
    const char anyone[] = {kJoinKind, kPingKind};
    const char players[] = {kStateKind, kChatKind};
    // Refused, the socket keeps its last filter, and the receive pass still drops what comes
    // from nobody in the table.
    net.FilterAttached = KeepKindsFrom(net.GameSocket, std::string_view(anyone, sizeof anyone),
                                       std::string_view(players, sizeof players), endpoints);
    net.FilteredEndpoints = std::move(endpoints);
}

void HostUpkeep(NetSession& net) {
    DropUnconfirmedJoins(net);
    TakeRemoteHits(net);
    WatchUpkeep(net);
    // Budgets of players who left go with them.
    const GameState& state = net.state();
    std::erase_if(net.Budgets, [&](const NetSession::PlayerBudget& budget) {
        return !budget.Address.IsUnset() && FindPlayerByAddress(state, budget.Address) < 0;
    });
    UpdateSocketFilter(net);
    if (net.ListServerIp == 0 && net.ListServerLookup && net.ListServerLookup->done) {
        net.ListServerIp = net.ListServerLookup->ip;
        net.ListServerLookup.reset();
    }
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
        // The host's own ship and its bots are here already.
        if (state.Players[i].Id == state.MyId || state.Players[i].Bot ||
            IsUnconfirmed(net, state.Players[i].Address))
            continue;
        // A refused send skips this client for this pass only, whatever the error: a link
        // that is down for a moment (no route, a firewall's EPERM) must not cost a player its
        // place. A client that is really gone falls silent and is dropped for that.
        SendOnGameSocket(net, state.Players[i].Address, message);
    }
}

}  // namespace voidrun
