// Waiting on a socket instead of spinning: the lobby's waits sleep here between their turns.
#pragma once

#include <cstdint>

namespace voidrun {

// Sleeps until `socket` has a datagram or data to read, or `timeoutMs` milliseconds have passed
// (0 returns at once). True when something is there to read.
bool WaitUntilReadable(int32_t socket, int timeoutMs);

}  // namespace voidrun
