// Player names as the game holds them: exactly twenty characters, shown trimmed.
#include "game/game_state.h"

namespace voidrun {

std::string HoldName(const std::string& text) {
    std::string held = text.substr(0, kNameLength);
    held.resize(kNameLength, ' ');
    return held;
}

std::string TrimSpaces(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace voidrun
