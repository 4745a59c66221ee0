// The chat token bucket on the tick counter, wrap-safe.
#include "net/chat_budget.h"

#include <algorithm>

#include "base/tick.h"

namespace voidrun {

bool TakeChatLine(ChatBudget& budget, int32_t now) {
    if (!budget.Started) {
        budget.Started = true;
        budget.Refilled = now;
    }
    // A refill "in the future" means the counter stepped back: nothing is added for it.
    const int64_t elapsed = std::max<int32_t>(0, TicksSince(now, budget.Refilled));
    budget.Tokens =
        std::min<int64_t>(kChatBurst * 1000, budget.Tokens + elapsed * kChatLinesPerSecond);
    budget.Refilled = now;
    if (budget.Tokens < 1000) return false;
    budget.Tokens -= 1000;
    return true;
}

}  // namespace voidrun
