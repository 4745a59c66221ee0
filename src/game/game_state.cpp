// Player names as the game holds them, and the window state's first ticks.
#include "game/game_state.h"

#include "base/tick.h"

namespace voidrun {

void StartClocks(GameState& state, int32_t now) {
    state.LastPassTick = TickAfter(now, -kMsPerFrame);
    state.LastSendTick = TickAfter(now, -kSendSpacingMs);
    // The first pass closes a counting window, so the first second shows a rate of 1.
    state.FpsWindowStart = TickAfter(now, -kFpsWindowMs);
}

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
