// The refresh's search of the local network: "P" to the broadcast addresses, "V" rows as "(LAN)".
#include "lobby/lan_games.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "base/tick.h"
#include "lobby/local_address.h"
#include "net/message_catalogue.h"
#include "net/socket_layer.h"

namespace voidrun {

namespace {

// At most this many datagrams are read in one update.
constexpr int kReadsPerUpdate = 4096;

}  // namespace

std::vector<LanTarget> LanBroadcastTargets() {
    std::vector<LanTarget> targets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
            if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_BROADCAST) == 0) continue;
            if (i->ifa_broadaddr == nullptr || i->ifa_broadaddr->sa_family != AF_INET) continue;
            if (i->ifa_netmask == nullptr || i->ifa_netmask->sa_family != AF_INET) continue;
            LanTarget target;
            target.broadcast =
                reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
            target.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
            target.netmask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
            const bool known = std::any_of(
                targets.begin(), targets.end(),
                [&target](const LanTarget& t) { return t.broadcast == target.broadcast; });
            if (target.broadcast != 0 && !known) targets.push_back(target);
        }
        freeifaddrs(list);
    }
    LanTarget everyone;
    everyone.broadcast = htonl(INADDR_BROADCAST);
    everyone.hasSubnet = false;
    targets.push_back(everyone);
    return targets;
}

// Without this option the system refuses datagrams sent to a broadcast address.
bool AllowBroadcast(int32_t socket) {
    const int on = 1;
    return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

LanSearch::LanSearch(std::vector<LanTarget> targets, uint16_t gamePort, int32_t now,
                     int32_t durationMs, std::function<bool(const std::string&)> listed)
    : targets_(std::move(targets)),
      gamePort_(gamePort),
      start_(now),
      durationMs_(durationMs),
      listed_(std::move(listed)) {
    if (targets_.empty()) return;
    socket_ = static_cast<int32_t>(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket_ < 0) return;
    AllowBroadcast(socket_);
    Send(now);
}

LanSearch::~LanSearch() {
    if (socket_ >= 0) CloseSocket(socket_);
}

void LanSearch::Send(int32_t now) {
    lastSend_ = now;
    for (const LanTarget& target : targets_) {
        SocketAddress to;
        to.Family = AF_INET;
        to.Port = htons(gamePort_);
        to.Address = target.broadcast;
        SendText(socket_, to, std::string(1, kPingKind));
    }
}

bool LanSearch::Done(int32_t now) const {
    return socket_ < 0 || TicksSince(now, start_) >= durationMs_;
}

int32_t LanSearch::NextDueIn(int32_t now) const {
    if (Done(now)) return -1;
    const int32_t toEnd = durationMs_ - TicksSince(now, start_);
    const int32_t toSend = std::max(0, kLanResendMs - TicksSince(now, lastSend_));
    return std::min(toEnd, toSend);
}

void LanSearch::Update(int32_t now, std::vector<ListRow>& rows) {
    if (Done(now)) return;
    for (int i = 0; i < kReadsPerUpdate; ++i) {
        SocketAddress from;
        const std::string text = ReceiveText(socket_, from);
        if (text.empty()) break;
        if (text[0] != kPingReplyKind) continue;
        // A game is joined at the game port: an answer from any other port is no game to join.
        if (from.Port != htons(gamePort_)) continue;
        if (found_.size() >= kMaxLanGames) break;
        // Only a host of a network the search went to is a game of the local network.
        const bool inside =
            std::any_of(targets_.begin(), targets_.end(),
                        [&from](const LanTarget& target) { return target.Holds(from.Address); });
        if (!inside) continue;
        const std::optional<PingReply> parsed = ParsePingReply(text);
        if (!parsed) continue;
        const std::string address = DottedIPv4(from.Address);
        if (address.empty() || found_.contains(address) || (listed_ && listed_(address))) continue;
        found_.insert(address);
        ListRow row;
        row.text = kLanGameName;
        row.key = address;
        row.players = std::to_string(parsed->playerCount);
        row.ping = std::to_string(TicksSince(now, start_));
        row.hostPlayer = parsed->hostName;
        rows.push_back(std::move(row));
    }
    if (TicksSince(now, lastSend_) >= kLanResendMs) Send(now);
}

}  // namespace voidrun
