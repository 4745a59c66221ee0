// How many "P" a hosting game answers: a few tens a second to one address, a few hundred in all.
#pragma once

#include <array>
#include <cstdint>

namespace voidrun {

// The limits hold over windows of this length; a window starts with the first reply after the
// last one ended.
constexpr int32_t kPingWindowMs = 1000;
// Replies to one IPv4 address (whatever its port) in one of its windows. A lobby's refresh sends
// a host one "P" when it answers, and never more than ten in a second (one each time more than
// 100 ms have passed); the list server's liveness probe sends three in 1.5 s. Both at once from
// one machine stay well under it, and so do several lobbies behind one address. An address that
// a forger names as the sender gets no more than this a second, whichever ports it names.
constexpr int16_t kPingRepliesPerAddress = 30;
// Replies to everyone in one window: 24 bytes or so each, so at most about 7 kB a second leave
// for pings, however many addresses a flood names.
constexpr int16_t kPingRepliesInAll = 300;
// Addresses whose windows are followed. Every window opens with a reply, and at most twice
// kPingRepliesInAll replies fall within any kPingWindowMs, so an address that is let through
// always finds a free or ended place here: no address loses its count to another.
constexpr int kPingAddressesFollowed = 2 * kPingRepliesInAll;

// The list server's address is answered outside the limits above, so that its checks go on being
// answered while others flood; it has limits of its own, since anyone may forge it. Its probe
// sends each check's pings from a port of its own, three per host within 1.5 s.
constexpr int16_t kListServerRepliesPerPort = 20;
constexpr int16_t kListServerRepliesInAll = 1000;
// As for addresses: every port that is let through finds a free or ended place.
constexpr int kListServerPortsFollowed = 2 * kListServerRepliesInAll;

// The replies to the list server's address, by the port they go to.
struct ListServerPingLimit {
    struct Port {
        uint16_t Number = 0;  // network byte order
        int32_t WindowStart = 0;
        int16_t Replies = 0;
    };
    std::array<Port, kListServerPortsFollowed> Ports{};
    int PortCount = 0;
    int32_t WindowStart = 0;
    int16_t Replies = 0;  // to any port of the address, in the window that began at WindowStart
};

// The host's count of its ping replies; it lives as long as the game.
struct PingReplyLimit {
    struct Address {
        uint32_t Ip = 0;  // network byte order
        int32_t WindowStart = 0;
        int16_t Replies = 0;  // in the window that began at WindowStart
    };
    std::array<Address, kPingAddressesFollowed> Addresses{};
    int AddressCount = 0;  // places of Addresses in use, from the start
    int32_t WindowStart = 0;
    int16_t Replies = 0;  // to anyone, in the window that began at WindowStart
    ListServerPingLimit ListServer;
};

// True when a "P" from IPv4 address `ip` (network order) may be answered `now`; the reply is
// then counted. False once the address or everyone has had the window's share.
bool TakePingReply(PingReplyLimit& limit, uint32_t ip, int32_t now);
// The same for a "P" from port `port` (network order) of the list server's address.
bool TakeListServerPingReply(ListServerPingLimit& limit, uint16_t port, int32_t now);

}  // namespace voidrun
