// The server's listening sockets: one per event thread, all on one port.
#pragma once

#include <sys/socket.h>

#include <string>
#include <vector>

namespace voidrun::listserver {

// `count` listening sockets on `address` (port `port`, 0 for any free one), sharing the port.
// A given port is first taken by a socket that does not share it: a port in use (by another list
// server too) is refused, as it would be without sharing, and the sockets that share it follow
// at once. For any free port the system picks one that nobody holds, shared or not, and the
// others join it. Accepted connections take TCP_NODELAY and `unsent_limit` (TCP_NOTSENT_LOWAT,
// when above 0) over from them. None, and `error` says why, when any one fails.
std::vector<int> OpenListeners(const sockaddr* address, socklen_t size, int port, int count,
                               int unsent_limit, std::string* error);

}  // namespace voidrun::listserver
