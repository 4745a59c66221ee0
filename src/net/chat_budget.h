// How many chat lines a player may have relayed: a token bucket per player at the host.
#pragma once

#include <cstdint>

namespace voidrun {

// Lines a second a player's bucket refills with, and the most it holds (a burst).
constexpr int32_t kChatLinesPerSecond = 4;
constexpr int32_t kChatBurst = 8;

// One player's bucket, in thousandths of a line so that it refills every millisecond.
struct ChatBudget {
    int64_t Tokens = kChatBurst * 1000;  // full at the start
    int32_t Refilled = 0;                // tick of the last refill
    bool Started = false;
};

// True when a line may go `now`: the bucket is refilled for the time since the last call and one
// line taken from it. False (and nothing taken) when it holds less than one line.
bool TakeChatLine(ChatBudget& budget, int32_t now);

}  // namespace voidrun
