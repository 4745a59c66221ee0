// Validation of list-server requests: the action and its fields, game names and host addresses.
#include "request.h"

#include <arpa/inet.h>

#include <algorithm>
#include <unordered_set>

#include "form_decoding.h"
#include "net/socket_layer.h"

namespace voidrun::listserver {

namespace {

// Turns a decoded request body into one of the Request alternatives, so a caller that gets
// anything but BadRequest holds values that have passed validation. ParseRequest splits the body
// into fields, refuses repeated ones, then picks a branch by the action value and checks that
// branch's fields with IsValidGameName and ParseHostAddress. The first failed check ends parsing
// with a reason for the log. No state is kept between calls.
constexpr size_t kMaxLoggedActionLength = 24;

// Makes untrusted text safe for a log line: printable ASCII only, bounded length.
std::string Printable(std::string_view text) {
    if (text.empty()) return "-";  // an empty column would shift the rest of the log line
    std::string out;
    for (char c : text.substr(0, kMaxLoggedActionLength)) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u >= 0x21 && u < 0x7F ? c : '?');
    }
    if (text.size() > kMaxLoggedActionLength) out += "...";
    return out;
}

const FormField* FindField(const std::vector<FormField>& fields, std::string_view name) {
    for (const FormField& f : fields) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

}  // namespace

bool IsValidGameName(std::string_view name) {
    if (name.empty() || name.size() > kMaxGameNameLength) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

std::optional<uint32_t> ParseHostAddress(std::string_view text) {
    const std::optional<uint32_t> dotted = ParseDottedIPv4(text);  // network byte order
    if (!dotted) return std::nullopt;
    const uint32_t address = ntohl(*dotted);
    const uint32_t first = address >> 24;
    if (first == 0 || first >= 224) return std::nullopt;  // "this network", multicast, reserved
    if (address == kLoopbackBroadcast) return std::nullopt;
    return address;
}

Request ParseRequest(std::string_view body) {
    const auto fields = DecodeForm(body);
    if (!fields) return BadRequest{"-", "malformed percent escape"};

    // Holds views into `fields`, which must stay unchanged while the set is in use.
    std::unordered_set<std::string_view> seen;
    for (const FormField& f : *fields) {
        if (!seen.insert(f.name).second) {
            return BadRequest{"-", "field " + Printable(f.name) + " given twice"};
        }
    }

    const FormField* action = FindField(*fields, "action");
    if (!action) return BadRequest{"-", "no action"};

    // Fields an action does not use are ignored here and below, but a repeated one has already
    // been refused.
    if (action->value == "listgames") return ListGamesRequest{};

    if (action->value == "addgame") {
        const FormField* name = FindField(*fields, "gamename");
        const FormField* ip = FindField(*fields, "gameip");
        if (!name) return BadRequest{"addgame", "no gamename"};
        if (!ip) return BadRequest{"addgame", "no gameip"};
        if (!IsValidGameName(name->value)) return BadRequest{"addgame", "bad game name"};
        const auto ipv4 = ParseHostAddress(ip->value);
        if (!ipv4) return BadRequest{"addgame", "bad host address"};
        return AddGameRequest{name->value, ip->value, *ipv4};
    }

    if (action->value == "removegames") {
        const FormField* list = FindField(*fields, "gamelist");
        if (!list) return BadRequest{"removegames", "no gamelist"};
        RemoveGamesRequest request;
        std::unordered_set<std::string_view> named;
        const std::string_view text = list->value;
        size_t start = 0;
        // "A|B" gives "A" (start 0, end 1), then "B" (start 2, end 3, the text's size), and stops.
        // An empty list, a trailing '|' or "A||B" gives an empty name, so the whole request is
        // refused and not just that entry.
        while (true) {
            size_t end = text.find('|', start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view name = text.substr(start, end - start);
            if (!IsValidGameName(name)) return BadRequest{"removegames", "bad game name"};
            // The set only views the field's text; the request gets its own copy because the
            // fields die on return.
            if (named.insert(name).second) request.names.emplace_back(name);
            if (end == text.size()) break;
            start = end + 1;
        }
        return request;
    }

    return BadRequest{Printable(action->value), "unknown action"};
}

// There is no catch-all overload, so a new Request alternative will not compile until it is named
// here.
std::string ActionName(const Request& request) {
    struct Visitor {
        std::string operator()(const ListGamesRequest&) const { return "listgames"; }
        std::string operator()(const AddGameRequest&) const { return "addgame"; }
        std::string operator()(const RemoveGamesRequest&) const { return "removegames"; }
        std::string operator()(const BadRequest& bad) const { return bad.action; }
    };
    return std::visit(Visitor{}, request);
}

}  // namespace voidrun::listserver
