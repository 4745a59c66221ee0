// Kill credit over several send passes: the host counts, the victim acknowledges, nothing flickers.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "base/tick.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/message_catalogue.h"
#include "net/record_checks.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::MakeRecord;
using testing::Peer;
using testing::StateOf;

// A host with two hand-played clients, ids 1 and 2.
class KillCredit : public ::testing::Test {
  protected:
    HostGame game;
    Peer one, two;
    int32_t sequence = 0;

    void SetUp() override {
        int16_t id = 0;
        for (const Peer* peer : {&one, &two}) {
            Deliver(*peer, "J");
            ASSERT_TRUE(peer->Receive());
            // Its first record, alive: from now on it gets state.
            ++id;
            Deliver(*peer, StateOf({MakeRecord(id, ++sequence, id == 1 ? "One" : "Two")}));
        }
    }
    // The host's own simulation saw `shooter`'s bullets drain the ship of `victim`.
    void SeeDrained(int16_t victim, int16_t shooter) {
        for (int hit = 0; hit < kHitsToDrain; ++hit)
            game.state.RemoteHits.push_back({victim, shooter});
    }
    void Deliver(const Peer& from, const std::string& text) {
        ASSERT_TRUE(from.Send(game.address(), text));
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
        ReceivePass(game.net);
    }
    // Client 1 reports its state: `deaths` deaths, naming `killedBy`.
    void OneReports(int16_t killedBy, int16_t deaths = 1) {
        const PlayerRecord& held = game.state.Players[FindPlayer(game.state, 1)];
        if (deaths > held.Deaths) SeeDrained(1, killedBy);
        PlayerRecord own = MakeRecord(1, ++sequence, "One");
        own.KilledBy = killedBy;
        own.Deaths = deaths;
        Deliver(one, StateOf({own}));
    }
    // One send pass of the host, 100 ms after the last.
    void HostSends() {
        game.clock.Advance(kSendSpacingMs);
        SendPass(game.net);
        one.Drain();
        two.Drain();
    }
    int16_t KillsOf(int16_t id) { return game.state.Players[FindPlayer(game.state, id)].Kills; }
};

TEST_F(KillCredit, VictimNamingItsKillerForTenSendsCreditsOneKill) {
    // Client 2 killed client 1, whose acknowledgement is slow: it names its killer ten times.
    for (int send = 0; send < 10; ++send) {
        OneReports(2);
        HostSends();
        EXPECT_EQ(KillsOf(2), 1) << "send " << send;
    }
    OneReports(1);  // the acknowledgement
    HostSends();
    HostSends();
    EXPECT_EQ(KillsOf(2), 1);
    EXPECT_EQ(KillsOf(1), 0);
    EXPECT_EQ(KillsOf(0), 0);
}

TEST_F(KillCredit, AcknowledgementInTheSameReceivePassStillLeavesTheCredit) {
    OneReports(2);
    OneReports(1);  // both arrived while the host was busy: no send pass between them
    HostSends();
    EXPECT_EQ(KillsOf(2), 1);
}

TEST_F(KillCredit, VictimThatGoesSilentWhileNamingItsKillerCreditsOnceAndNothingAfter) {
    OneReports(2);
    // Client 1 quits: it never acknowledges, and the host drops it once it has been silent for
    // longer than the limit; client 2 goes on playing.
    int dropped = -1;
    for (int send = 0; send < 2 * kSilentPlayerMs / kSendSpacingMs; ++send) {
        PlayerRecord own = MakeRecord(2, ++sequence, "Two");
        Deliver(two, StateOf({own}));
        HostSends();
        Simulate(game.ctx);
        if (dropped < 0 && FindPlayer(game.state, 1) < 0) dropped = send;
        EXPECT_EQ(KillsOf(2), 1) << "send " << send;
    }
    EXPECT_GT(dropped, 0) << "the silent victim is dropped";
}

TEST_F(KillCredit, TwoDeathsBeforeTheAcknowledgementCountTwice) {
    OneReports(2, 1);
    HostSends();
    HostSends();
    OneReports(2, 2);  // killed again before it saw the first credit
    HostSends();
    HostSends();
    EXPECT_EQ(KillsOf(2), 2);
    OneReports(1, 2);
    HostSends();
    EXPECT_EQ(KillsOf(2), 2);
}

TEST_F(KillCredit, ReusedIdStartsWithNothingCredited) {
    // Client 2, the largest id, dies for the third time, killed by client 1, and leaves.
    PlayerRecord before = MakeRecord(2, ++sequence, "Two");
    before.KilledBy = 1;
    before.Deaths = 3;
    SeeDrained(2, 1);
    Deliver(two, StateOf({before}));
    HostSends();
    EXPECT_EQ(KillsOf(1), 1);
    RemovePlayer(game.state, FindPlayer(game.state, 2));
    // A newcomer gets id 2 again; its first death is a death of its own.
    Peer newcomer;
    Deliver(newcomer, "J");
    ASSERT_EQ(newcomer.Receive(), "A2");
    EXPECT_EQ(game.state.Players[FindPlayer(game.state, 2)].CreditedDeaths, 0);
    Deliver(newcomer, StateOf({MakeRecord(2, 1, "New")}));
    PlayerRecord after = MakeRecord(2, 2, "New");
    after.KilledBy = 1;
    after.Deaths = 1;
    SeeDrained(2, 1);
    Deliver(newcomer, StateOf({after}));
    HostSends();
    EXPECT_EQ(KillsOf(1), 2);
}

TEST_F(KillCredit, HostsOwnDeathIsCreditedOnce) {
    PlayerRecord& me = game.state.Players[0];
    me.KilledBy = 1;
    me.Deaths = 1;
    for (int pass = 0; pass < 5; ++pass) HostSends();
    EXPECT_EQ(KillsOf(1), 1);
    EXPECT_EQ(game.state.Players[0].KilledBy, 0);
}

TEST_F(KillCredit, HostsDeathIsCreditedEvenWhenTheKillerScoredAgainBeforeTheNextSend) {
    // Client 2 killed the host, and client 1 in the same moment; client 1's report raises 2's
    // count before the host's next send pass credits the host's own death.
    PlayerRecord& me = game.state.Players[0];
    me.KilledBy = 2;
    me.Deaths = 1;
    OneReports(2);
    ASSERT_EQ(KillsOf(2), 1);
    for (int pass = 0; pass < 5; ++pass) HostSends();
    EXPECT_EQ(KillsOf(2), 2) << "both deaths credited";
    EXPECT_EQ(game.state.Players[0].KilledBy, 0);
}

TEST_F(KillCredit, KillByAPlayerWhoLeftIsTreatedAsAcknowledged) {
    OneReports(2);
    RemovePlayer(game.state, FindPlayer(game.state, 2));
    PlayerRecord& me = game.state.Players[0];
    me.KilledBy = 2;  // the host was killed by the leaver too
    me.Deaths = 1;
    for (int pass = 0; pass < 3; ++pass) HostSends();
    EXPECT_EQ(game.state.Players[0].KilledBy, 0);
    EXPECT_EQ(game.state.Players[FindPlayer(game.state, 1)].KilledBy, 1);
    EXPECT_EQ(KillsOf(0), 0);
    EXPECT_EQ(KillsOf(1), 0);

    OneReports(2);  // still naming the leaver: nothing to credit, nothing fails
    HostSends();
    EXPECT_EQ(game.state.PlayerCount(), 2);
    EXPECT_EQ(KillsOf(1), 0);
}

// Datagrams between a host and a client through a line that holds each one for `delayMs` of the
// scripted clock, so a message can still be on its way when the other side sends.
class DelayLine {
  public:
    DelayLine(int32_t delayMs, const SocketAddress& host) : delay_(delayMs), host_(host) {}
    // Where the client sends to reach the host; the host sees the client at facingHost().
    const SocketAddress& HostSide() const { return facingClient_.address(); }
    const Peer& facingClient() const { return facingClient_; }
    const Peer& facingHost() const { return facingHost_; }
    // Takes up what both sides have sent, as sent `now`.
    void Take(int32_t now) {
        for (std::string& text : facingClient_.Drain()) toHost_.push_back({now, std::move(text)});
        for (std::string& text : facingHost_.Drain()) toClient_.push_back({now, std::move(text)});
    }
    // Passes on what has been under way long enough; counts what went to the host and client.
    std::pair<int, int> Forward(int32_t now, const SocketAddress& client) {
        return {Forward(toHost_, facingHost_, host_, now),
                Forward(toClient_, facingClient_, client, now)};
    }

  private:
    struct InFlight {
        int32_t sent;
        std::string text;
    };
    int Forward(std::deque<InFlight>& queue, const Peer& via, const SocketAddress& to,
                int32_t now) {
        int forwarded = 0;
        while (!queue.empty() && TicksSince(now, queue.front().sent) >= delay_) {
            EXPECT_TRUE(via.Send(to, queue.front().text));
            queue.pop_front();
            ++forwarded;
        }
        return forwarded;
    }

    int32_t delay_;
    SocketAddress host_;
    Peer facingClient_, facingHost_;
    std::deque<InFlight> toHost_, toClient_;
};

TEST(KillCreditRace, FreshKillNeverFlickersWhenTheOneWayDelayExceedsTheGapBetweenSends) {
    // Client 1 kills the host. Datagrams take 150 ms each way and the two sides send 50 ms
    // apart, so the client's state with its old count is still on its way when the host credits
    // the kill, and the host's credit is on its way while the client sends the old count again.
    HostGame host;
    DelayLine line(150, host.address());
    ClientGame client(line.HostSide(), 1, "Killer");
    ASSERT_TRUE(line.facingHost().Send(host.address(), "J"));
    ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
    ReceivePass(host.net);
    ASSERT_EQ(line.facingHost().Receive(), "A1");
    ASSERT_TRUE(line.facingHost().Send(host.address(), "U000"));  // its first "U"
    ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
    ReceivePass(host.net);
    host.clock.now = client.clock.now = 100000;
    host.state.LastSendTick = TickAfter(host.clock.now, -100);
    client.state.LastSendTick = TickAfter(client.clock.now, -50);

    PlayerRecord& hostShip = host.state.Players[0];
    hostShip.KilledBy = 1;
    hostShip.Deaths = 1;

    std::vector<int16_t> atHost, atClient;
    for (int pass = 0; pass < 300; ++pass) {  // 3 s of passes, 10 ms apart
        const int32_t now = host.clock.now;
        const auto [toHost, toClient] = line.Forward(now, client.address());
        if (toHost > 0) {
            ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
        }
        if (toClient > 0) {
            ASSERT_TRUE(testing::WaitReadable(client.net.GameSocket));
        }
        ReceivePass(host.net);
        ReceivePass(client.net);
        SendPass(host.net);
        SendPass(client.net);
        if (host.state.LastSendTick == now) {
            ASSERT_TRUE(testing::WaitReadable(line.facingHost().fd()));
        }
        if (client.state.LastSendTick == now) {
            ASSERT_TRUE(testing::WaitReadable(line.facingClient().fd()));
        }
        line.Take(now);
        atHost.push_back(host.state.Players[FindPlayer(host.state, 1)].Kills);
        atClient.push_back(client.state.Players[0].Kills);
        host.clock.Advance(10);
        client.clock.Advance(10);
    }
    for (std::size_t i = 1; i < atHost.size(); ++i) {
        ASSERT_GE(atHost[i], atHost[i - 1]) << "the host's count went back at pass " << i;
        ASSERT_GE(atClient[i], atClient[i - 1]) << "the client's count went back at pass " << i;
    }
    EXPECT_EQ(atHost.back(), 1) << "the host's own death is credited once";
    EXPECT_EQ(atClient.back(), 1);
    EXPECT_EQ(host.state.Players[0].KilledBy, 0);
}

}  // namespace
}  // namespace voidrun
