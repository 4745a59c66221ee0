// Talks to a list server exactly as the lobby does: one POST per connection, read until close.
#include "lobby_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace voidrun::listserver::testing {

// The 4 skips the blank line that ends the headers. A reply cut off before that line gives an
// empty string, just like a reply with no body, so callers look at `closed` and `raw` to tell them
// apart.
std::string HttpReply::Body() const {
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

std::string HttpReply::StatusLine() const {
    return raw.substr(0, raw.find("\r\n"));
}

// Returns a connected socket that the caller must close, or -1 with nothing left open. `from` is
// in host byte order; 0 leaves the choice of source address to the system.
int ConnectTo(int port, uint32_t from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // After 10 seconds without data recv fails, so a server that never answers cannot hang the
    // test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (from != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string LobbyRequest(std::string_view body, std::string_view path) {
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\n";
    request += "Host: localhost\r\n";
    request += "Content-type: application/x-www-form-urlencoded\r\n";
    request += "Content-length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n";
    request += "\r\n";
    request += body;
    return request;
}

HttpReply SendRaw(int port, std::string_view bytes, bool half_close, uint32_t from) {
    HttpReply reply;
    const int fd = ConnectTo(port, from);
    if (fd < 0) return reply;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, a server that closes early would end the test program with
        // SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A failed send does not end the exchange: a reply the server sent before taking the whole
        // body may still be read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    if (half_close) ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            reply.closed = true;
            break;
        }
        // A timeout or a reset ends up here: `closed` stays false and the bytes received so far
        // are kept.
        if (n < 0) break;
        reply.raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

HttpReply PostForm(int port, std::string_view body, std::string_view path, uint32_t from) {
    return SendRaw(port, LobbyRequest(body, path), false, from);
}

// The marker keeps a missing or unfinished reply apart from a complete one whose body is empty.
std::string Post(int port, std::string_view body, uint32_t from) {
    const HttpReply reply = PostForm(port, body, "/listserver.php", from);
    if (!reply.closed || reply.raw.empty()) return "<no reply>";
    return reply.Body();
}

}  // namespace voidrun::listserver::testing
