// One listening socket's connections: the lobby's plain list requests answered at once, every
// other connection handed to the HTTP library.
#include "accept_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "list_response.h"
#include "plain_list_request.h"

namespace voidrun::listserver {

using Clock = std::chrono::steady_clock;

namespace {

// A plain list request is a little over 100 bytes; anything near this is some other request.
constexpr size_t kLookSize = 1024;
// Connections taken from the queue before the others get their turn.
constexpr int kAcceptsPerTurn = 32;
constexpr auto kStopGrace = std::chrono::seconds(1);
// How often a loop without room looks again.
constexpr int kPausedLookMs = 100;

}  // namespace

// A connection whose request has not arrived yet.
struct AcceptLoop::Held {
    int fd;
    sockaddr_storage peer;
    socklen_t size;
    PeerAddress who;
    ConnectionDeadlines::Watch* watch;
    Clock::time_point since;
};

// A list reply that the client has not taken in whole yet.
struct AcceptLoop::Sending {
    int fd;
    std::string address;
    std::shared_ptr<const ListReply> list;
    std::shared_ptr<const std::string> head;
    size_t sent = 0;
    Clock::time_point last;
};

AcceptLoop::AcceptLoop(int listen_fd, std::chrono::milliseconds idle,
                       ConnectionDeadlines& deadlines, AcceptHooks hooks)
    : listen_fd_(listen_fd), idle_(idle), deadlines_(deadlines), hooks_(std::move(hooks)) {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event listen_event{EPOLLIN, {.fd = listen_fd_}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &listen_event);
    epoll_event wake_event{EPOLLIN, {.fd = wake_fd_}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake_event);
    thread_ = std::thread([this] { Run(); });
}

AcceptLoop::~AcceptLoop() {
    Stop();
    thread_.join();
    ::close(wake_fd_);
    ::close(epoll_fd_);
}

void AcceptLoop::Stop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void AcceptLoop::Run() {
    epoll_event events[64];
    bool stopping = false;
    Clock::time_point stop_by{};
    while (true) {
        const int timeout = stopping || paused_ ? kPausedLookMs : sending_.empty() ? -1 : 1000;
        const int n = ::epoll_wait(epoll_fd_, events, 64, timeout);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_fd_) {
                if (!stopping) {
                    stopping = true;
                    stop_by = Clock::now() + kStopGrace;
                    ::close(listen_fd_);
                    listen_fd_ = -1;
                    for (auto& [held_fd, held] : held_) CloseHeld(*held);
                    held_.clear();
                }
            } else if (fd == listen_fd_) {
                AcceptAll();
            } else if (held_.count(fd)) {
                Readable(fd);
            } else if (const auto it = sending_.find(fd); it != sending_.end()) {
                Send(*it->second);
            }
        }
        const auto now = Clock::now();
        if (stopping && (sending_.empty() || now >= stop_by)) break;
        if (!sending_.empty()) Expire(now);
        if (paused_ && !stopping && hooks_.room()) Resume();
    }
    while (!sending_.empty()) Finish(sending_.begin()->first);
}

void AcceptLoop::AcceptAll() {
    for (int i = 0; i < kAcceptsPerTurn; ++i) {
        if (!hooks_.room()) {
            Pause();
            return;
        }
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of files or memory: the connections wait in the queue until some are closed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) Pause();
            return;
        }
        Take(fd, peer, size);
    }
}

void AcceptLoop::Pause() {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
    paused_ = true;
}

void AcceptLoop::Resume() {
    epoll_event event{EPOLLIN, {.fd = listen_fd_}};
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &event);
    paused_ = false;
}

void AcceptLoop::Take(int fd, const sockaddr_storage& peer, socklen_t size) {
    const auto* address = reinterpret_cast<const sockaddr*>(&peer);
    const auto since = Clock::now();
    const auto who = PeerOf(address);
    // A proxy's requests name their client in a header: the library reads those.
    if (!who || hooks_.trusted(who->address)) {
        hooks_.hand_over(fd, address, size, since);
        return;
    }
    // Turned away at once, before the client sends anything, as the library would.
    if (!hooks_.admit(who->address)) {
        ::close(fd);
        return;
    }
    size_t request_size = 0;
    switch (LookAt(fd, &request_size)) {
        case Look::kList:
            Serve(fd, request_size, *who);
            return;
        case Look::kWait: {
            auto held = std::make_unique<Held>(Held{fd, peer, size, *who, nullptr, since});
            held->watch = deadlines_.Opened(fd, address, since);
            epoll_event event{EPOLLIN, {.fd = fd}};
            ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
            held_.emplace(fd, std::move(held));
            return;
        }
        case Look::kOther:
            hooks_.release(who->address);
            hooks_.hand_over(fd, address, size, since);
            return;
        case Look::kGone:
            hooks_.release(who->address);
            ::close(fd);
            return;
    }
}

AcceptLoop::Look AcceptLoop::LookAt(int fd, size_t* size) {
    char bytes[kLookSize];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Look::kWait : Look::kGone;
    if (n == 0) return Look::kGone;
    *size = static_cast<size_t>(n);
    return IsPlainListRequest(std::string_view(bytes, *size)) ? Look::kList : Look::kOther;
}

void AcceptLoop::Readable(int fd) {
    const auto it = held_.find(fd);
    Held& held = *it->second;
    size_t request_size = 0;
    const Look look = LookAt(fd, &request_size);
    if (look == Look::kWait) return;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    deadlines_.Closed(held.watch);
    held.watch = nullptr;
    const std::unique_ptr<Held> taken = std::move(it->second);
    held_.erase(it);
    switch (look) {
        case Look::kList:
            Serve(fd, request_size, taken->who);
            return;
        case Look::kOther:
            hooks_.release(taken->who.address);
            hooks_.hand_over(fd, reinterpret_cast<const sockaddr*>(&taken->peer), taken->size,
                             taken->since);
            return;
        default:
            hooks_.release(taken->who.address);
            ::close(fd);
            return;
    }
}

void AcceptLoop::Serve(int fd, size_t size, const PeerAddress& who) {
    // The request is taken off the socket: closing on unread bytes would reset the connection
    // instead of ending it.
    char bytes[kLookSize];
    [[maybe_unused]] const ssize_t read = ::recv(fd, bytes, size, MSG_DONTWAIT);
    auto list = hooks_.current_list();
    if (list != head_list_) {
        head_ = std::make_shared<const std::string>(ListReplyHead(list->size));
        head_list_ = list;
    }
    hooks_.answered(WithPort(who.address, who.port), *list);
    auto sending = std::make_unique<Sending>(
        Sending{fd, who.address, std::move(list), head_, 0, Clock::now()});
    Send(*sending);
    if (sending->fd >= 0) {
        // The rest goes out as the client reads; the socket's bound on unsent bytes holds back
        // what a client that never reads could pin.
        epoll_event event{EPOLLOUT, {.fd = fd}};
        ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
        sending_.emplace(fd, std::move(sending));
    }
}

void AcceptLoop::Send(Sending& sending) {
    const std::string& head = *sending.head;
    const std::string_view body = sending.list->Body();
    const size_t total = head.size() + body.size();
    iovec parts[2];
    int count = 0;
    if (sending.sent < head.size()) {
        parts[count++] = {const_cast<char*>(head.data() + sending.sent),
                          head.size() - sending.sent};
        parts[count++] = {const_cast<char*>(body.data()), body.size()};
    } else {
        const size_t from = sending.sent - head.size();
        parts[count++] = {const_cast<char*>(body.data() + from), body.size() - from};
    }
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<size_t>(count);
    // The last bytes wait for the end, which the close sends in the same packet: the client
    // wakes once for both.
    const ssize_t n = ::sendmsg(sending.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT | MSG_MORE);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n > 0) {
        sending.sent += static_cast<size_t>(n);
        sending.last = Clock::now();
        if (sending.sent < total) return;
    }
    // Sent whole, or the client is gone.
    const int fd = sending.fd;
    sending.fd = -1;
    ::close(fd);
    hooks_.release(sending.address);
    sending_.erase(fd);
}

void AcceptLoop::Finish(int fd) {
    const auto it = sending_.find(fd);
    ::close(fd);
    hooks_.release(it->second->address);
    sending_.erase(it);
}

void AcceptLoop::CloseHeld(Held& held) {
    deadlines_.Closed(held.watch);
    ::close(held.fd);
    hooks_.release(held.who.address);
}

void AcceptLoop::Expire(Clock::time_point now) {
    for (auto it = sending_.begin(); it != sending_.end();) {
        const Sending& sending = *it->second;
        ++it;
        if (now - sending.last >= idle_) Finish(sending.fd);
    }
}

}  // namespace voidrun::listserver
