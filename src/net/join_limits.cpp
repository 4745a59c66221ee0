// The join limits' address tests.
#include "net/join_limits.h"

#include <arpa/inet.h>

namespace voidrun {

// Stateless checks of a sender's address, one by its first octet, the other by a linear search.
bool IsLoopbackAddress(uint32_t ip) {
    return (ntohl(ip) >> 24) == 127;
}

int FindUnconfirmedJoin(const std::vector<UnconfirmedJoin>& joins, const SocketAddress& from) {
    for (std::size_t i = 0; i < joins.size(); ++i) {
        if (joins[i].Address.SameEndpoint(from)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace voidrun
