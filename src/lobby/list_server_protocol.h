// The list server's three actions: their request bodies, their replies, and the requests
// themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/services.h"
#include "net/http_client.h"

namespace voidrun {

// The list server a fresh lobby asks.
inline constexpr const char* kDefaultListServer = "localhost/listserver.php";

// One listed game while a refresh runs. The list reply fills HostIP and Name; the ping fills the
// rest.
struct ServerEntry {
    std::string HostIP;      // host address as listed
    std::string Name;        // game name as listed
    int16_t Players = 0;     // player count from the ping reply
    int32_t Ping = 0;        // round trip in milliseconds
    std::string HostPlayer;  // host player's name from the ping reply
};

enum class ListReplyKind {
    NoReply,  // the body is empty: the request failed (its box has been shown) or nothing came
    Error,    // "ERR": the server failed
    NoGames,  // "EMPTY": no game is open
    Games,    // a game list (which may hold no usable record)
};

// The list reply read into its records.
struct ListReply {
    ListReplyKind kind = ListReplyKind::NoReply;
    std::vector<ServerEntry> entries;  // usable records, in list order
    int malformed = 0;                 // records without one "|" or with an empty name: skipped
    int duplicates = 0;                // later records with an address already listed: skipped
};

// Whether the server took an added game.
enum class AddReply { Success, Exists, ListServerError };

// "action=listgames".
std::string ListGamesBody();
// "action=addgame&gamename=" name "&gameip=" address, spaces as "+" and dots as "%2E".
std::string AddGameBody(const std::string& gameName, const std::string& hostAddress);
// "action=removegames&gamelist=" and the names joined by "|", spaces as "+".
std::string RemoveGamesBody(const std::vector<std::string>& names);

// Reads a list body: "ERR" and "EMPTY" compared whole; otherwise records "address|name" plus one
// closing character, joined by "=", with one "=" allowed at the very end.
ListReply ReadListReply(const std::string& body);
// "SUCCESS" and "EXISTS", compared whole and with case; anything else is a server error.
AddReply ReadAddReply(const std::string& body);

// The list server's address split and resolved, once for all the requests of one refresh.
struct ListServerTarget {
    UrlParts url;
    std::optional<uint32_t> server;  // nullopt when the host could not be resolved
    bool stopped = false;            // Stop ended the lookup: no request is sent to it
};

// The requests below show the HTTP client's failures on `boxes` as they happen.

// Splits and resolves `address` (with its box when it cannot be resolved).
ListServerTarget ResolveListServer(HttpClientContext& ctx, MessageBoxes& boxes,
                                   const std::string& address);
// Sends the list action and returns the reply body; `setStatus` gets the progress texts. The
// caller reads ctx.stopRequested to tell a stopped request from an answered one. Against a
// stopped target nothing is sent, the body is empty and ctx.stopRequested is left set; the same
// holds for the other two requests.
std::string RequestGameList(HttpClientContext& ctx, MessageBoxes& boxes,
                            const ListServerTarget& target,
                            const std::function<void(const std::string&)>& setStatus);
// Sends the add action and returns the reply body (empty when it failed).
std::string RequestAddGame(HttpClientContext& ctx, MessageBoxes& boxes,
                           const ListServerTarget& target, const std::string& gameName,
                           const std::string& hostAddress);
// Sends the remove action for the non-empty names among `names`; sends nothing when there are
// none. The reply is not looked at.
void RequestRemoveGames(HttpClientContext& ctx, MessageBoxes& boxes, const ListServerTarget& target,
                        const std::vector<std::string>& names);

}  // namespace voidrun
