// What a stranger's "J" may cost the host: few entries per address, none that stays unconfirmed.
#pragma once

#include <cstdint>
#include <vector>

#include "base/socket_address.h"

namespace voidrun {

// Entries per source address (whatever their ports) that have had their "A" but not yet sent a
// first "U"; a "J" beyond them is ignored. A real client sends its first "U" within about 100 ms
// of the "A", so two cover a player who restarts at once.
constexpr int kUnconfirmedJoinsPerAddress = 2;
// An entry whose first "U" has not come this long after its "J" is removed.
constexpr int32_t kUnconfirmedJoinMs = 2000;
// Players per source address: a home router's worth.
constexpr int kPlayersPerAddress = 8;

// An entry of the table that has had its "A" and no "U" yet: it gets nothing but "A".
struct UnconfirmedJoin {
    SocketAddress Address;
    int16_t Id = 0;
    int32_t JoinedAt = 0;  // the first "J"; a repeated "J" does not move it
};

// True for 127.0.0.0/8 (`ip` in network order): this machine, which no datagram from outside
// can claim to be; such senders are spared the per-address caps.
bool IsLoopbackAddress(uint32_t ip);

// The place in `joins` of the entry that sent from `from`'s address and port, or -1.
int FindUnconfirmedJoin(const std::vector<UnconfirmedJoin>& joins, const SocketAddress& from);

}  // namespace voidrun
