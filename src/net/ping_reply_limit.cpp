// Ping reply counting over fixed windows of the tick counter, wrap-safe.
#include "net/ping_reply_limit.h"

#include "base/tick.h"

namespace voidrun {
namespace {

// A window that began at `start` still runs `now`. A start "in the future" can only be one from
// more than 24 days ago seen across the counter's wrap: long over.
bool WindowRuns(int32_t now, int32_t start) {
    const int32_t since = TicksSince(now, start);
    return since >= 0 && since < kPingWindowMs;
}

// Counts one reply to `key` in `table` (entries with a key field `KeyOf`), within `perKey` and
// `inAll` replies per window; false when either share is used up.
template <typename Table, typename Entry, typename Key>
bool TakeReply(Table& table, int& count, int32_t& windowStart, int16_t& replies, Key Entry::*keyOf,
               Key key, int32_t now, int16_t perKey, int16_t inAll) {
    const bool allRuns = replies > 0 && WindowRuns(now, windowStart);
    if (allRuns && replies >= inAll) return false;

    Entry* place = nullptr;
    Entry* ended = nullptr;
    for (int i = 0; i < count; ++i) {
        Entry& entry = table[i];
        const bool runs = WindowRuns(now, entry.WindowStart);
        if (entry.*keyOf == key) {
            if (runs && entry.Replies >= perKey) return false;
            place = &entry;
            break;
        }
        if (!runs && ended == nullptr) ended = &entry;
    }
    const auto fresh = [&] {
        Entry entry{};
        entry.*keyOf = key;
        entry.WindowStart = now;
        return entry;
    };
    if (place == nullptr) {
        if (count < static_cast<int>(table.size())) {
            place = &table[count++];
        } else if (ended != nullptr) {
            place = ended;
        } else {
            return false;  // cannot happen (see the sizes of the tables); refuse rather than forget
        }
        *place = fresh();
    }
    if (!WindowRuns(now, place->WindowStart)) *place = fresh();
    if (!allRuns) {
        windowStart = now;
        replies = 0;
    }
    ++place->Replies;
    ++replies;
    return true;
}

}  // namespace

bool TakePingReply(PingReplyLimit& limit, uint32_t ip, int32_t now) {
    return TakeReply(limit.Addresses, limit.AddressCount, limit.WindowStart, limit.Replies,
                     &PingReplyLimit::Address::Ip, ip, now, kPingRepliesPerAddress,
                     kPingRepliesInAll);
}

bool TakeListServerPingReply(ListServerPingLimit& limit, uint16_t port, int32_t now) {
    return TakeReply(limit.Ports, limit.PortCount, limit.WindowStart, limit.Replies,
                     &ListServerPingLimit::Port::Number, port, now, kListServerRepliesPerPort,
                     kListServerRepliesInAll);
}

}  // namespace voidrun
