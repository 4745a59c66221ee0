// One listening socket's connections: the lobby's plain list requests answered at once, every
// other connection handed to the HTTP library.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "client_address.h"
#include "connection_deadlines.h"
#include "list_cache.h"

namespace voidrun::listserver {

// What the loop asks of the server; called on the loop's own thread.
struct AcceptHooks {
    // Whether a proxy whose connections are the library's alone.
    std::function<bool(const std::string& address)> trusted;
    // Whether there is room for one more connection from anyone; while there is none, new ones
    // wait in the system's queue.
    std::function<bool()> room;
    // Whether a connection from `address` may be taken in; when so it counts toward the limits
    // until `release`.
    std::function<bool(const std::string& address)> admit;
    std::function<void(const std::string& address)> release;
    // The library takes the connection over (and closes it in the end); `since` is when it was
    // accepted, from which its deadline for the request runs.
    std::function<void(int fd, const sockaddr* peer, socklen_t size,
                       std::chrono::steady_clock::time_point since)>
        hand_over;
    std::function<std::shared_ptr<const ListReply>()> current_list;
    // The list is being sent to `peer` ("address:port"): the request's log line.
    std::function<void(const std::string& peer, const ListReply& list)> answered;
};

class AcceptLoop {
  public:
    // Takes over `listen_fd` and closes it. A client that takes longer than `idle` to read more
    // of a reply is cut off; `deadlines` times the requests that have not arrived yet.
    AcceptLoop(int listen_fd, std::chrono::milliseconds idle, ConnectionDeadlines& deadlines,
               AcceptHooks hooks);
    // Stops and waits for the loop.
    ~AcceptLoop();
    AcceptLoop(const AcceptLoop&) = delete;
    AcceptLoop& operator=(const AcceptLoop&) = delete;

    // No new connections from here on; the replies being sent get one more second.
    void Stop();

  private:
    struct Held;
    struct Sending;
    enum class Look { kList, kWait, kOther, kGone };

    void Run();
    void AcceptAll();
    void Take(int fd, const sockaddr_storage& peer, socklen_t size);
    Look LookAt(int fd, size_t* size);
    void Readable(int fd);
    void Serve(int fd, size_t size, const PeerAddress& who);
    void Send(Sending& sending);
    void Finish(int fd);
    void CloseHeld(Held& held);
    void Expire(std::chrono::steady_clock::time_point now);
    void Pause();
    void Resume();

    int listen_fd_;
    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    std::chrono::milliseconds idle_;
    ConnectionDeadlines& deadlines_;
    AcceptHooks hooks_;
    std::unordered_map<int, std::unique_ptr<Held>> held_;
    std::unordered_map<int, std::unique_ptr<Sending>> sending_;
    std::shared_ptr<const ListReply> head_list_;  // the list whose reply head is `head_`
    std::shared_ptr<const std::string> head_;
    bool paused_ = false;  // not watching the listening socket, for want of room
    std::thread thread_;
};

}  // namespace voidrun::listserver
