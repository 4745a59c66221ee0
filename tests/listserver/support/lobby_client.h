// Talks to a list server exactly as the lobby does: one POST per connection, read until close.
#pragma once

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
// the body with no line end after it. Gives up after 10 s without the server closing.
HttpReply PostForm(int port, std::string_view body, std::string_view path = "/listserver.php");

// The reply body of PostForm, or "<no reply>" when the connection failed or never closed.
std::string Post(int port, std::string_view body);

}  // namespace voidrun::listserver::testing
