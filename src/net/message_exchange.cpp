// The game socket's life, one datagram's dispatch, state application and the send pass.
#include "net/message_exchange.h"

#include <cmath>

#include "game/tables.h"
#include "game/tick.h"
#include "net/client_role.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/message_catalogue.h"
#include "net/socket_layer.h"
#include "net/wire_record.h"

namespace voidrun {
namespace {

// Copies everything a fresh record carries into `player`, except Kills where `withKills` is
// false, and marks the player as heard `now`.
void CopyRecord(PlayerRecord& player, const WireFields& record, bool withKills, int32_t now) {
    player.X = record.X;
    player.Y = record.Y;
    player.Controls = record.Controls;
    player.Heading = record.Heading;
    player.Course = record.Course;
    player.Speed = record.Speed;
    player.Deaths = record.Deaths;
    if (withKills) player.Kills = record.Kills;
    player.KilledBy = record.KilledBy;
    player.Name = record.Name;
    player.Sequence = record.Sequence;
    player.LastHeard = now;
}

// False for a record no game of ours sends: an id no host gives out (a KilledBy naming it could
// not travel), or a ship whose position, speed or angles are not finite numbers (it would be
// nowhere, and NaN spreads to every bullet it fires). Such a record is dropped whole.
bool Plausible(const WireFields& record) {
    if (record.Id < 0 || record.Id > kLargestPlayerId) return false;
    for (float value : {record.X, record.Y, record.Speed, record.Heading, record.Course}) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

}  // namespace

bool OpenNetwork(GameContext& ctx, uint16_t hostPort, int32_t boundSocket) {
    GameState& state = ctx.state;
    if (StartWinsock() != 0) return false;
    state.GameSocket =
        boundSocket != kNoSocket ? boundSocket : OpenSocket(ctx.sys.boxes, SocketType::Datagram);
    if (state.GameSocket == kNoSocket) {
        StopWinsock();
        return false;
    }
    // Datagrams of no kind the game handles are dropped by the system before they take room in
    // the receive buffer, so a flood of junk cannot crowd out the players' messages there.
    // Without the filter the receive pass drops them itself.
    const char kinds[] = {kJoinKind, kAcceptKind, kStateKind, kChatKind, kPingKind};
    KeepOnlyKinds(state.GameSocket, std::string_view(kinds, sizeof kinds));
    // A client stays unbound: the platform gives it a port at its first send.
    if (ctx.IsHost() && boundSocket == kNoSocket &&
        BindSocket(ctx.sys.boxes, state.GameSocket, hostPort) != 0) {
        CloseNetwork(ctx);
        return false;
    }
    return true;
}

bool OpenNetwork(GameContext& ctx) {
    return OpenNetwork(ctx, GamePort, kNoSocket);
}

void CloseNetwork(GameContext& ctx) {
    CloseSocket(ctx.state.GameSocket);
    ctx.state.GameSocket = kNoSocket;
    StopWinsock();
}

int FindPlayerByAddress(const GameState& state, const SocketAddress& from) {
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& player = state.Players[i];
        // The local entry has no address; nothing that arrives can come from it.
        if (player.Id != state.MyId && player.Address.SameEndpoint(from)) return i;
    }
    return -1;
}

void HandleDatagram(GameContext& ctx, const std::string& text, const SocketAddress& from) {
    GameState& state = ctx.state;
    if (text.empty()) return;
    const char kind = text[0];
    if (ctx.IsHost()) {
        if (kind == kJoinKind) {
            HandleJoin(ctx, from);
        } else if (kind == kPingKind) {
            ReplyToPing(ctx, from);
        } else if (kind == kStateKind || kind == kChatKind) {
            const int sender = FindPlayerByAddress(state, from);
            if (sender < 0) return;
            if (kind == kStateKind) {
                ApplyState(ctx, text, state.Players[sender].Id);
            } else {
                BroadcastChat(ctx, text.substr(1));
            }
        }
        return;
    }
    if (!from.SameEndpoint(state.HostAddr)) return;
    if (kind == kStateKind) {
        ApplyState(ctx, text, state.MyId);
    } else if (kind == kChatKind) {
        AddMessage(state, text.substr(1), ctx.Now());
    }
}

void ApplyState(GameContext& ctx, std::string_view text, int16_t senderId) {
    GameState& state = ctx.state;
    const std::optional<StateMessage> message = ParseStateMessage(text);
    if (!message) return;
    const bool host = ctx.IsHost();
    for (int r = 0; r < message->CompleteRecords(); ++r) {
        LayWireRecord(state.WireRecord, message->Record(r));
        const WireFields record = ReadWireRecord(state.WireRecord);
        if (host && (record.Id != senderId || record.Id == state.MyId)) continue;
        if (record.Id != state.MyId && !Plausible(record)) continue;
        int index = FindPlayer(state, record.Id);
        if (index < 0) {
            index = AddPlayer(state, ctx.Now());
            state.Players[index].Id = record.Id;
        }
        PlayerRecord& player = state.Players[index];
        if (record.Id == state.MyId) {
            // A client's own ship is its own, except for the score the host keeps for it.
            player.Kills = record.Kills;
            continue;
        }
        if (player.Sequence >= record.Sequence) continue;  // stale, or the same update again
        // The host's Kills are the scores; a client's record never sets them there. Taking them
        // would let a client set its own score, and its echo of an old count, in flight when the
        // host credits a kill, would undo the credit and set both counts chasing each other.
        CopyRecord(player, record, !host, ctx.Now());
        // A death is credited as soon as the host sees it: an acknowledgement right behind it in
        // the same receive pass must not cover it up before the next send.
        if (host) CreditDeath(state, index);
    }
}

void AcknowledgeKill(GameContext& ctx) {
    GameState& state = ctx.state;
    PlayerRecord& own = state.LocalPlayer();
    if (own.KilledBy == state.MyId) return;
    const int killer = FindPlayer(state, own.KilledBy);
    // The difference keeps working should a count ever wrap past 32767.
    if (killer < 0 || static_cast<int16_t>(state.Players[killer].Kills - own.KillerKills) > 0) {
        own.KilledBy = state.MyId;
    }
}

void SendPass(GameContext& ctx) {
    GameState& state = ctx.state;
    const int32_t now = ctx.Now();
    if (TicksSince(now, state.LastSendTick) < kSendSpacingMs) return;
    state.LastSendTick = now;
    AcknowledgeKill(ctx);
    if (ctx.IsHost()) {
        SendAllStates(ctx);
    } else {
        SendOwnState(ctx);
    }
}

}  // namespace voidrun
