// The list server's POST over a non-blocking stream socket, moved on by the lobby's frames.
#include "net/http_request.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <utility>

#include "base/tick.h"
#include "net/http_client.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == EINPROGRESS;
}

std::string Request(const std::string& path, const std::string& host, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" +
           "Content-type: application/x-www-form-urlencoded\r\n" +
           "Content-length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n" +
           "\r\n" + body;
}

}  // namespace

HttpRequest::HttpRequest(std::optional<uint32_t> server, uint16_t port, const std::string& path,
                         const std::string& host, const std::string& body, int32_t now,
                         std::function<void(const std::string&)> onProgress, int32_t deadlineMs)
    : onProgress_(std::move(onProgress)),
      start_(now),
      deadlineMs_(deadlineMs),
      request_(Request(path, host, body)) {
    socket_ = OpenSocket(SocketType::Stream);
    if (socket_ == kNoSocket) {
        failure_ = NetError{NetFailure::NoSocket};
        socket_ = -1;
        mustEnd_ = true;
        state_ = HttpRequestState::Failed;
        return;
    }
    if (!server) {
        Fail(false);
        failure_ = NetError{NetFailure::ServerUnresolved};
        return;
    }
    const int flags = fcntl(socket_, F_GETFL, 0);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        Fail(true);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = *server;
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        state_ = HttpRequestState::Sending;
        Progress("Connection established.  Sending request...");
    } else if (!WouldBlock(errno)) {
        Fail(true);
    }
}

HttpRequest::~HttpRequest() {
    Close();
}

void HttpRequest::Close() {
    if (socket_ < 0) return;
    CloseSocket(socket_);
    socket_ = -1;
}

void HttpRequest::Fail(bool couldNotConnect) {
    Close();
    reply_.clear();
    state_ = HttpRequestState::Failed;
    if (couldNotConnect) failure_ = NetError{NetFailure::CouldNotConnect};
}

void HttpRequest::Progress(const char* text) {
    if (onProgress_) onProgress_(text);
}

bool HttpRequest::Poll(int32_t now) {
    if (Ended()) return true;
    const bool late = TicksSince(now, start_) >= deadlineMs_;
    if (state_ == HttpRequestState::Connecting) {
        pollfd entry{socket_, POLLOUT, 0};
        if (poll(&entry, 1, 0) <= 0) {
            if (late) Fail(true);
            return Ended();
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            Fail(true);
            return true;
        }
        state_ = HttpRequestState::Sending;
        Progress("Connection established.  Sending request...");
    }
    if (state_ == HttpRequestState::Sending) {
        while (sent_ < request_.size()) {
            const ssize_t n =
                send(socket_, request_.data() + sent_, request_.size() - sent_, MSG_NOSIGNAL);
            if (n > 0) {
                sent_ += static_cast<std::size_t>(n);
                continue;
            }
            // A failed connection is left for the reading to find.
            if (n < 0 && WouldBlock(errno)) break;
            sent_ = request_.size();
        }
        if (sent_ < request_.size()) {
            if (late) Fail(false);
            return Ended();
        }
        state_ = HttpRequestState::Receiving;
        Progress("Request sent.  Receiving data...");
    }
    std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = recv(socket_, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (reply_.size() + static_cast<std::size_t>(n) > kMaxReplyBytes) {
                Fail(false);
                return true;
            }
            reply_.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        // A reset connection can bring nothing more, so it ends the reply like a close does.
        if (n == 0 || !WouldBlock(errno)) {
            Close();
            state_ = HttpRequestState::Done;
            return true;
        }
        break;
    }
    if (late) Fail(false);
    return Ended();
}

int ReplyStatusCode(const std::string& reply) {
    // "HTTP/1.1 200 OK": the code is the three digits after the first space.
    if (!reply.starts_with("HTTP/")) return 0;
    const std::size_t space = reply.find(' ');
    if (space == std::string::npos || space > 16 || reply.size() < space + 4) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        const char c = reply[i];
        if (c < '0' || c > '9') return 0;
        code = code * 10 + (c - '0');
    }
    const std::size_t end = reply.find("\r\n");
    if (end == std::string::npos || end < space + 4) return 0;
    return code;
}

}  // namespace voidrun
