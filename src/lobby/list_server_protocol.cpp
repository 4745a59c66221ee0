// List-server request bodies, the strict reading of its replies, and the three requests.
#include "lobby/list_server_protocol.h"

#include <unordered_set>
#include <utility>

#include "lobby/net_error_box.h"

namespace voidrun {
namespace {

// One form field value. Game names hold only letters and spaces and addresses only digits and
// dots, which come out as "+" and "%2E"; any other byte that is not a plain letter, digit, "-",
// "_" or "~" (a forced address is free text, a listed name comes from the server) is sent as
// "%XY" too, so that it can never end the field or start another one.
std::string EncodeField(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '~';
        if (plain) {
            out.push_back(c);
        } else if (u == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

// One record, "address|name" and its closing character; nullopt when it is malformed.
std::optional<ServerEntry> ReadRecord(const std::string& record) {
    const std::size_t bar = record.find('|');
    if (bar == std::string::npos || record.find('|', bar + 1) != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t nameLength = record.size() - bar - 1;
    if (nameLength < 2) return std::nullopt;  // the closing character alone: no name
    ServerEntry entry;
    entry.HostIP = record.substr(0, bar);
    entry.Name = record.substr(bar + 1, nameLength - 1);
    return entry;
}

}  // namespace

std::string ListGamesBody() {
    return "action=listgames";
}

std::string AddGameBody(const std::string& gameName, const std::string& hostAddress) {
    return "action=addgame&gamename=" + EncodeField(gameName) +
           "&gameip=" + EncodeField(hostAddress);
}

std::string RemoveGamesBody(const std::vector<std::string>& names) {
    std::string body = "action=removegames&gamelist=";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) body.push_back('|');
        body += EncodeField(names[i]);
    }
    return body;
}

ListReply ReadListReply(const std::string& body) {
    ListReply reply;
    if (body.empty()) return reply;
    if (body == "ERR") {
        reply.kind = ListReplyKind::Error;
        return reply;
    }
    if (body == "EMPTY") {
        reply.kind = ListReplyKind::NoGames;
        return reply;
    }
    reply.kind = ListReplyKind::Games;
    std::string records = body;
    if (records.back() == '=') records.pop_back();
    // Two games at one address would be two rows with one key: the first one is kept.
    std::unordered_set<std::string> addresses;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = records.find('=', start);
        const std::string record =
            records.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (std::optional<ServerEntry> entry = ReadRecord(record)) {
            if (addresses.insert(entry->HostIP).second) {
                reply.entries.push_back(std::move(*entry));
            } else {
                ++reply.duplicates;
            }
        } else {
            ++reply.malformed;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return reply;
}

AddReply ReadAddReply(const std::string& body) {
    if (body == "SUCCESS") return AddReply::Success;
    if (body == "EXISTS") return AddReply::Exists;
    return AddReply::ListServerError;
}

namespace {

// Tells the player why the HTTP client's last step failed, if it did.
void ShowFailure(HttpClientContext& ctx, MessageBoxes& boxes) {
    if (const NetOutcome failure = std::exchange(ctx.failure, std::nullopt)) {
        ShowNetError(boxes, *failure);
    }
}

std::string Post(HttpClientContext& ctx, MessageBoxes& boxes, const ListServerTarget& target,
                 const std::string& body,
                 const std::function<void(const std::string&)>& setStatus) {
    std::string reply =
        PostForm(ctx, target.server, target.url.path, target.url.host, body, setStatus);
    ShowFailure(ctx, boxes);
    return reply;
}

}  // namespace

ListServerTarget ResolveListServer(HttpClientContext& ctx, MessageBoxes& boxes,
                                   const std::string& address) {
    ListServerTarget target;
    target.url = SplitUrl(address);
    target.server = ResolveHost(ctx, target.url.host);
    ShowFailure(ctx, boxes);
    target.stopped = !target.server && ctx.stopRequested;
    return target;
}

std::string RequestGameList(HttpClientContext& ctx, MessageBoxes& boxes,
                            const ListServerTarget& target,
                            const std::function<void(const std::string&)>& setStatus) {
    if (target.stopped) return {};
    return ReplyBody(Post(ctx, boxes, target, ListGamesBody(), setStatus));
}

std::string RequestAddGame(HttpClientContext& ctx, MessageBoxes& boxes,
                           const ListServerTarget& target, const std::string& gameName,
                           const std::string& hostAddress) {
    if (target.stopped) return {};
    return ReplyBody(Post(ctx, boxes, target, AddGameBody(gameName, hostAddress), {}));
}

void RequestRemoveGames(HttpClientContext& ctx, MessageBoxes& boxes, const ListServerTarget& target,
                        const std::vector<std::string>& names) {
    std::vector<std::string> named;
    for (const std::string& name : names) {
        if (!name.empty()) named.push_back(name);
    }
    if (named.empty() || target.stopped) return;
    Post(ctx, boxes, target, RemoveGamesBody(named), {});
}

}  // namespace voidrun
