// Ping reply counting over fixed windows of the tick counter, wrap-safe.
#include "net/ping_reply_limit.h"

#include "game/tick.h"

namespace voidrun {
namespace {

// A window that began at `start` still runs `now`. A start "in the future" can only be one from
// more than 24 days ago seen across the counter's wrap: long over.
bool WindowRuns(int32_t now, int32_t start) {
    const int32_t since = TicksSince(now, start);
    return since >= 0 && since < kPingWindowMs;
}

}  // namespace

bool TakePingReply(PingReplyLimit& limit, uint32_t ip, int32_t now) {
    const bool allRuns = limit.Replies > 0 && WindowRuns(now, limit.WindowStart);
    if (allRuns && limit.Replies >= kPingRepliesInAll) return false;

    PingReplyLimit::Address* place = nullptr;
    PingReplyLimit::Address* ended = nullptr;
    for (int i = 0; i < limit.AddressCount; ++i) {
        PingReplyLimit::Address& entry = limit.Addresses[i];
        const bool runs = WindowRuns(now, entry.WindowStart);
        if (entry.Ip == ip) {
            if (runs && entry.Replies >= kPingRepliesPerAddress) return false;
            place = &entry;
            break;
        }
        if (!runs && ended == nullptr) ended = &entry;
    }
    if (place == nullptr) {
        if (limit.AddressCount < kPingAddressesFollowed) {
            place = &limit.Addresses[limit.AddressCount++];
        } else if (ended != nullptr) {
            place = ended;
        } else {
            return false;  // cannot happen (see kPingAddressesFollowed); refuse rather than forget
        }
        *place = PingReplyLimit::Address{ip, now, 0};
    }
    if (!WindowRuns(now, place->WindowStart)) *place = PingReplyLimit::Address{ip, now, 0};
    if (!allRuns) {
        limit.WindowStart = now;
        limit.Replies = 0;
    }
    ++place->Replies;
    ++limit.Replies;
    return true;
}

}  // namespace voidrun
