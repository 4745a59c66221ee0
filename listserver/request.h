// Validation of list-server requests: the action and its fields, game names and host addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace voidrun::listserver {

// Longest game name accepted; the lobby never sends more than 30 characters.
inline constexpr size_t kMaxGameNameLength = 30;

struct ListGamesRequest {};

struct AddGameRequest {
    std::string name;
    std::string address;  // dotted-decimal IPv4, as it will be listed
    uint32_t ipv4 = 0;    // the same address, host byte order
};

struct RemoveGamesRequest {
    std::vector<std::string> names;  // in the order given, repeats dropped
};

// A request that is refused with "ERR". Both fields go to the log only: `action` is the action
// field made printable ("-" when there is none).
struct BadRequest {
    std::string action;
    std::string reason;
};

using Request = std::variant<ListGamesRequest, AddGameRequest, RemoveGamesRequest, BadRequest>;

// 1 to 30 ASCII letters and spaces, the only names a lobby sends.
bool IsValidGameName(std::string_view name);

// The broadcast address of the loopback network, which no host can answer from.
inline constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFFu;

// Strict dotted-decimal IPv4 ("10.0.0.5"; no leading zeros, no blanks) of an address that a host
// can answer from: not 0.0.0.0/8, not multicast, not reserved, not 255.255.255.255 or
// 127.255.255.255. Host byte order. The broadcast addresses of the server's own networks are
// refused by the service, which knows them.
std::optional<uint32_t> ParseHostAddress(std::string_view text);

// Reads a decoded form body into a request. A field given twice is refused so that no two readers
// can disagree on which one counts.
Request ParseRequest(std::string_view body);

// The action's name for the log.
std::string ActionName(const Request& request);

}  // namespace voidrun::listserver
