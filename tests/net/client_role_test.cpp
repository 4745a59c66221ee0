// The client: the join handshake on a scripted clock, its repeats and limit, and its chat.
#include "net/client_role.h"

#include <gtest/gtest.h>

#include "base/tick.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/message_catalogue.h"

namespace voidrun {
namespace {

using testing::NetGame;
using testing::Peer;

// A client about to join a hand-played host at 127.0.0.1; every wait of the handshake moves the
// scripted clock to the tick it waits for.
class Join : public ::testing::Test {
  protected:
    void SetUp() override {
        game.session.HostAddress = "127.0.0.1";
        game.session.PlayerName = "Bo";
        ASSERT_FALSE(OpenNetwork(game.net, GamePort));
        CreateLocalPlayer(game.ctx);
        start = game.clock.now;
        game.window.onWait = [this](int32_t tick) {
            ASSERT_GE(TicksSince(tick, game.clock.now), 0);
            game.clock.now = tick;
        };
        game.window.onDoEvents = [this] { OnTurn(); };
    }
    void TearDown() override { CloseNetwork(game.net); }

    // Runs in every turn of the handshake: notes each "J" with the time it arrived.
    void OnTurn() {
        for (const std::string& text : host.Drain()) {
            if (text == "J") joinTimes.push_back(TicksSince(game.clock.now, start));
        }
        if (answer) answer();
    }
    bool RunJoin() {
        result = JoinHost(game.net, ntohs(host.address().Port));
        return result.joined;
    }
    // The client's address as the host sees it.
    SocketAddress ClientAddress() { return testing::LoopbackAddressOf(game.net.GameSocket); }
    // Sends `text` from `peer` to the client and waits until it is there.
    void Deliver(const Peer& peer, const std::string& text) {
        ASSERT_TRUE(peer.Send(ClientAddress(), text));
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
    }

    NetGame game;
    Peer host;
    int32_t start = 0;
    std::vector<int32_t> joinTimes;
    std::function<void()> answer;
    JoinResult result;  // the last RunJoin's
};

TEST_F(Join, WithNoAnswerJRepeatsEveryHundredMillisecondsThenFailsAsSilentAfterFiveSeconds) {
    EXPECT_FALSE(RunJoin());
    EXPECT_EQ(TicksSince(game.clock.now, start), kJoinLimitMs);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->failure, NetFailure::HostSilent);
    EXPECT_TRUE(game.boxes.boxes.empty()) << "the game window tells the player, not the join";
    for (const std::string& text : host.Drain()) {
        if (text == "J") joinTimes.push_back(TicksSince(game.clock.now, start));
    }
    ASSERT_GE(joinTimes.size(), 2u);
    EXPECT_EQ(joinTimes[0], 0) << "the first J goes out at once";
    EXPECT_EQ(joinTimes.size(), 50u);  // at 0, 101, 202, ... 4949
    for (std::size_t i = 1; i + 1 < joinTimes.size(); ++i) {
        EXPECT_EQ(joinTimes[i] - joinTimes[i - 1], kJoinRepeatMs + 1) << i;
    }
    EXPECT_GT(game.window.doEventsCalls, 50) << "the window system runs in every turn";
    EXPECT_EQ(game.state.MyId, 0);
}

TEST_F(Join, AReplyAfterFourPointNineSecondsIsStillTaken) {
    answer = [this] {
        if (TicksSince(game.clock.now, start) >= 4900 && joinTimes.size() > 0) {
            joinTimes.clear();
            host.Send(ClientAddress(), "A5");
            ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
            answer = nullptr;
        }
    };
    EXPECT_TRUE(RunJoin());
    EXPECT_LT(TicksSince(game.clock.now, start), kJoinLimitMs);
    EXPECT_EQ(game.state.MyId, 5);
    EXPECT_EQ(game.state.Players[0].Id, 5);
    EXPECT_FALSE(result.failure);
}

TEST_F(Join, OnlyAnAFromTheHostCountsOtherDatagramsAreDiscarded) {
    Peer stranger;
    answer = [this, &stranger] {
        if (joinTimes.empty()) return;
        // Each of these would leave a trace if it were taken: id 7 from the wrong sender, a player
        // from the 55-byte record, a line in the feed, or an id from text that is no number or,
        // like 70000, does not fit an int16_t. A3 comes last and is the one valid accept.
        Deliver(stranger, "A7");
        Deliver(host, "U001" + std::string(55, '\x02'));
        Deliver(host, "Cearly line");
        Deliver(host, "Ax");
        Deliver(host, "A70000");
        Deliver(host, "A3");
        answer = nullptr;
    };
    EXPECT_TRUE(RunJoin());
    EXPECT_EQ(game.state.MyId, 3);
    EXPECT_EQ(game.state.PlayerCount(), 1) << "the state that came early was discarded";
    EXPECT_EQ(game.state.MessageCount(), 0);
}

TEST_F(Join, OnlyAnIdThatAHostHandsOutIsTakenFromAnA) {
    answer = [this] {
        if (joinTimes.empty()) return;
        // 0 is the host's own id; ids past 255 cannot travel in KilledBy's byte.
        for (const char* text : {"A0", "A-1", "A256", "A32767", "A-32768"}) Deliver(host, text);
        answer = [this] {
            // Every wrong "A" was read and passed over: the handshake still waits.
            EXPECT_EQ(game.state.MyId, 0);
            Deliver(host, "A255");
            answer = nullptr;
        };
    };
    EXPECT_TRUE(RunJoin());
    EXPECT_EQ(game.state.MyId, 255);
    EXPECT_EQ(game.state.Players[0].Id, 255);
}

TEST_F(Join, HostAddressThatIsNotDottedIPv4FailsAtOnceNamingTheText) {
    game.session.HostAddress = "host.example";
    EXPECT_FALSE(RunJoin());
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->failure, NetFailure::NoDottedAddress);
    EXPECT_EQ(result.failure->host, "host.example");
    EXPECT_EQ(game.window.doEventsCalls, 0);
}

TEST_F(Join, WindowClosedDuringTheWaitEndsTheHandshakeWithNothingToTell) {
    answer = [this] {
        if (TicksSince(game.clock.now, start) >= 300) CloseNetwork(game.net);
    };
    EXPECT_FALSE(RunJoin());
    EXPECT_LT(TicksSince(game.clock.now, start), kJoinLimitMs);
    EXPECT_FALSE(result.failure);
}

TEST_F(Join, JoinedClientSendsItsChatToTheHostAndShowsItOnlyWhenRelayed) {
    answer = [this] {
        host.Send(ClientAddress(), "A2");
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
        answer = nullptr;
    };
    ASSERT_TRUE(RunJoin());
    // Clears any J still queued, so that the next Receive gets the chat line.
    host.Drain();
    SendChat(game.net, "Bo: hello");
    EXPECT_EQ(host.Receive(), "CBo: hello");
    EXPECT_EQ(game.state.MessageCount(), 0);
    Deliver(host, "CBo: hello");
    ReceivePass(game.net);
    ASSERT_EQ(game.state.MessageCount(), 1);
    EXPECT_EQ(game.state.MessageLines[0].Text, "Bo: hello");
}

}  // namespace
}  // namespace voidrun
