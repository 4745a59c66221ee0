// The refresh's search of the local network: "P" to the broadcast addresses, "V" rows as "(LAN)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/socket_address.h"
#include "lobby/lobby_controls.h"

namespace voidrun {

// The name column of a game found on the local network rather than through the list server.
inline constexpr const char* kLanGameName = "(LAN)";
// The LAN search's "P" go out again this often within its time, so that one lost datagram does
// not hide a game.
constexpr int32_t kLanResendMs = 500;

// At most this many games of the local network are listed by one refresh.
constexpr std::size_t kMaxLanGames = 64;

// Where the search sends its "P", and the subnet whose hosts may answer it (network order).
struct LanTarget {
    uint32_t broadcast = 0;
    uint32_t address = 0;  // the interface's own address
    uint32_t netmask = 0;
    bool hasSubnet = true;  // false for 255.255.255.255, which names no interface of its own
    // True when `source` lies in this target's subnet.
    bool Holds(uint32_t source) const {
        return hasSubnet && (source & netmask) == (address & netmask);
    }
};

// The broadcast address and subnet of every IPv4 interface that is up and has one, then
// 255.255.255.255; each broadcast address once.
std::vector<LanTarget> LanBroadcastTargets();
// Lets `socket` send to broadcast addresses; false when the system refused.
bool AllowBroadcast(int32_t socket);

// One search, on a datagram socket of its own so that no answer to a listed host's ping is taken
// for a game of the local network.
class LanSearch {
  public:
    // Opens the socket and sends the first "P" to each of `targets` at `gamePort`. Only a "V"
    // from the game port of an address inside one of the targets' subnets makes a row, once per
    // address and kMaxLanGames at most. `listed` tells whether an address is already the list
    // server's.
    LanSearch(std::vector<LanTarget> targets, uint16_t gamePort, int32_t now, int32_t durationMs,
              std::function<bool(const std::string&)> listed);
    ~LanSearch();
    LanSearch(const LanSearch&) = delete;
    LanSearch& operator=(const LanSearch&) = delete;

    // Reads the answers that came, adding a row for each new game to `rows`, and sends the "P"
    // again when they are due.
    void Update(int32_t now, std::vector<ListRow>& rows);
    // The search's time is up.
    bool Done(int32_t now) const;
    int32_t Socket() const { return socket_; }
    // Milliseconds from `now` until the next "P" or the end is due; -1 once it has ended.
    int32_t NextDueIn(int32_t now) const;

  private:
    void Send(int32_t now);

    std::vector<LanTarget> targets_;
    uint16_t gamePort_;
    int32_t socket_ = -1;
    int32_t start_;
    int32_t durationMs_;
    int32_t lastSend_ = 0;
    std::function<bool(const std::string&)> listed_;
    std::unordered_set<std::string> found_;
};

}  // namespace voidrun
