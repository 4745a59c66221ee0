// The game list as the lobby reads it: "address|name;" records joined by "=", or "EMPTY".
#pragma once

#include <string>
#include <vector>

namespace voidrun::listserver {

// Closes every record. The lobby drops the character after each name unread; a semicolon can never
// be mistaken for one of the list's separators and reads well in a terminal.
inline constexpr char kRecordEnd = ';';

struct ListedGame {
    std::string address;
    std::string name;
};

// "EMPTY" for no games; otherwise the records in the given order, without a trailing "=".
std::string FormatGameList(const std::vector<ListedGame>& games);

}  // namespace voidrun::listserver
