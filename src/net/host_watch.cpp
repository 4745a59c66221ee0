// The host's watch over its players: names, relayed lines, seen hits, removal and bans.
#include "net/host_watch.h"

#include <algorithm>

#include "base/tick.h"
#include "game/tables.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/join_limits.h"
#include "net/message_exchange.h"

namespace voidrun {
namespace {

constexpr const char* kChatSeparator = ": ";
constexpr const char* kDeathMiddle = " got killed by ";
// Lines of one player that wait for their death, at most.
constexpr std::size_t kMostWaitingLines = 4;

// True for a byte that draws a character of Windows-1252.
bool IsPrintable(unsigned char c) {
    if (c < 32 || c == 127) return false;
    return c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

std::string Cut(std::string line) {
    if (line.size() > kLongestRelayedLine) line.resize(kLongestRelayedLine);
    return line;
}

// True when some player's name as the table shows it, trimmed, is `name`.
bool ShowsName(const GameState& state, const std::string& name) {
    return std::any_of(state.Players.begin(), state.Players.end(),
                       [&](const PlayerRecord& p) { return TrimSpaces(p.Name) == name; });
}

std::string ShownName(const PlayerRecord& player) {
    return TrimSpaces(player.Name);
}

void DropOld(std::deque<PlayerWatch::DeathLine>& lines, int32_t now) {
    while (!lines.empty() && TicksSince(now, lines.front().At) > kDeathLineWaitMs) {
        lines.pop_front();
    }
}

}  // namespace

std::string PrintableName(const std::string& held) {
    std::string name = HoldName(held);
    for (char& c : name) {
        if (!IsPrintable(static_cast<unsigned char>(c))) c = '?';
    }
    return name;
}

std::string UniqueName(const GameState& state, int index, const std::string& joinedHeld) {
    std::string base = TrimSpaces(joinedHeld);
    if (base.empty()) base = "Player";
    const auto taken = [&](const std::string& name) {
        for (int i = 0; i < state.PlayerCount(); ++i) {
            if (i != index && TrimSpaces(state.Players[i].Name) == name) return true;
        }
        return false;
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n) {
        const std::string suffix = " " + std::to_string(n);
        name = TrimSpaces(base.substr(0, kNameLength - suffix.size())) + suffix;
    }
    return HoldName(name);
}

PlayerWatch& WatchOf(NetSession& net, int index) {
    const PlayerRecord& player = net.state().Players[index];
    for (PlayerWatch& watch : net.Watches) {
        if (watch.Id == player.Id && watch.Address.SameEndpoint(player.Address)) return watch;
    }
    PlayerWatch watch;
    watch.Address = player.Address;
    watch.Id = player.Id;
    watch.DrainAt = net.Now();
    net.Watches.push_back(std::move(watch));
    return net.Watches.back();
}

bool StrikePlayer(NetSession& net, int index) {
    ++net.IgnoredRecords;
    if (!Strike(WatchOf(net, index), net.Now())) return false;
    RemoveCheater(net, index);
    return true;
}

void RemoveCheater(NetSession& net, int index) {
    GameState& state = net.state();
    const PlayerRecord& player = state.Players[index];
    if (player.Id == state.MyId) return;
    const SocketAddress address = player.Address;
    const int16_t id = player.Id;
    std::string name = TrimSpaces(PrintableName(player.Name));
    if (name.empty()) name = "A player";
    // The line goes out while the player is still in the table, so that it sees it too.
    BroadcastChat(net, name + kRemovedLineEnd);
    net.Bans.push_back({address, TickAfter(net.Now(), kRemovalBanMs)});
    RemovePlayer(state, index);
    std::erase_if(net.Watches, [&](const PlayerWatch& watch) {
        return watch.Id == id && watch.Address.SameEndpoint(address);
    });
    ConfirmJoin(net, address);  // its unconfirmed entry, if it was one, goes with it
    UpdateSocketFilter(net);
    ++net.Removals;
}

bool IsBanned(NetSession& net, const SocketAddress& from) {
    const int32_t now = net.Now();
    std::erase_if(net.Bans, [now](const NetSession::JoinBan& ban) {
        return TicksSince(now, ban.Until) >= 0;
    });
    return std::any_of(net.Bans.begin(), net.Bans.end(), [&](const NetSession::JoinBan& ban) {
        if (ban.Address.Address != from.Address) return false;
        return !IsLoopbackAddress(from.Address) || ban.Address.Port == from.Port;
    });
}

void TakeRemoteHits(NetSession& net) {
    GameState& state = net.state();
    if (state.RemoteHits.empty()) return;
    std::vector<ShipHit> hits;
    hits.swap(state.RemoteHits);
    const int32_t now = net.Now();
    for (const ShipHit& hit : hits) {
        const int index = FindPlayer(state, hit.Victim);
        if (index < 0 || hit.Victim == state.MyId) continue;
        PlayerWatch& watch = WatchOf(net, index);
        RecordHit(watch, hit.Shooter, now);
        // Far more hits than drain a ship, and still no death: its shields are not going down.
        if (watch.Drain > kMostDrainWithoutDeath) RemoveCheater(net, index);
    }
}

void SeeDeath(NetSession& net, int index, bool credited, const std::string& killer) {
    if (!credited) return;
    PlayerWatch& watch = WatchOf(net, index);
    const auto waiting =
        std::find_if(watch.WaitingLines.begin(), watch.WaitingLines.end(),
                     [&](const PlayerWatch::DeathLine& line) { return line.Killer == killer; });
    if (waiting == watch.WaitingLines.end()) {
        watch.UnannouncedDeaths.push_back({killer, net.Now()});
        if (watch.UnannouncedDeaths.size() > kMostWaitingLines) watch.UnannouncedDeaths.pop_front();
        return;
    }
    watch.WaitingLines.erase(waiting);
    BroadcastChat(net, Cut(ShownName(net.state().Players[index]) + kDeathMiddle + killer + "."));
}

bool RelayPlayerLine(NetSession& net, int index, const std::string& text) {
    GameState& state = net.state();
    const PlayerRecord& player = state.Players[index];
    // Until its first good record the player has no name to speak under.
    const std::string joined = TrimSpaces(player.JoinedName);
    if (joined.empty()) return false;
    const std::string shown = ShownName(player);
    const std::string chat = joined + kChatSeparator;
    if (StartsWith(text, chat)) {
        BroadcastChat(net, Cut(shown + kChatSeparator + text.substr(chat.size())));
        return true;
    }
    const std::string death = joined + kDeathMiddle;
    if (!StartsWith(text, death) || text.size() <= death.size() + 1 || text.back() != '.') {
        return false;
    }
    const std::string killer = text.substr(death.size(), text.size() - death.size() - 1);
    if (!ShowsName(state, killer)) return false;
    PlayerWatch& watch = WatchOf(net, index);
    DropOld(watch.UnannouncedDeaths, net.Now());
    const auto seen =
        std::find_if(watch.UnannouncedDeaths.begin(), watch.UnannouncedDeaths.end(),
                     [&](const PlayerWatch::DeathLine& line) { return line.Killer == killer; });
    if (seen != watch.UnannouncedDeaths.end()) {
        watch.UnannouncedDeaths.erase(seen);
        BroadcastChat(net, Cut(shown + kDeathMiddle + killer + "."));
        return true;
    }
    // A client sends its death line at once and the record that shows the death with its next
    // state send: the line waits for it.
    DropOld(watch.WaitingLines, net.Now());
    if (watch.WaitingLines.size() >= kMostWaitingLines) return false;
    watch.WaitingLines.push_back({killer, net.Now()});
    return true;
}

void WatchUpkeep(NetSession& net) {
    const GameState& state = net.state();
    const int32_t now = net.Now();
    std::erase_if(net.Watches, [&](const PlayerWatch& watch) {
        const int index = FindPlayer(state, watch.Id);
        return index < 0 || !state.Players[index].Address.SameEndpoint(watch.Address);
    });
    for (PlayerWatch& watch : net.Watches) {
        DropOld(watch.WaitingLines, now);
        DropOld(watch.UnannouncedDeaths, now);
    }
}

}  // namespace voidrun
