// A client that lost its host keeps asking to join, and takes up the game again when answered.
#include "net/host_contact.h"

#include <optional>

#include "base/tick.h"
#include "game/tables.h"
#include "net/host_role.h"
#include "net/message_catalogue.h"

namespace voidrun {
namespace {

void SendRejoin(NetSession& net, int32_t now) {
    // A refused send is tried again with the next one; the frame loop goes on either way.
    SendOnGameSocket(net, net.HostAddr, std::string(1, kJoinKind));
    net.LastRejoinJoin = now;
}

}  // namespace

void HeardFromHost(NetSession& net) {
    net.LastHostHeard = net.Now();
}

void WatchHostContact(NetSession& net) {
    const int32_t now = net.Now();
    if (!net.LostContact) {
        if (TicksSince(now, net.LastHostHeard) < kLostContactMs) return;
        // The host has most likely dropped this player by now, or soon will (it drops a player
        // it has not heard from for as long): only a new join brings it back.
        net.LostContact = true;
        AddMessage(net.state(), kLostContactLine, now);
        SendRejoin(net, now);
        return;
    }
    if (TicksSince(now, net.LastRejoinJoin) >= kRejoinRepeatMs) SendRejoin(net, now);
}

void TakeRejoinReply(NetSession& net, const std::string& text) {
    if (!net.LostContact) return;
    const std::optional<int16_t> id = ParseJoinReply(text);
    // A host hands out ids 1 to kLargestPlayerId (0 is its own); any other "A" is no answer.
    if (!id || *id < 1 || *id > kLargestPlayerId) return;
    GameState& state = net.state();
    const int16_t oldId = state.MyId;
    // Whoever held the new id while this player was away is gone: the host gives out only ids
    // that nobody in its table holds.
    for (int i = 1; i < state.PlayerCount(); ++i) {
        if (state.Players[i].Id == *id) {
            RemovePlayer(state, i);
            --i;
        }
    }
    PlayerRecord& own = state.LocalPlayer();
    own.Id = *id;
    // The ship's bullets still in flight are its own under the new id too: never its killer.
    for (BulletRecord& bullet : state.Bullets) {
        if (bullet.Owner == oldId) bullet.Owner = *id;
    }
    if (own.KilledBy == oldId) own.KilledBy = *id;  // no kill pending, under the new id too
    state.MyId = *id;
    net.LostContact = false;
    ++net.Rejoins;
    AddMessage(state, kBackInGameLine, net.Now());
}

}  // namespace voidrun
