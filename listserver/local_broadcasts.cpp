// The broadcast addresses of the networks this machine is on: listed, they would make every ping a
// broadcast, and no single host answers from them.
#include "local_broadcasts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace voidrun::listserver {

namespace {

constexpr std::chrono::seconds kFreshFor{5};

uint32_t AddressOf(const sockaddr* sa) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

}  // namespace

bool LocalBroadcasts::Contains(uint32_t address) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!read_ || now - read_at_ >= kFreshFor) {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) == 0) {
            addresses_.clear();
            for (const ifaddrs* i = list; i; i = i->ifa_next) {
                if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
                // Computed from address and mask, so also networks that give no broadcast
                // address of their own count.
                const uint32_t mask = AddressOf(i->ifa_netmask);
                if (mask == 0xFFFFFFFFu || mask == 0xFFFFFFFEu) continue;  // /32, /31: none
                const uint32_t own = AddressOf(i->ifa_addr);
                addresses_.push_back(own | ~mask);
                // Where none was set, the system reports the interface's own address in the
                // broadcast address's place: that is a host, and a game there must be listed.
                if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr &&
                    i->ifa_broadaddr->sa_family == AF_INET) {
                    const uint32_t broadcast = AddressOf(i->ifa_broadaddr);
                    if (broadcast != own && broadcast != 0) addresses_.push_back(broadcast);
                }
            }
            ::freeifaddrs(list);
            read_ = true;
            read_at_ = now;
        }
    }
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

}  // namespace voidrun::listserver
