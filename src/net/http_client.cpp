// The lobby's HTTP client over a POSIX stream socket; every wait polls the socket and yields.
#include "net/http_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "base/tick.h"
#include "net/name_lookup.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

void Fail(HttpClientContext& ctx, NetFailure failure) {
    ctx.failure = NetError{failure};
}

void Yield(HttpClientContext& ctx) {
    if (ctx.doEvents) ctx.doEvents();
}

// Waits up to one turn for `events` on `socket`; the poll result flags, 0 when none came.
short WaitTurn(int32_t socket, short events) {
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, kWaitTurnMs);
    return ready > 0 ? entry.revents : 0;
}

enum class Outcome { Done, Failed, Stopped };

// Connects `socket` (already non-blocking) to `server` while the window system keeps running.
// Fails on a refusal, any error, or when kConnectTimeoutMs of the tick counter have passed.
Outcome Connect(HttpClientContext& ctx, int32_t socket, uint32_t server) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ctx.port);
    to.sin_addr.s_addr = server;
    if (connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return Outcome::Done;
    }
    if (errno != EINPROGRESS && errno != EINTR) return Outcome::Failed;
    const int32_t start = ctx.clock.GetTickCount();
    for (;;) {
        if (WaitTurn(socket, POLLOUT) != 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                return Outcome::Failed;
            return error == 0 ? Outcome::Done : Outcome::Failed;
        }
        Yield(ctx);
        if (ctx.stopRequested) return Outcome::Stopped;
        if (TicksSince(ctx.clock.GetTickCount(), start) >= kConnectTimeoutMs) {
            return Outcome::Failed;
        }
    }
}

// Sends every byte of `request`, yielding while the socket cannot take more. A failure of the
// connection is left for the reading loop to find.
Outcome SendAll(HttpClientContext& ctx, int32_t socket, const std::string& request) {
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return Outcome::Done;
        }
        WaitTurn(socket, POLLOUT);
        Yield(ctx);
        if (ctx.stopRequested) return Outcome::Stopped;
    }
    return Outcome::Done;
}

// Reads until the server closes the connection, the connection fails or Stop is pressed.
// Failed when the reply grows past kMaxReplyBytes.
Outcome ReadReply(HttpClientContext& ctx, int32_t socket, std::string& reply) {
    std::array<char, 4096> buffer;
    for (;;) {
        WaitTurn(socket, POLLIN);
        const ssize_t n = recv(socket, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            if (reply.size() + static_cast<std::size_t>(n) > kMaxReplyBytes) return Outcome::Failed;
            reply.append(buffer.data(), static_cast<std::size_t>(n));
        }
        // A reset connection can bring nothing more, so it ends the reply like a close does.
        const bool ended =
            n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        Yield(ctx);
        if (ended) return Outcome::Done;
        if (ctx.stopRequested) return Outcome::Stopped;
    }
}

std::string Request(const std::string& path, const std::string& host, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\n" + "Host: " + host + "\r\n" +
           "Content-type: application/x-www-form-urlencoded\r\n" +
           "Content-length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n" +
           "\r\n" + body;
}

}  // namespace

std::string LowerCase1252(std::string text) {
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) {
            c = static_cast<char>(u + 0x20);
        } else if (u == 0x8A || u == 0x8C || u == 0x8E) {  // S, OE, Z with caron or ligature
            c = static_cast<char>(u + 0x10);
        } else if (u == 0x9F) {  // Y with diaeresis
            c = static_cast<char>(0xFF);
        }
    }
    return text;
}

bool IsHostName(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

UrlParts SplitUrl(const std::string& address) {
    std::string text = LowerCase1252(address);
    if (text.starts_with("http://")) text.erase(0, 7);
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return {text, "/"};
    return {text.substr(0, slash), text.substr(slash)};
}

std::optional<uint32_t> ResolveHost(HttpClientContext& ctx, const std::string& host) {
    ctx.failure.reset();
    if (!IsHostName(host)) {
        Fail(ctx, NetFailure::HostNotFound);
        return std::nullopt;
    }
    // As in PostForm: only a Stop pressed from now on ends this wait.
    ctx.stopRequested = false;
    const LookupResult found = LookUpIPv4Waiting(host, SOCK_STREAM, [&ctx] {
        Yield(ctx);
        return !ctx.stopRequested;
    });
    switch (found.outcome) {
        case LookupOutcome::Found:
            return found.address;
        case LookupOutcome::Stopped:
            return std::nullopt;
        case LookupOutcome::NoIPv4:
            // The name is known but has no IPv4 address (for example only an IPv6 one).
            Fail(ctx, NetFailure::NoIPv4Address);
            return std::nullopt;
        case LookupOutcome::NotFound:
            break;
    }
    Fail(ctx, NetFailure::HostNotFound);
    return std::nullopt;
}

std::string PostForm(HttpClientContext& ctx, std::optional<uint32_t> server,
                     const std::string& path, const std::string& host, const std::string& body,
                     const std::function<void(const std::string&)>& setStatus) {
    ctx.failure.reset();
    const int32_t socket = OpenSocket(SocketType::Stream);
    if (socket == kNoSocket) {
        Fail(ctx, NetFailure::NoSocket);
        ctx.mustEnd = true;
        return {};
    }
    auto finish = [&](std::string reply) {
        CloseSocket(socket);
        return reply;
    };
    if (!server) {
        Fail(ctx, NetFailure::ServerUnresolved);
        return finish({});
    }
    // A Stop left over from an earlier request must not end this one; one pressed from now on
    // does, also while connecting.
    ctx.stopRequested = false;
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        Fail(ctx, NetFailure::CouldNotConnect);
        return finish({});
    }
    switch (Connect(ctx, socket, *server)) {
        case Outcome::Stopped:
            return finish({});
        case Outcome::Failed:
            Fail(ctx, NetFailure::CouldNotConnect);
            return finish({});
        case Outcome::Done:
            break;
    }
    if (setStatus) setStatus("Connection established.  Sending request...");
    if (SendAll(ctx, socket, Request(path, host, body)) == Outcome::Stopped) return finish({});
    if (setStatus) setStatus("Request sent.  Receiving data...");
    ctx.stopRequested = false;
    std::string reply;
    if (ReadReply(ctx, socket, reply) == Outcome::Failed) return finish({});
    return finish(std::move(reply));
}

std::string ReplyBody(const std::string& reply) {
    const std::size_t blank = reply.find("\r\n\r\n");
    if (blank != std::string::npos) return reply.substr(blank + 4);
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

std::string FilterGameName(const std::string& text) {
    std::string name;
    for (char c : text) {
        if (name.size() == 30) break;
        if (c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name.push_back(c);
    }
    return name;
}

}  // namespace voidrun
