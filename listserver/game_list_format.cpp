// The game list as the lobby reads it: "address|name;" records joined by "=", or "EMPTY".
#include "game_list_format.h"

#include "replies.h"

namespace voidrun::listserver {

std::string FormatGameList(const std::vector<ListedGame>& games) {
    if (games.empty()) return std::string(kReplyEmpty);
    size_t size = 0;
    for (const ListedGame& g : games) size += g.address.size() + g.name.size() + 3;
    std::string out;
    out.reserve(size);
    for (const ListedGame& g : games) {
        if (!out.empty()) out.push_back('=');
        out += g.address;
        out.push_back('|');
        out += g.name;
        out.push_back(kRecordEnd);
    }
    return out;
}

}  // namespace voidrun::listserver
