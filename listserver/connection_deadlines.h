// Ends connections that have not delivered their whole request in time, however slowly they
// trickle.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

struct sockaddr;

namespace voidrun::listserver {

// The HTTP library times a connection out after a pause in its traffic; a client that sends one
// byte every few seconds never pauses that long. This watch gives every connection one deadline
// for its whole request and shuts the socket of any that misses it, which the library then sees as
// a closed connection. A connection whose request is complete (being answered) is left alone.
class ConnectionDeadlines {
  public:
    struct Watch;

    explicit ConnectionDeadlines(std::chrono::milliseconds limit);
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    // A new connection on socket `fd` from `peer` (asked of the socket when null), accepted at
    // `since`; the watch lives until Closed.
    Watch* Opened(int fd, const sockaddr* peer = nullptr,
                  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now());
    // The request has arrived in full: no deadline any more.
    void Served(Watch* watch);
    // Must be called before the socket is closed, so a reused descriptor is never shut.
    void Closed(Watch* watch);

  private:
    void Run();

    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_set<Watch*> open_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace voidrun::listserver
