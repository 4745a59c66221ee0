// Talks to a list server exactly as the lobby does: one POST per connection, read until close.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voidrun::listserver::testing {

struct HttpReply {
    std::string raw;      // status line, headers, blank line and body, as received
    bool closed = false;  // the server closed the connection (no time-out)
    std::string Body() const;
    std::string StatusLine() const;
};

// The lobby's request, byte for byte: its header lines, "Content-length" spelled as it spells it,
// the body with no line end after it. Gives up after 10 s without the server closing. `from`: a
// loopback address to send from (host byte order), as another client; 0 for the system's choice.
HttpReply PostForm(int port, std::string_view body, std::string_view path = "/listserver.php",
                   uint32_t from = 0);

// The lobby's request text for `body` (what PostForm sends).
std::string LobbyRequest(std::string_view body, std::string_view path = "/listserver.php");

// Sends `bytes` as they are and reads until the server closes (10 s at most). `half_close`: shut
// the sending side once all is sent, as some clients do.
HttpReply SendRaw(int port, std::string_view bytes, bool half_close = false, uint32_t from = 0);

// A TCP connection to the server on loopback, from `from` when not 0; -1 when it failed.
int ConnectTo(int port, uint32_t from = 0);

// The reply body of PostForm, or "<no reply>" when the connection failed or never closed.
std::string Post(int port, std::string_view body, uint32_t from = 0);

}  // namespace voidrun::listserver::testing
