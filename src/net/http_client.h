// The lobby's small HTTP/1.1 client: address split, IPv4 lookup, one form POST, the reply body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/services.h"
#include "net/net_error.h"

namespace voidrun {

// What a request needs from the lobby around it. Every wait of the client calls doEvents on each
// turn, so the lobby's Stop button (which sets stopRequested) and its close box keep working.
struct HttpClientContext {
    TickCounter& clock;              // times the connection attempt
    std::function<void()> doEvents;  // lets the window system run once
    bool& stopRequested;             // the lobby's StopRequested flag
    uint16_t port = 80;              // always 80 in the program; tests use a loopback port
    // Set when no stream socket could be had: the program must end.
    bool mustEnd = false;
    // Why the last ResolveHost or PostForm failed, for the lobby to tell the player; nullopt
    // when it did not fail, or failed with nothing to tell (stopped, a reply too long).
    NetOutcome failure = std::nullopt;
};

// Host and path of a list-server address.
struct UrlParts {
    std::string host;
    std::string path;
};

// The longest time a connection attempt may take before it counts as failed.
constexpr int32_t kConnectTimeoutMs = 10000;
// How long one turn of a wait sleeps on the socket before it lets the window system run.
constexpr int kWaitTurnMs = 10;
// A reply longer than this is not a list-server reply: the request fails as if nothing came.
constexpr std::size_t kMaxReplyBytes = 1 << 20;

// `text` with every letter of the Windows-1252 code page in its small form.
std::string LowerCase1252(std::string text);
// Lower-cases `address`, drops a leading "http://" and splits at the first "/": the host before
// it, the path from it on. Without a "/" the path is "/".
UrlParts SplitUrl(const std::string& address);
// Whether `host` can be a host name or dotted address at all. Anything else (a ":port", a blank,
// a control character) is not looked up, so no such text ever reaches a name server.
bool IsHostName(const std::string& host);
// The first IPv4 address of `host` (a name or dotted text), network order. nullopt, with failure
// HostNotFound (or NoIPv4Address when the name has no IPv4 address), when there is none. A host
// with ":port" is not found. The lookup runs beside the window, whose
// system runs through ctx.doEvents meanwhile; Stop ends the wait with nullopt and no failure, and
// then ctx.stopRequested stays set.
std::optional<uint32_t> ResolveHost(HttpClientContext& ctx, const std::string& host);
// POSTs `body` (already form-encoded) to `path` at `server`, port ctx.port, announcing `host`, and
// returns the whole reply once the server closes the connection; the empty text when the request
// failed (ctx.failure says why: NoSocket, ServerUnresolved or CouldNotConnect), and the reply so
// far when stopRequested was set during one of the waits (then it stays set). `setStatus`, when
// given, receives the progress texts.
std::string PostForm(HttpClientContext& ctx, std::optional<uint32_t> server,
                     const std::string& path, const std::string& host, const std::string& body,
                     const std::function<void(const std::string&)>& setStatus);
// The text after the first empty line of `reply`; without one, `reply` from its fourth character.
std::string ReplyBody(const std::string& reply);
// Only the spaces and ASCII letters of `text`, at most the first 30 of them.
std::string FilterGameName(const std::string& text);

}  // namespace voidrun
