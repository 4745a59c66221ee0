// The ping reply limits under scripted ticks, and the host's replies that obey them.
#include "net/ping_reply_limit.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>

#include "base/tick.h"
#include "loopback.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::HostGame;
using testing::Peer;
using testing::QueuedDatagrams;

constexpr uint32_t kLobby = 0x0100007F;  // 127.0.0.1 in network order
constexpr uint32_t kOther = 0x0200007F;

// The replies a run of "P" from `ip` draws, one every `spacing` ms from `start`.
int Answered(PingReplyLimit& limit, uint32_t ip, int32_t start, int count, int32_t spacing) {
    int replies = 0;
    for (int i = 0; i < count; ++i)
        replies += TakePingReply(limit, ip, TickAfter(start, i * spacing)) ? 1 : 0;
    return replies;
}

// A distinct address for every `n`.
uint32_t AddressNumber(int n) {
    return htonl(0x0A000000u + static_cast<uint32_t>(n));
}

TEST(PingReplyLimit, LobbyRefreshesAndTheListServersProbeAreAnsweredInFull) {
    // Both from one machine at once, refresh after refresh for a minute, across the wrap: the
    // lobby's "P" each time more than 100 ms have passed, up to 15 (a host that never answers in
    // time), the probe's three spread over 1.5 s.
    for (int32_t start : {0, INT32_MAX - 10000, -30000}) {
        SCOPED_TRACE(start);
        PingReplyLimit limit;
        for (int refresh = 0; refresh < 30; ++refresh) {
            const int32_t at = TickAfter(start, refresh * 2000);
            int answered = 0;
            for (int i = 0; i < 15; ++i) {
                const int32_t tick = TickAfter(at, i * 101);
                answered += TakePingReply(limit, kLobby, tick) ? 1 : 0;
                if (i % 5 == 0)
                    answered += TakePingReply(limit, kLobby, TickAfter(tick, 3)) ? 1 : 0;
            }
            EXPECT_EQ(answered, 18) << "refresh " << refresh;
        }
    }
}

TEST(PingReplyLimit, AddressLimitOpensAgainAfterItsWindowOthersAreNotTouched) {
    for (int32_t start : {5000, INT32_MAX - 400}) {
        SCOPED_TRACE(start);
        PingReplyLimit limit;
        EXPECT_EQ(Answered(limit, kLobby, start, kPingRepliesPerAddress, 1),
                  kPingRepliesPerAddress);
        EXPECT_FALSE(TakePingReply(limit, kLobby, TickAfter(start, 100)));
        EXPECT_TRUE(TakePingReply(limit, kOther, TickAfter(start, 100)));
        EXPECT_FALSE(TakePingReply(limit, kLobby, TickAfter(start, kPingWindowMs - 1)));
        EXPECT_TRUE(TakePingReply(limit, kLobby, TickAfter(start, kPingWindowMs)));
        // The new window began with that reply: its share is the same again.
        EXPECT_EQ(Answered(limit, kLobby, TickAfter(start, kPingWindowMs + 1), 100, 1),
                  kPingRepliesPerAddress - 1);
    }
}

TEST(PingReplyLimit, FloodFromOneAddressDrawsItsShareOfEveryWindowAndNoMore) {
    PingReplyLimit limit;
    // Ten "P" every millisecond for ten seconds.
    int replies = 0;
    for (int32_t ms = 0; ms < 10000; ++ms) replies += Answered(limit, kLobby, ms, 10, 0);
    EXPECT_EQ(replies, 10 * kPingRepliesPerAddress);
}

TEST(PingReplyLimit, AllAddressesTogetherGetTheTotalShareOfAWindow) {
    PingReplyLimit limit;
    int n = 0;
    for (; n < kPingRepliesInAll; ++n) EXPECT_TRUE(TakePingReply(limit, AddressNumber(n), 0));
    EXPECT_FALSE(TakePingReply(limit, AddressNumber(n), 10));
    EXPECT_FALSE(TakePingReply(limit, AddressNumber(0), kPingWindowMs - 1));
    EXPECT_TRUE(TakePingReply(limit, AddressNumber(n), kPingWindowMs));
}

TEST(PingReplyLimit, NewAddressesTakeEndedPlacesButARunningCountIsKept) {
    PingReplyLimit limit;
    const uint32_t heavy = AddressNumber(100000);
    int n = 0;
    const auto newcomers = [&](int count, int32_t at) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(TakePingReply(limit, AddressNumber(n++), at));
    };
    newcomers(250, 0);
    newcomers(250, kPingWindowMs);
    EXPECT_EQ(Answered(limit, heavy, 2 * kPingWindowMs, kPingRepliesPerAddress + 1, 0),
              kPingRepliesPerAddress);
    newcomers(kPingAddressesFollowed - 501, 2 * kPingWindowMs + 100);
    ASSERT_EQ(limit.AddressCount, kPingAddressesFollowed) << "every place taken";
    newcomers(10, 2 * kPingWindowMs + 200);  // in places whose windows have ended
    EXPECT_FALSE(TakePingReply(limit, heavy, 2 * kPingWindowMs + 300))
        << "the heavy address's count still runs";
    EXPECT_TRUE(TakePingReply(limit, heavy, 3 * kPingWindowMs));
}

// The host answers within the limit; the count is per IPv4 address, whatever the port, so a
// forger who names many ports of one victim gains nothing.
TEST(PingReplies, HostAnswersAnAddressItsShareWhicheverPortsItSendsFrom) {
    HostGame game;
    Peer first, second;  // both 127.0.0.1
    QueuedDatagrams queue;
    for (int i = 0; i < kPingRepliesPerAddress; ++i) {
        queue.Push("P", (i % 2 ? first : second).address());
    }
    queue.Push("P", first.address());
    queue.Push("P", second.address());
    ReceivePass(game.net, queue);
    const auto replies = [&] {
        std::size_t count = 0;
        for (const Peer* peer : {&first, &second}) {
            while (testing::WaitReadable(peer->fd(), 200)) count += peer->Drain().size();
        }
        return count;
    };
    EXPECT_EQ(replies(), static_cast<std::size_t>(kPingRepliesPerAddress));
    game.clock.Advance(kPingWindowMs);
    queue.Push("P", second.address());
    ReceivePass(game.net, queue);
    const auto reply = second.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "V1|Ace" + std::string(17, ' '));
}

}  // namespace
}  // namespace voidrun
