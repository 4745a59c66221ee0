// The game socket's life, one datagram's dispatch, state application and the send pass.
#include "net/message_exchange.h"

#include <algorithm>
#include <cmath>

#include "base/tick.h"
#include "game/kept_scores.h"
#include "game/tables.h"
#include "net/address_lookup.h"
#include "net/client_role.h"
#include "net/game_network.h"
#include "net/host_contact.h"
#include "net/host_role.h"
#include "net/host_watch.h"
#include "net/http_client.h"
#include "net/message_catalogue.h"
#include "net/record_checks.h"
#include "net/socket_layer.h"
#include "net/wire_record.h"

namespace voidrun {
namespace {

// Copies everything a fresh record carries into `player`, except Kills where `withKills` is
// false and the name where `withName` is false, and marks the player as heard `now`.
void CopyRecord(PlayerRecord& player, const WireFields& record, bool withKills, bool withName,
                int32_t now) {
    player.X = record.X;
    player.Y = record.Y;
    player.Controls = record.Controls;
    player.Heading = record.Heading;
    player.Course = record.Course;
    player.Speed = record.Speed;
    player.Deaths = record.Deaths;
    if (withKills) player.Kills = record.Kills;
    player.KilledBy = record.KilledBy;
    if (withName) player.Name = PrintableName(record.Name);
    player.Sequence = record.Sequence;
    player.LastHeard = now;
    player.StateSeen = true;
}

// The host's part of taking a newer record of the player at `index`: the name its first record
// gives, the check of its movement and deaths, and what a death it shows earns. False when the
// record is ignored (and the player may have been removed for it: the table has changed).
bool HostTakesRecord(NetSession& net, int index, const WireFields& record) {
    GameState& state = net.state();
    PlayerRecord& player = state.Players[index];
    // The name is the first record's for good: a record that renames the player is one no
    // game of ours sends.
    if (player.StateSeen && PrintableName(record.Name) != player.JoinedName) {
        StrikePlayer(net, index);
        return false;
    }
    PlayerWatch& watch = WatchOf(net, index);
    const int16_t heldDeaths = player.StateSeen ? player.Deaths : record.Deaths;
    const RecordVerdict verdict = CheckMovement(watch, record, heldDeaths, net.Now());
    if (verdict == RecordVerdict::Ignore) {
        StrikePlayer(net, index);
        return false;
    }
    if (!player.StateSeen) {
        // Printable, and unique in the game.
        player.JoinedName = PrintableName(record.Name);
        player.Name = UniqueName(state, index, player.JoinedName);
        // The first record of a player who joined again from the same socket: the score it had
        // when it was dropped for silence is its own again.
        if (const auto kept = TakeKeptScore(state, player.Address, player.JoinedName, net.Now())) {
            player.Kills = kept->Kills;
        }
        // Deaths from before this record were never seen here: none of them earns a kill.
        player.CreditedDeaths = record.Deaths;
    }
    // The host's Kills are the scores; a client's record never sets them there. Taking them
    // would let a client set its own score, and its echo of an old count, in flight when the
    // host credits a kill, would undo the credit and set both counts chasing each other.
    CopyRecord(player, record, false, false, net.Now());
    if (verdict == RecordVerdict::Respawn) {
        const int killer = FindPlayer(state, record.KilledBy);
        const bool named = record.KilledBy != record.Id && killer >= 0;
        // The death earns its killer a kill only when this host's own simulation saw the ship
        // take the hits, the killer's among them.
        const bool seen = TakeDeath(watch, record.KilledBy, net.Now());
        if (!seen || !named) player.CreditedDeaths = player.Deaths;
        if (!seen) ++net.UncreditedDeaths;
        if (!seen && StrikePlayer(net, index)) return false;
        SeeDeath(net, index, seen && named,
                 named ? TrimSpaces(state.Players[killer].Name) : std::string());
    }
    // A death is credited as soon as the host sees it: an acknowledgement right behind it in
    // the same receive pass must not cover it up before the next send.
    CreditDeath(state, index);
    return true;
}

}  // namespace

NetOutcome OpenNetwork(NetSession& net, uint16_t hostPort, int32_t boundSocket) {
    net.GameSocket = boundSocket != kNoSocket ? boundSocket : OpenSocket(SocketType::Datagram);
    if (net.GameSocket == kNoSocket) return NetError{NetFailure::NoSocket};
    // Room for a flood's worth of datagrams between two passes, so that the players' own are not
    // the ones the system drops.
    RaiseReceiveBuffer(net.GameSocket, kGameReceiveBufferBytes);
    // Datagrams of no kind the game handles are dropped by the system before they take room in
    // the receive buffer, so a flood of junk cannot crowd out the players' messages there; on the
    // host, so are "U" and "C" from anyone not in its table (rebuilt as the table changes).
    // Without the filter the receive pass drops them itself.
    if (!net.IsHost()) {
        const char kinds[] = {kJoinKind, kAcceptKind, kStateKind, kChatKind, kPingKind};
        KeepOnlyKinds(net.GameSocket, std::string_view(kinds, sizeof kinds));
        // A client stays unbound: the platform gives it a port at its first send.
        return std::nullopt;
    }
    UpdateSocketFilter(net);
    // A socket the lobby handed over is bound already.
    if (boundSocket == kNoSocket) {
        if (NetOutcome failure = BindSocket(net.GameSocket, hostPort)) {
            CloseNetwork(net);
            return failure;
        }
    }
    net.ListServerLookup = StartAddressLookup(SplitUrl(net.game.session.ListServer).host);
    return std::nullopt;
}

void CloseNetwork(NetSession& net) {
    CloseSocket(net.GameSocket);
    net.GameSocket = kNoSocket;
}

int FindPlayerByAddress(const GameState& state, const SocketAddress& from) {
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& player = state.Players[i];
        // The local entry and the bots have no address; nothing that arrives can come from them.
        if (player.Id != state.MyId && !player.Bot && player.Address.SameEndpoint(from)) return i;
    }
    return -1;
}

void HandleDatagram(NetSession& net, const std::string& text, const SocketAddress& from) {
    GameState& state = net.state();
    if (text.empty()) return;
    const char kind = text[0];
    if (net.IsHost()) {
        if (kind == kJoinKind) {
            HandleJoin(net, from);
        } else if (kind == kPingKind) {
            ReplyToPing(net, from);
        } else if (kind == kStateKind || kind == kChatKind) {
            const int sender = FindPlayerByAddress(state, from);
            if (sender < 0) return;
            if (IsUnconfirmed(net, from)) {
                // Its first "U" makes it a player; nothing else counts before that.
                if (kind == kChatKind || !ParseStateMessage(text)) return;
                ConfirmJoin(net, from);
            }
            if (kind == kStateKind) {
                ApplyState(net, text, state.Players[sender].Id);
            } else {
                RelayChat(net, from, text.substr(1));
            }
        }
        return;
    }
    if (!from.SameEndpoint(net.HostAddr)) return;
    HeardFromHost(net);
    if (kind == kStateKind) {
        ApplyState(net, text, state.MyId);
    } else if (kind == kChatKind) {
        AddMessage(state, text.substr(1), net.Now());
    } else if (kind == kAcceptKind) {
        TakeRejoinReply(net, text);
    }
}

int32_t SequenceAhead(int32_t record, int32_t held) {
    return static_cast<int32_t>(static_cast<uint32_t>(record) - static_cast<uint32_t>(held));
}

void ApplyState(NetSession& net, std::string_view text, int16_t senderId) {
    GameState& state = net.state();
    const std::optional<StateMessage> message = ParseStateMessage(text);
    if (!message) return;
    const bool host = net.IsHost();
    for (int r = 0; r < message->CompleteRecords(); ++r) {
        LayWireRecord(net.WireRecord, message->Record(r));
        const WireFields record = ReadWireRecord(net.WireRecord);
        // A sender removed for an earlier record of this message has no more say.
        if (host && FindPlayer(state, senderId) < 0) return;
        if (host && (record.Id != senderId || record.Id == state.MyId)) continue;
        if (record.Id != state.MyId && !ObeysPhysics(record)) {
            // The last good record stands; on the host the sender is counted for it.
            if (!host) {
                ++net.IgnoredRecords;
            } else if (const int sender = FindPlayer(state, senderId); sender >= 0) {
                StrikePlayer(net, sender);
            }
            continue;
        }
        int index = FindPlayer(state, record.Id);
        if (index < 0) {
            index = AddPlayer(state, net.Now());
            state.Players[index].Id = record.Id;
        }
        PlayerRecord& player = state.Players[index];
        if (record.Id == state.MyId) {
            // A client's own ship is its own, except for the score the host keeps for it; the
            // deaths the host shows for it are the ones it has counted.
            player.Kills = record.Kills;
            player.CreditedDeaths = record.Deaths;
            continue;
        }
        if (player.StateSeen) {
            const int32_t ahead = SequenceAhead(record.Sequence, player.Sequence);
            if (ahead <= 0) continue;  // stale, or the same update again
            // No sender gets this far ahead between two records that arrive (3000 sends are five
            // minutes): a record from there would hold off every real one until the player
            // timed out.
            if (ahead > kSequenceWindow) {
                ++net.FutureRecords;
                continue;
            }
        }
        if (host) {
            HostTakesRecord(net, index, record);
        } else {
            CopyRecord(player, record, true, true, net.Now());
        }
    }
}

void AcknowledgeKill(NetSession& net) {
    GameState& state = net.state();
    PlayerRecord& own = state.LocalPlayer();
    if (own.KilledBy == state.MyId) return;
    const int killer = FindPlayer(state, own.KilledBy);
    // The death is credited once the host has counted it: on the host when it credited it, on
    // a client when the host's record of it shows it. The killer's count rising is no sign of
    // that, as another victim's death may have raised it first (the difference keeps working
    // should a count ever wrap past 32767).
    if (killer < 0 || static_cast<int16_t>(own.Deaths - own.CreditedDeaths) <= 0) {
        own.KilledBy = state.MyId;
    }
}

void SendFeedEvents(NetSession& net) {
    GameState& state = net.state();
    // Taken out first: a line sent now cannot raise another, but the table must not change
    // under the walk.
    std::vector<FeedEvent> events;
    events.swap(state.FeedEvents);
    for (const FeedEvent& event : events) {
        // The host's own kill lines come from its simulation, a few a minute at most: they are
        // not chat, and no budget holds them back.
        if (event.Kind == FeedEventKind::KillLine && net.IsHost()) {
            BroadcastChat(net, event.Text);
        } else {
            SendChat(net, event.Text);
        }
    }
}

void SendPass(NetSession& net) {
    GameState& state = net.state();
    SendFeedEvents(net);
    if (!net.IsHost()) WatchHostContact(net);
    const int32_t now = net.Now();
    if (TicksSince(now, state.LastSendTick) < kSendSpacingMs) return;
    state.LastSendTick = now;
    AcknowledgeKill(net);
    if (net.IsHost()) {
        SendAllStates(net);
    } else {
        SendOwnState(net);
    }
}

}  // namespace voidrun
