// Who a request comes from: the peer's address as text, or the client a trusted proxy names.
#include "client_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace voidrun::listserver {

namespace {

std::string V4Text(const in_addr& a) {
    char text[INET_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

std::string V6Text(const in6_addr& a) {
    if (IN6_IS_ADDR_V4MAPPED(&a)) {
        in_addr v4{};
        std::memcpy(&v4, a.s6_addr + 12, sizeof v4);
        return V4Text(v4);
    }
    char text[INET6_ADDRSTRLEN] = "";
    ::inet_ntop(AF_INET6, &a, text, sizeof text);
    return text;
}

}  // namespace

std::optional<PeerAddress> PeerOf(const sockaddr* address) {
    if (!address) return std::nullopt;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return PeerAddress{V4Text(in->sin_addr), ntohs(in->sin_port)};
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        return PeerAddress{V6Text(in6->sin6_addr), ntohs(in6->sin6_port)};
    }
    return std::nullopt;
}

std::optional<std::string> LastForwardedFor(std::string_view value) {
    const size_t comma = value.rfind(',');
    std::string_view entry = comma == std::string_view::npos ? value : value.substr(comma + 1);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
        entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // INET6_ADDRSTRLEN counts the closing null, so an entry of that length or more cannot be an
    // address and is refused before it is copied.
    if (entry.empty() || entry.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string text(entry);
    in_addr v4{};
    // Parsing and printing again leaves one spelling per address: "2001:DB8:0::1" becomes
    // "2001:db8::1". An entry with a port or brackets fails both parses.
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return V4Text(v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return V6Text(v6);
    return std::nullopt;
}

std::string WithPort(const std::string& address, int port) {
    // Only IPv6 text contains a colon; the brackets keep its last group apart from the port.
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace voidrun::listserver
