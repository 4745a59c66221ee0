// Millisecond tick arithmetic that stays correct when the 32-bit counter wraps.
#pragma once

#include <cstdint>

namespace voidrun {

// Milliseconds from `since` to `now`, as a signed difference taken modulo 2^32. Every time-out of
// the game compares this with its limit instead of adding the limit to a stored tick, so the
// comparisons keep working when the counter passes 2^31 - 1 and when it wraps to 0.
inline int32_t TicksSince(int32_t now, int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(since));
}

// A tick `delta` milliseconds after `tick`, wrapping like the counter itself.
inline int32_t TickAfter(int32_t tick, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(tick) + static_cast<uint32_t>(delta));
}

}  // namespace voidrun
