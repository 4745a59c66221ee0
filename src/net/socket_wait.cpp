// poll() on one socket with a time-out.
#include "net/socket_wait.h"

#include <poll.h>

#include <cerrno>

namespace voidrun {

bool WaitUntilReadable(int32_t socket, int timeoutMs) {
    pollfd entry{socket, POLLIN, 0};
    const int ready = poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    return ready > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace voidrun
