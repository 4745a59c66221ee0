// The server's listening sockets: one per event thread, all on one port.
#include "listening_sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voidrun::listserver {

namespace {

// Many lobbies connect at once and each connection carries one request: a deep accept queue keeps
// bursts from being dropped and retried a second later.
constexpr int kListenBacklog = 1024;

// A listening socket on `address`, which is set to where it is bound; -1 and `error`.
int Listener(sockaddr* address, socklen_t size, bool shared, int port, int unsent_limit,
             std::string* error) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    // Every accepted connection takes these over from the listening socket: no delay for small
    // replies, and at most this many bytes of a reply queued in the system before the client has
    // taken the ones before them. The send buffer itself is the system's to size, so a reply
    // goes out in as few writes as the client lets it.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (unsent_limit > 0) {
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent_limit, sizeof unsent_limit);
    }
    socklen_t length = size;
    if (::bind(fd, address, size) != 0 || ::listen(fd, kListenBacklog) != 0 ||
        ::getsockname(fd, address, &length) != 0) {
        const int failure = errno;
        *error = std::strerror(failure);
        if (failure == EACCES && port < 1024) {
            *error += " (ports below 1024 need root or CAP_NET_BIND_SERVICE)";
        }
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::vector<int> OpenListeners(const sockaddr* address, socklen_t size, int port, int count,
                               int unsent_limit, std::string* error) {
    sockaddr_storage at{};
    std::memcpy(&at, address, size);
    auto* where = reinterpret_cast<sockaddr*>(&at);
    std::vector<int> fds;
    if (port != 0) {
        const int probe = Listener(where, size, false, port, unsent_limit, error);
        if (probe < 0) return fds;
        ::close(probe);
    }
    for (int i = 0; i < count; ++i) {
        // `at` holds the port taken by the first one from here on.
        const int fd = Listener(where, size, true, port, unsent_limit, error);
        if (fd < 0) {
            for (const int open : fds) ::close(open);
            fds.clear();
            return fds;
        }
        fds.push_back(fd);
    }
    return fds;
}

}  // namespace voidrun::listserver
