// Scripted peers of the lobby window on loopback: a list server, game hosts, an event loop.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripted_services.h"

namespace voidrun::testing {

// An event loop whose every turn moves the scripted clock on and serves the peers, all on the
// test's one thread, as the window system's turns would let the other programs run.
class ScriptedEventLoop : public EventLoop {
  public:
    explicit ScriptedEventLoop(ScriptedClock& clock) : clock_(clock) {}
    int calls = 0;
    int32_t stepMs = 5;
    std::function<void()> onTurn;
    void DoEvents() override {
        ++calls;
        clock_.Advance(stepMs);
        if (onTurn) onTurn();
    }
    void WaitUntilTick(int32_t tick) override { clock_.now = tick; }

  private:
    ScriptedClock& clock_;
};

inline void MakeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

inline sockaddr_in Loopback(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// A list server on 127.0.0.1 that answers each request with the next scripted body; nullopt
// keeps that connection open without an answer. With no body scripted the answer is empty.
class ScriptedListServer {
  public:
    ScriptedListServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback("127.0.0.1", 0);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listener_, 8) != 0) {
            throw std::runtime_error("cannot listen");
        }
        socklen_t length = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        MakeNonBlocking(listener_);
    }
    ~ScriptedListServer() {
        for (const Connection& c : connections_) close(c.fd);
        close(listener_);
    }
    uint16_t port = 0;
    std::deque<std::optional<std::string>> bodies;
    std::vector<std::string> requests;  // whole requests as received
    // When set, each scripted body is sent as the whole reply, status line and headers included.
    bool rawReplies = false;

    // Accepts, reads and answers whatever is ready; never waits.
    void Serve() {
        for (int fd; (fd = accept(listener_, nullptr, nullptr)) >= 0;) {
            MakeNonBlocking(fd);
            connections_.push_back({fd, {}, false});
        }
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (!it->held) Read(*it);
            if (it->fd < 0) {
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }

  private:
    struct Connection {
        int fd;
        std::string received;
        bool held;
    };
    void Read(Connection& c) {
        char buffer[4096];
        for (ssize_t n; (n = recv(c.fd, buffer, sizeof buffer, 0)) > 0;)
            c.received.append(buffer, n);
        const std::size_t end = c.received.find("\r\n\r\n");
        if (end == std::string::npos) return;
        const std::size_t at = c.received.find("Content-length: ");
        const std::size_t length =
            at == std::string::npos ? 0 : std::stoul(c.received.substr(at + 16));
        if (c.received.size() < end + 4 + length) return;
        requests.push_back(c.received);
        std::optional<std::string> body = std::string();
        if (!bodies.empty()) {
            body = bodies.front();
            bodies.pop_front();
        }
        if (!body) {
            c.held = true;
            return;
        }
        const std::string reply =
            rawReplies ? *body : "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + *body;
        send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(c.fd);
        c.fd = -1;
    }
    int listener_ = -1;
    std::vector<Connection> connections_;
};

// A game host's port on a loopback address, answering "P" as told.
class ScriptedGameHost {
  public:
    ScriptedGameHost(const char* address, uint16_t port) : address(address) {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Loopback(address, port);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            throw std::runtime_error("cannot bind a game host");
        }
        socklen_t length = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        this->port = ntohs(a.sin_port);
        MakeNonBlocking(fd_);
        other_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in b = Loopback(address, 0);
        if (bind(other_, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
            throw std::runtime_error("cannot bind a game host's second socket");
        }
    }
    ~ScriptedGameHost() {
        close(fd_);
        close(other_);
        for (int fd : forgers_) close(fd);
    }
    std::string address;
    uint16_t port = 0;
    std::string reply = "V2|Bob                 ";  // what it answers; empty: silent
    int ignoreFirst = 0;                            // pings it lets pass before answering
    std::string before;              // sent from the game port before the reply ("" for nothing)
    bool alsoFromOtherPort = false;  // a "V" from another port of the same address first
    // Addresses whose game port sends the reply too, after this host's own, each time it
    // answers.
    std::vector<std::string> forgedFrom;
    int pings = 0;

    void Serve() {
        char buffer[1500];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        for (ssize_t n; (n = recvfrom(fd_, buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&from), &length)) >= 0;
             length = sizeof from) {
            if (std::string(buffer, n) != "P") continue;
            ++pings;
            if (reply.empty() || pings <= ignoreFirst) continue;
            auto to = reinterpret_cast<const sockaddr*>(&from);
            if (alsoFromOtherPort) sendto(other_, "V9|Spoof", 8, 0, to, sizeof from);
            if (!before.empty()) sendto(fd_, before.data(), before.size(), 0, to, sizeof from);
            sendto(fd_, reply.data(), reply.size(), 0, to, sizeof from);
            for (std::size_t i = 0; i < forgedFrom.size(); ++i) {
                if (i == forgers_.size()) {
                    forgers_.push_back(socket(AF_INET, SOCK_DGRAM, 0));
                    sockaddr_in f = Loopback(forgedFrom[i].c_str(), port);
                    if (bind(forgers_.back(), reinterpret_cast<sockaddr*>(&f), sizeof f) != 0) {
                        throw std::runtime_error("cannot bind a forged sender's address");
                    }
                }
                sendto(forgers_[i], reply.data(), reply.size(), 0, to, sizeof from);
            }
        }
    }

  private:
    int fd_ = -1;
    int other_ = -1;
    std::vector<int> forgers_;
};

}  // namespace voidrun::testing
