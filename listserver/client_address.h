// Who a request comes from: the peer's address as text, or the client a trusted proxy names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace voidrun::listserver {

struct PeerAddress {
    std::string address;  // "10.0.0.5", "2001:db8::1"; an IPv4 client on an IPv6 socket as IPv4
    int port = 0;
};

std::optional<PeerAddress> PeerOf(const sockaddr* address);

// The numeric address in the last entry of an X-Forwarded-For value (the one the nearest proxy
// added), in its usual spelling; nullopt when that entry is no address.
std::optional<std::string> LastForwardedFor(std::string_view value);

// "[::1]:80" or "10.0.0.5:80".
std::string WithPort(const std::string& address, int port);

}  // namespace voidrun::listserver
