// Ends connections that have not delivered their whole request in time, however slowly they
// trickle.
#include "connection_deadlines.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace voidrun::listserver {

using Clock = std::chrono::steady_clock;

struct ConnectionDeadlines::Watch {
    int fd;
    Clock::time_point deadline;
    sockaddr_storage peer{};  // to tell this connection's socket from a later one on the same fd
    bool served = false;
};

namespace {

bool SamePeer(int fd, const sockaddr_storage& expected) {
    sockaddr_storage now{};
    socklen_t length = sizeof now;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&now), &length) == 0 &&
           std::memcmp(&now, &expected, sizeof now) == 0;
}

}  // namespace

ConnectionDeadlines::ConnectionDeadlines(std::chrono::milliseconds limit) : limit_(limit) {
    thread_ = std::thread([this] { Run(); });
}

ConnectionDeadlines::~ConnectionDeadlines() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    for (Watch* w : open_) delete w;
}

ConnectionDeadlines::Watch* ConnectionDeadlines::Opened(int fd, const sockaddr* peer,
                                                        Clock::time_point since) {
    auto* watch = new Watch{fd, since + limit_};
    socklen_t length = sizeof watch->peer;
    if (peer && (peer->sa_family == AF_INET || peer->sa_family == AF_INET6)) {
        std::memcpy(&watch->peer, peer,
                    peer->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    } else if (fd >= 0 &&
               ::getpeername(fd, reinterpret_cast<sockaddr*>(&watch->peer), &length) != 0) {
        watch->fd = -1;
    }
    std::lock_guard lock(mutex_);
    open_.insert(watch);
    return watch;
}

void ConnectionDeadlines::Served(Watch* watch) {
    if (!watch) return;
    std::lock_guard lock(mutex_);
    watch->served = true;
}

void ConnectionDeadlines::Closed(Watch* watch) {
    if (!watch) return;
    {
        std::lock_guard lock(mutex_);
        open_.erase(watch);
    }
    delete watch;
}

void ConnectionDeadlines::Run() {
    // A quarter of the limit, at most every 250 ms: a connection outlives its deadline by little.
    const auto tick = std::clamp<std::chrono::milliseconds>(
        limit_ / 4, std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, tick, [this] { return stopping_; })) {
        const auto now = Clock::now();
        for (Watch* w : open_) {
            if (w->served || now < w->deadline || w->fd < 0) continue;
            // Under the lock Closed cannot run, which the library calls before it closes the
            // socket; the peer is compared all the same, so no other connection is ever cut.
            if (SamePeer(w->fd, w->peer)) ::shutdown(w->fd, SHUT_RDWR);
            w->fd = -1;
        }
    }
}

}  // namespace voidrun::listserver
