// A list server played by hand on a loopback port: it takes one connection at a time, collects
// the request and answers it piece by piece, each step run from the client's own waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace voidrun::testing {

class ScriptedHttpServer {
  public:
    // The reply, sent one piece per step once the whole request is in.
    std::vector<std::string> replyPieces;
    // Close the connection after the last piece (else keep it open for ever).
    bool closeAtEnd = true;
    // Close with a reset instead of an orderly close.
    bool resetAtEnd = false;
    // Every request received, one text per connection, in order.
    std::vector<std::string> requests;

    explicit ScriptedHttpServer(int backlog = 8) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            listen(listen_, backlog) != 0) {
            std::abort();
        }
        socklen_t length = sizeof local;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
    }
    ~ScriptedHttpServer() {
        if (connection_ >= 0) close(connection_);
        close(listen_);
    }
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    uint16_t port() const { return port_; }
    int listenSocket() const { return listen_; }
    // True once every piece of the current reply has been handed to the connection.
    bool replySent() const { return piece_ == replyPieces.size(); }

    // One turn: takes a waiting connection, reads what has come, sends the next piece of the
    // reply once the request is complete, and ends the connection after the last one.
    void Step() {
        if (connection_ < 0) {
            connection_ = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (connection_ < 0) return;
            requests.emplace_back();
            piece_ = 0;
            offset_ = 0;
        }
        char buffer[4096];
        ssize_t n;
        while ((n = recv(connection_, buffer, sizeof buffer, 0)) > 0) {
            requests.back().append(buffer, static_cast<std::size_t>(n));
        }
        if (!RequestComplete(requests.back())) return;
        if (piece_ < replyPieces.size()) {
            const std::string& piece = replyPieces[piece_];
            const ssize_t sent =
                send(connection_, piece.data() + offset_, piece.size() - offset_, MSG_NOSIGNAL);
            if (sent > 0) offset_ += static_cast<std::size_t>(sent);
            if (offset_ == piece.size()) {
                ++piece_;
                offset_ = 0;
            }
            return;
        }
        if (!closeAtEnd) return;
        if (resetAtEnd) {
            linger hard{1, 0};
            setsockopt(connection_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(connection_);
        connection_ = -1;
    }

    // Whether `request` holds its header and as many body bytes as its Content-length says.
    static bool RequestComplete(const std::string& request) {
        const std::size_t end = request.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::string key = "Content-length: ";
        const std::size_t at = request.find(key);
        const std::size_t length =
            at == std::string::npos || at > end ? 0 : std::stoul(request.substr(at + key.size()));
        return request.size() >= end + 4 + length;
    }

  private:
    int listen_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
    std::size_t piece_ = 0;
    std::size_t offset_ = 0;
};

// A listening socket on loopback whose queue is full, so that a further connection attempt
// stays unanswered: its handshake never completes.
class UnansweringListener {
  public:
    UnansweringListener() : server_(0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server_.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A backlog of 0 still takes one connection; fill the queue until one hangs.
        for (int i = 0; i < 8; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Non-blocking, so it says "in progress"; the poll below tells whether it went through.
            (void)connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            fillers_.push_back(fd);
            pollfd entry{fd, POLLOUT, 0};
            if (poll(&entry, 1, 200) == 0) {
                full_ = true;
                break;
            }
        }
    }
    ~UnansweringListener() {
        for (int fd : fillers_) close(fd);
    }
    uint16_t port() const { return server_.port(); }
    // False when the queue could not be filled (the test cannot run as meant).
    bool full() const { return full_; }

  private:
    ScriptedHttpServer server_;
    std::vector<int> fillers_;
    bool full_ = false;
};

}  // namespace voidrun::testing
