// The refresh's search of the local network: "P" to the broadcast addresses, "V" rows as "(LAN)".
#include "lobby/lan_games.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

#include "game/tick.h"
#include "lobby/local_address.h"
#include "lobby/server_list_window.h"
#include "net/socket_layer.h"
#include "net/socket_wait.h"

namespace voidrun {

// Searches the local network for games and adds those that answer to the lobby's list.
// StartLanSearch stores the broadcast targets and the start tick, LanTurn sends the query to them
// at intervals, and CollectLanReplies receives until the time-out, handing replies to
// TakeLanReply, which adds the rows. They share the start tick: while it is unset, or once
// kPingTimeoutMs has passed since it, nothing is sent or listed.
std::vector<uint32_t> LanBroadcastTargets() {
    std::vector<uint32_t> targets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
            // The flag is tested before the address because systems may keep a point-to-point peer
            // address in the same field.
            if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_BROADCAST) == 0) continue;
            if (i->ifa_broadaddr == nullptr || i->ifa_broadaddr->sa_family != AF_INET) continue;
            const uint32_t a =
                reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
            // Two interfaces on one subnet share a broadcast address, which would otherwise be
            // queried twice.
            if (a != 0 && std::find(targets.begin(), targets.end(), a) == targets.end()) {
                targets.push_back(a);
            }
        }
        freeifaddrs(list);
    }
    // Added even when the interfaces could not be read, so the result is never empty.
    targets.push_back(htonl(INADDR_BROADCAST));
    return targets;
}

// Without this option the system refuses datagrams sent to a broadcast address.
bool AllowBroadcast(int32_t socket) {
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

void ServerListWindow::StartLanSearch(int32_t socket, std::vector<uint32_t> targets) {
    lanTargets_ = std::move(targets);
    lanStart_.reset();
    lanSends_ = 0;
    if (lanTargets_.empty()) return;
    AllowBroadcast(socket);
    const int32_t now = env_.clock.GetTickCount();
    lanStart_ = now;
    lanLastSend_ = now;
    // The first "P" go out here; LanTurn sends the later ones.
    lanSends_ = 0;
    LanTurn(socket, now);
}

void ServerListWindow::LanTurn(int32_t socket, int32_t now) {
    if (!lanStart_ || TicksSince(now, *lanStart_) >= kPingTimeoutMs) return;
    // The count lets the first send through at once; later ones wait until kLanResendMs has passed
    // since the last.
    if (lanSends_ > 0 && TicksSince(now, lanLastSend_) < kLanResendMs) return;
    lanLastSend_ = now;
    ++lanSends_;
    for (const uint32_t target : lanTargets_) {
        SocketAddress to;
        to.Family = AF_INET;
        to.Port = htons(env_.gamePort);
        // Already in network order, unlike the port, so it is not converted.
        to.Address = target;
        SendText(socket, to, std::string(1, kPingKind));
    }
}

void ServerListWindow::TakeLanReply(const std::string& text, const SocketAddress& from,
                                    int32_t now) {
    if (!lanStart_ || TicksSince(now, *lanStart_) >= kPingTimeoutMs) return;
    // A game is joined at the game port: an answer from any other port is no game to join.
    if (from.Port != htons(env_.gamePort)) return;
    const std::optional<PingReply> parsed = ParsePingReply(text);
    if (!parsed) return;
    const std::string address = DottedIPv4(from.Address);
    if (address.empty()) return;
    // One host can answer several times, since queries are repeated and go to several addresses;
    // only its first answer makes a row.
    const bool listed =
        std::find(listedHosts_.begin(), listedHosts_.end(), address) != listedHosts_.end() ||
        std::any_of(controls_.rows.begin(), controls_.rows.end(),
                    [&address](const ListRow& row) { return row.key == address; });
    if (listed) return;
    ListRow row;
    row.text = kLanGameName;
    row.key = address;
    row.players = std::to_string(parsed->playerCount);
    // Counted from the start of the search, not from the latest send: a start at tick 1000 and an
    // answer at 1240 show 240.
    row.ping = std::to_string(TicksSince(now, *lanStart_));
    row.hostPlayer = parsed->hostName;
    controls_.rows.push_back(std::move(row));
}

void ServerListWindow::CollectLanReplies(int32_t socket) {
    while (lanStart_) {
        const int32_t now = env_.clock.GetTickCount();
        if (TicksSince(now, *lanStart_) >= kPingTimeoutMs) return;
        LanTurn(socket, now);
        SocketAddress from;
        const std::string text = ReceiveText(socket, from);
        if (!text.empty() && text[0] == kPingReplyKind) TakeLanReply(text, from, now);
        // Waits only when nothing was received, so queued replies are drained first. The wait is
        // held to the time left, so it does not outlast the search.
        if (text.empty()) {
            const int32_t left = kPingTimeoutMs - TicksSince(now, *lanStart_);
            WaitUntilReadable(socket, std::max(0, std::min(env_.waitTurnMs, left)));
        }
        YieldToWindow();
        // Window events handled in the yield may have closed the lobby.
        if (Finished()) return;
    }
}

}  // namespace voidrun
