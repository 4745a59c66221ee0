// libFuzzer target: arbitrary list-server replies through the lobby's readers.
//
// The input is one HTTP reply as the list server might send it. Its body is read as a game list
// and as an add reply, and the address text helpers get the whole input. Beyond not crashing, the
// readers must account for every record and hand out only records that a remove request can name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "lobby/list_server_protocol.h"
#include "net/http_client.h"

namespace {

using namespace voidrun;

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string body = ReplyBody(input);
    Check(body.size() <= input.size());

    const ListReply reply = ReadListReply(body);
    if (reply.kind == ListReplyKind::Games) {
        std::string records = body;
        if (records.back() == '=') records.pop_back();
        std::size_t count = 1;
        for (char c : records) count += c == '=';
        Check(reply.entries.size() + reply.malformed + reply.duplicates == count);
        std::unordered_set<std::string> addresses;
        std::vector<std::string> names;
        for (const ServerEntry& entry : reply.entries) {
            Check(!entry.Name.empty());
            Check(entry.HostIP.find_first_of("|=") == std::string::npos);
            Check(entry.Name.find_first_of("|=") == std::string::npos);
            Check(addresses.insert(entry.HostIP).second);
            names.push_back(entry.Name);
        }
        // Every name travels as one field: nothing in it may end the field or the list item.
        const std::string remove = RemoveGamesBody(names);
        const std::string prefix = "action=removegames&gamelist=";
        Check(remove.starts_with(prefix));
        Check(remove.find_first_of("&=", prefix.size()) == std::string::npos);
    } else {
        Check(reply.entries.empty() && reply.malformed == 0 && reply.duplicates == 0);
    }
    ReadAddReply(body);

    const UrlParts url = SplitUrl(input);
    Check(url.path.starts_with('/') && url.host.find('/') == std::string::npos);
    const std::string name = FilterGameName(input);
    Check(name.size() <= 30);
    for (char c : name) Check(c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    const std::string add = AddGameBody(name, input);
    Check(add.find('&', 24) == add.find("&gameip="));
    return 0;
}
