// Where the lobby looks for the games of the local network: the broadcast addresses.
#pragma once

#include <cstdint>
#include <vector>

namespace voidrun {

// The broadcast address of every IPv4 interface that is up and has one, then 255.255.255.255;
// each once, network order.
std::vector<uint32_t> LanBroadcastTargets();
// Lets `socket` send to broadcast addresses; false when the system refused.
bool AllowBroadcast(int32_t socket);

}  // namespace voidrun
