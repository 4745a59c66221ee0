// The host's limits on strangers, on the scripted clock: unconfirmed joins, per-address caps, the
// chat budget, and the list server's pings.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/tick.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/address_lookup.h"
#include "net/chat_budget.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/join_limits.h"

namespace voidrun {
namespace {

using testing::HostGame;
using testing::NetGame;
using testing::Peer;

// A sender at `ip` (host order) and `port` that no datagram is ever sent to: the host below has
// no socket, so its replies go nowhere.
SocketAddress Stranger(uint32_t ip, uint16_t port) {
    SocketAddress address;
    address.Family = AF_INET;
    address.Address = htonl(ip);
    address.Port = htons(port);
    return address;
}

constexpr uint32_t kFarAway = 0xC6336407;  // 198.51.100.7, a documentation address
constexpr uint32_t kElsewhere = 0xC6336408;

// A host without a socket: the limits decide who gets an entry, and nothing is sent anywhere.
struct SocketlessHost : NetGame {
    SocketlessHost() {
        CreateLocalPlayer(ctx);
        state.Players[0].KilledBy = state.MyId;
    }
    int EntriesFrom(uint32_t ip) const {
        int count = 0;
        for (const PlayerRecord& p : state.Players)
            if (p.Id != state.MyId && p.Address.Address == htonl(ip)) ++count;
        return count;
    }
};

TEST(JoinLimits, AnAddressHoldsTwoUnconfirmedEntriesAndMoreOnceTheyConfirm) {
    SocketlessHost host;
    for (uint16_t port = 1000; port < 1010; ++port)
        HandleDatagram(host.net, "J", Stranger(kFarAway, port));
    EXPECT_EQ(host.EntriesFrom(kFarAway), kUnconfirmedJoinsPerAddress);
    HandleDatagram(host.net, "U000", Stranger(kFarAway, 1000));  // the first one's first "U"
    HandleDatagram(host.net, "J", Stranger(kFarAway, 1002));
    EXPECT_EQ(host.EntriesFrom(kFarAway), 3);
    EXPECT_TRUE(IsUnconfirmed(host.net, Stranger(kFarAway, 1002)));
    EXPECT_FALSE(IsUnconfirmed(host.net, Stranger(kFarAway, 1000)));
}

TEST(JoinLimits, AnAddressHoldsEightPlayers) {
    SocketlessHost host;
    for (uint16_t port = 1; port <= 12; ++port) {
        HandleDatagram(host.net, "J", Stranger(kFarAway, port));
        HandleDatagram(host.net, "U000", Stranger(kFarAway, port));
    }
    EXPECT_EQ(host.EntriesFrom(kFarAway), kPlayersPerAddress);
    HandleDatagram(host.net, "J", Stranger(kElsewhere, 1));
    EXPECT_EQ(host.EntriesFrom(kElsewhere), 1) << "another address still gets in";
}

TEST(JoinLimits, LoopbackSendersMayFillTheGame) {
    SocketlessHost host;
    for (uint16_t port = 1; port <= 30; ++port)
        HandleDatagram(host.net, "J", Stranger(0x7F000005, port));  // 127.0.0.5
    EXPECT_EQ(host.state.PlayerCount(), kMaxStateRecords);
    EXPECT_TRUE(IsLoopbackAddress(htonl(0x7FFFFFFF)));
    EXPECT_FALSE(IsLoopbackAddress(htonl(0x80000001)));
    EXPECT_FALSE(IsLoopbackAddress(htonl(0x0A00007F)));
}

// An unconfirmed entry lives 2000 ms from its first "J"; repeating the "J" does not keep it.
TEST(JoinLimits, AnEntryWithoutAFirstStateGoesAfterTwoSeconds) {
    SocketlessHost host;
    const SocketAddress lurker = Stranger(kFarAway, 7);
    const SocketAddress player = Stranger(kFarAway, 8);
    HandleDatagram(host.net, "J", lurker);
    HandleDatagram(host.net, "J", player);
    host.clock.Advance(100);
    HandleDatagram(host.net, "U000", player);
    host.clock.Advance(1400);
    HandleDatagram(host.net, "J", lurker);
    host.clock.Advance(500);  // 2000 ms since the first "J": not more than the limit yet
    DropUnconfirmedJoins(host.net);
    EXPECT_EQ(host.EntriesFrom(kFarAway), 2);
    host.clock.Advance(1);
    DropUnconfirmedJoins(host.net);
    EXPECT_EQ(host.EntriesFrom(kFarAway), 1);
    EXPECT_GE(FindPlayerByAddress(host.state, player), 0) << "the confirmed player stays";
    EXPECT_TRUE(host.net.UnconfirmedJoins.empty());
    HandleDatagram(host.net, "J", lurker);
    EXPECT_EQ(host.EntriesFrom(kFarAway), 2) << "a new try is a new entry";
}

// While one address sends "J" from a thousand ports, the game keeps room for everyone else.
TEST(JoinLimits, AFloodOfJoinsFromOneAddressLeavesRoomForOthers) {
    SocketlessHost host;
    for (int round = 0; round < 5; ++round) {
        for (uint16_t port = 1; port <= 1000; ++port)
            HandleDatagram(host.net, "J", Stranger(kFarAway, port));
        host.clock.Advance(1000);
        DropUnconfirmedJoins(host.net);
    }
    HandleDatagram(host.net, "J", Stranger(kElsewhere, 40000));
    EXPECT_GE(FindPlayerByAddress(host.state, Stranger(kElsewhere, 40000)), 0);
    EXPECT_LE(host.EntriesFrom(kFarAway), kUnconfirmedJoinsPerAddress);
}

// Over loopback, where the replies can be read: an unconfirmed entry gets its "A" for every
// "J" and nothing else, neither state nor chat; from its first "U" on it gets both.
TEST(JoinLimits, AnUnconfirmedEntryGetsOnlyItsAccept) {
    HostGame host;
    Peer bo, cy;
    auto deliver = [&host](const Peer& from, const std::string& text) {
        ASSERT_TRUE(from.Send(host.address(), text));
        ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
        ReceivePass(host.net);
    };
    deliver(bo, "J");
    deliver(cy, "J");
    deliver(cy, "U000");
    deliver(bo, "J");
    SendAllStates(host.net);
    BroadcastChat(host.net, "Ace: hello");
    const auto toCy = cy.Drain();
    ASSERT_EQ(toCy.size(), 3u);
    EXPECT_EQ(toCy[0], "A2");
    EXPECT_EQ(toCy[1].substr(0, 4), "U003") << "the unconfirmed entry's record still travels";
    EXPECT_EQ(toCy[2], "CAce: hello");
    EXPECT_EQ(bo.Drain(), (std::vector<std::string>{"A1", "A1"}));

    deliver(bo, "Cnot yet a player");
    EXPECT_EQ(host.state.MessageCount(), 1) << "chat before the first U is dropped";
    deliver(bo, "U000");
    SendAllStates(host.net);
    ASSERT_TRUE(bo.Receive());
    EXPECT_EQ(bo.Receive(nullptr, 0), std::nullopt);
}

TEST(ChatBudget, EightAtOnceThenFourASecond) {
    for (const int32_t start : {1000, INT32_MAX - 500, -2000}) {
        SCOPED_TRACE(start);
        ChatBudget budget;
        int taken = 0;
        for (int i = 0; i < 20; ++i) taken += TakeChatLine(budget, start) ? 1 : 0;
        EXPECT_EQ(taken, kChatBurst);
        EXPECT_FALSE(TakeChatLine(budget, TickAfter(start, 249)));
        EXPECT_TRUE(TakeChatLine(budget, TickAfter(start, 250)));
        // Ten seconds of one line every 10 ms: four a second get through.
        taken = 0;
        for (int ms = 260; ms < 10260; ms += 10)
            taken += TakeChatLine(budget, TickAfter(start, ms));
        EXPECT_EQ(taken, 40);
        // A long silence refills the bucket only to its burst.
        taken = 0;
        for (int i = 0; i < 20; ++i) taken += TakeChatLine(budget, TickAfter(start, 60000)) ? 1 : 0;
        EXPECT_EQ(taken, kChatBurst);
        // A counter that stepped back adds nothing.
        EXPECT_FALSE(TakeChatLine(budget, TickAfter(start, 59000)));
    }
}

// The budget holds at the host's relay, the host's own chat lines included; its kill lines are
// not chat.
TEST(ChatBudget, TheHostRelaysEachPlayersLinesWithinItsBudget) {
    HostGame host;
    Peer bo, cy;
    int16_t id = 0;
    for (const Peer* peer : {&bo, &cy}) {
        ASSERT_TRUE(peer->Send(host.address(), "J"));
        ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
        ReceivePass(host.net);
        // Its first record: from now on it gets state, and speaks under its name.
        ++id;
        ASSERT_TRUE(peer->Send(
            host.address(), testing::StateOf({testing::MakeRecord(id, 1, id == 1 ? "Bo" : "Cy")})));
        ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
        ReceivePass(host.net);
    }
    cy.Drain();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(bo.Send(host.address(), "CBo: flood " + std::to_string(i)));
    ASSERT_TRUE(cy.Send(host.address(), "CCy: here"));
    while (testing::WaitReadable(host.net.GameSocket, 100)) ReceivePass(host.net);
    std::vector<std::string> relayed = cy.Drain();
    ASSERT_EQ(relayed.size(), static_cast<std::size_t>(kChatBurst) + 1);
    EXPECT_EQ(relayed.front(), "CBo: flood 0");
    EXPECT_EQ(relayed[kChatBurst - 1], "CBo: flood 7");
    EXPECT_EQ(relayed.back(), "CCy: here") << "another player's budget is its own";

    for (int i = 0; i < 10; ++i) SendChat(host.net, "Ace: " + std::to_string(i));
    for (int i = 0; i < 3; ++i) host.state.FeedEvents.push_back({FeedEventKind::KillLine, "k"});
    SendFeedEvents(host.net);
    int chat = 0;
    int kills = 0;
    for (const std::string& text : cy.Drain()) (text == "Ck" ? kills : chat) += 1;
    EXPECT_EQ(chat, kChatBurst);
    EXPECT_EQ(kills, 3);
    host.clock.Advance(250);
    SendChat(host.net, "Ace: later");
    EXPECT_EQ(cy.Drain(), std::vector<std::string>{"CAce: later"});
}

// A socket on 127.0.0.`last` at a port of the system's choice.
int LoopbackSocketAt(uint8_t last) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u + last);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    return fd;
}

// The replies that `count` "P" from `fd` draw at one tick.
int PingReplies(HostGame& host, int fd, int count) {
    const SocketAddress to = host.address();
    int replies = 0;
    SocketAddress from;
    // In batches, so that neither socket's buffer overflows.
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(SendText(fd, to, "P"));
        if (i % 50 == 49 || i == count - 1) {
            while (testing::WaitReadable(host.net.GameSocket, 50)) ReceivePass(host.net);
            while (testing::WaitReadable(fd, 50)) replies += ReceiveText(fd, from).empty() ? 0 : 1;
        }
    }
    return replies;
}

// Others' floods use up the ordinary shares, not the list server's: its checks are still answered.
TEST(ListServerPings, TheListServersAddressIsAnsweredOutsideTheOrdinaryLimits) {
    HostGame host;
    const int listServer = LoopbackSocketAt(1);
    const int forger = LoopbackSocketAt(2);
    host.net.ListServerLookup = StartAddressLookup("127.0.0.1");
    HostUpkeep(host.net);
    ASSERT_EQ(host.net.ListServerIp, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(PingReplies(host, forger, 200), kPingRepliesPerAddress);
    EXPECT_EQ(PingReplies(host, listServer, 3), 3);
    EXPECT_EQ(PingReplies(host, forger, 10), 0) << "everyone else stays within the limits";
    close(listServer);
    close(forger);
}

// Whoever forges the list server's address gets at most 20 replies a second to one port of it
// and 1,000 to all its ports together: 25 "P" from each of 60 ports in one tick draw 20 replies
// to a port, until the 1,000 are used up (60 ports could take 1,200). Each batch ends with a short
// wait for replies that do not come, so the ports are few.
TEST(ListServerPings, ForgedPingsFromTheListServersAddressAreBounded) {
    HostGame host;
    host.net.ListServerLookup = StartAddressLookup("127.0.0.1");
    HostUpkeep(host.net);
    ASSERT_EQ(host.net.ListServerIp, htonl(INADDR_LOOPBACK));
    constexpr int kPorts = 60;
    static_assert(kPorts * kListServerRepliesPerPort > kListServerRepliesInAll);
    int replies = 0;
    int most = 0;
    for (int p = 0; p < kPorts; ++p) {
        const int fd = LoopbackSocketAt(1);
        const int got = PingReplies(host, fd, kListServerRepliesPerPort + 5);
        replies += got;
        most = std::max(most, got);
        close(fd);
    }
    EXPECT_EQ(most, kListServerRepliesPerPort);
    EXPECT_EQ(replies, kListServerRepliesInAll);
}

TEST(ListServerPings, TheAddressIsLookedUpWithoutWaiting) {
    EXPECT_TRUE(StartAddressLookup("")->done);
    EXPECT_EQ(StartAddressLookup("")->ip, 0u);
    const auto dotted = StartAddressLookup("10.1.2.3");
    EXPECT_TRUE(dotted->done);
    EXPECT_EQ(dotted->ip, htonl(0x0A010203));
    const auto named = StartAddressLookup("localhost");
    for (int i = 0; i < 500 && !named->done; ++i) usleep(10000);
    ASSERT_TRUE(named->done);
    EXPECT_EQ(named->ip, htonl(INADDR_LOOPBACK));
}

}  // namespace
}  // namespace voidrun
