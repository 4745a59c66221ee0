// The checks of other players' records on the scripted clock: physics, movement, deaths, hits.
#include "net/record_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/tables.h"
#include "loopback.h"
#include "net/host_role.h"
#include "net/host_watch.h"
#include "net/message_exchange.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::MakeRecord;
using testing::Peer;
using testing::QueuedDatagrams;
using testing::StateOf;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

WireFields Fields(float x, float y, float speed = 0, int16_t deaths = 0) {
    WireFields record;
    record.Id = 1;
    record.X = x;
    record.Y = y;
    record.Speed = speed;
    record.Deaths = deaths;
    return record;
}

TEST(RecordChecks, PhysicsOfARecord) {
    struct Case {
        const char* what;
        void (*spoil)(WireFields&);
        bool obeys;
    };
    const Case cases[] = {
        {"a ship at rest in the middle", [](WireFields&) {}, true},
        {"full speed", [](WireFields& r) { r.Speed = 5; }, true},
        {"a hair over full speed", [](WireFields& r) { r.Speed = 5.01f; }, false},
        {"negative speed", [](WireFields& r) { r.Speed = -40; }, false},
        {"NaN speed", [](WireFields& r) { r.Speed = kNaN; }, false},
        {"on the right and bottom edges", [](WireFields& r) { r.X = 800, r.Y = 600; }, true},
        {"on the left and top edges", [](WireFields& r) { r.X = 0, r.Y = 0; }, true},
        {"left of the field", [](WireFields& r) { r.X = -0.5f; }, false},
        {"below the field", [](WireFields& r) { r.Y = 600.5f; }, false},
        {"X NaN", [](WireFields& r) { r.X = kNaN; }, false},
        {"a full turn of heading", [](WireFields& r) { r.Heading = 6.28318f; }, true},
        {"heading past a full turn", [](WireFields& r) { r.Heading = 6.3f; }, false},
        {"negative heading", [](WireFields& r) { r.Heading = -0.01f; }, false},
        {"course of a reversing ship", [](WireFields& r) { r.Course = 4.7123f; }, true},
        {"course just under -pi/2", [](WireFields& r) { r.Course = -1.5707f; }, true},
        {"course of two turns", [](WireFields& r) { r.Course = 12.6f; }, false},
        {"course NaN", [](WireFields& r) { r.Course = kNaN; }, false},
        {"every control bit", [](WireFields& r) { r.Controls = 31; }, true},
        {"an undefined control bit", [](WireFields& r) { r.Controls = 32; }, false},
        {"the sign bit of Controls", [](WireFields& r) { r.Controls = -1; }, false},
        {"id 255", [](WireFields& r) { r.Id = 255; }, true},
        {"id 256", [](WireFields& r) { r.Id = 256; }, false},
        {"a negative id", [](WireFields& r) { r.Id = -1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WireFields record = Fields(400, 300, 1);
        c.spoil(record);
        EXPECT_EQ(ObeysPhysics(record), c.obeys);
    }
}

TEST(RecordChecks, DistanceGoesAroundTheWrap) {
    EXPECT_DOUBLE_EQ(WrappedDistance(1, 300, 797, 300), 4);
    EXPECT_DOUBLE_EQ(WrappedDistance(400, 599, 400, 2), 3);
    EXPECT_DOUBLE_EQ(WrappedDistance(0, 0, 800, 600), 0);
    EXPECT_DOUBLE_EQ(WrappedDistance(100, 100, 103, 104), 5);
}

TEST(RecordChecks, MovementBetweenRecords) {
    struct Step {
        int32_t afterMs;
        float x, y, speed;
        int16_t deaths;
        RecordVerdict verdict;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;  // after a first record at (400, 300), speed 5, no deaths
    };
    using V = RecordVerdict;
    const Case cases[] = {
        {"full speed for 100 ms", {{100, 450, 300, 5, 0, V::Accept}}},
        {"a teleport of 600 px",
         {{100, 400, 900 - 600, 5, 0, V::Accept}, {100, 0, 0, 5, 0, V::Ignore}}},
        {"a respawn jump with one more death", {{100, 10, 590, 0, 1, V::Respawn}}},
        {"a jump with no death", {{100, 10, 590, 0, 0, V::Ignore}}},
        {"fewer deaths than before", {{100, 400, 300, 5, -1, V::Ignore}}},
        {"deaths at the bottom of their range",
         {{100, 10, 590, 0, 5, V::Respawn}, {100, 10, 590, 0, -32768, V::Ignore}}},
        {"a record held up and the next one right behind it",
         {{160, 450, 300, 5, 0, V::Accept}, {40, 500, 300, 5, 0, V::Accept}}},
        {"a ship at rest: its allowance once, then no more than thrust could add",
         {{100, 400, 300, 0, 0, V::Accept},
          {100, 400, 300 - 125, 0, 0, V::Accept},
          {100, 400, 300 - 150, 0, 0, V::Ignore}}},
        {"twice full speed, sustained",
         {{100, 500, 300, 5, 0, V::Accept},
          {100, 600, 300, 5, 0, V::Accept},
          {100, 700, 300, 5, 0, V::Ignore}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWatch watch;
        int32_t now = 1000;
        ASSERT_EQ(CheckMovement(watch, Fields(400, 300, 5), 0, now), V::Accept);
        int16_t deaths = 0;
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            now += s.afterMs;
            const RecordVerdict verdict =
                CheckMovement(watch, Fields(s.x, s.y, s.speed, s.deaths), deaths, now);
            EXPECT_EQ(verdict, s.verdict);
            if (verdict != V::Ignore) deaths = s.deaths;
        }
    }
}

TEST(RecordChecks, AShipCrossingAnEdgeAtFullSpeedMovesOnlyItsSpeed) {
    PlayerWatch watch;
    ASSERT_EQ(CheckMovement(watch, Fields(790, 595, 5), 0, 1000), RecordVerdict::Accept);
    EXPECT_EQ(CheckMovement(watch, Fields(20, 15, 5), 0, 1100), RecordVerdict::Accept);
    EXPECT_EQ(CheckMovement(watch, Fields(780, 585, 5), 0, 1200), RecordVerdict::Accept);
    EXPECT_EQ(CheckMovement(watch, Fields(400, 300, 5), 0, 1300), RecordVerdict::Ignore);
}

TEST(RecordChecks, HonestFullSpeedUnderJitterAndLossIsNeverIgnored) {
    // Sent every 100 ms at full speed, straight on and around the wrap, each held up 120 to
    // 180 ms on the way, one in twenty lost.
    PlayerWatch watch;
    uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    double x = 400;
    int32_t lastArrival = 0;
    int ignored = 0;
    for (int send = 0; send < 3000; ++send) {
        x = std::fmod(x + 50, 800);
        const int32_t arrival = send * 100 + 120 + static_cast<int32_t>(next() % 61);
        if (send > 0 && next() % 20 == 0) continue;
        // Arrivals out of order are stale and never reach the check.
        if (arrival < lastArrival) continue;
        lastArrival = arrival;
        if (CheckMovement(watch, Fields(static_cast<float>(x), 300, 5), 0, arrival) ==
            RecordVerdict::Ignore) {
            ++ignored;
        }
    }
    EXPECT_EQ(ignored, 0);
}

TEST(RecordChecks, StrikesWithinTenSecondsRemoveAndOldOnesAreForgotten) {
    PlayerWatch watch;
    for (int i = 0; i < kStrikesToRemove; ++i) EXPECT_FALSE(Strike(watch, 1000 + i * 300));
    // The first strike is 10 s old now: the 31st within any 10 s has not come.
    EXPECT_FALSE(Strike(watch, 1000 + kStrikeWindowMs));
    EXPECT_TRUE(Strike(watch, 1000 + kStrikeWindowMs + 1));
}

TEST(RecordChecks, DeathsAreCreditedOnlyWithEnoughHitsTheKillersAmongThem) {
    struct Case {
        const char* what;
        int hitsByKiller;
        int hitsByOther;
        int32_t spreadMs;  // the hits come over this long
        bool credited;
    };
    const Case cases[] = {
        {"a whole drain by the killer", kHitsToDrain, 0, 1000, true},
        {"just enough hits, most by another", 1, kHitsToCredit - 1, 1000, true},
        {"one hit short", kHitsToCredit - 1, 0, 1000, false},
        {"no hit by the named killer", 0, kHitsToDrain, 1000, false},
        {"just enough over a minute: hits count whatever the recharge", kHitsToCredit, 0, 60000,
         true},
        {"no hits at all", 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerWatch watch;
        const int hits = c.hitsByKiller + c.hitsByOther;
        int32_t now = 5000;
        for (int i = 0; i < hits; ++i) {
            RecordHit(watch, i < c.hitsByKiller ? 2 : 3, now);
            now += hits > 1 ? c.spreadMs / (hits - 1) : 0;
        }
        EXPECT_EQ(TakeDeath(watch, 2, now), c.credited);
        EXPECT_FALSE(TakeDeath(watch, 2, now)) << "each death needs hits of its own";
    }
}

TEST(RecordChecks, NamesArePrintableAndUniqueInTheGame) {
    EXPECT_EQ(PrintableName(std::string("B\x01o\x7F\x81") + "\xE9"), HoldName("B?o??\xE9"));
    GameState state;
    for (const char* name : {"Bob", "Bob 2", "Hal", "ABCDEFGHIJKLMNOPQRST"}) {
        state.Players.push_back(MakeRecord(static_cast<int16_t>(state.PlayerCount()), 1, name));
    }
    state.Players.push_back(MakeRecord(9, 1, ""));
    const int newcomer = state.PlayerCount() - 1;
    EXPECT_EQ(UniqueName(state, newcomer, HoldName("Bob")), HoldName("Bob 3"));
    EXPECT_EQ(UniqueName(state, newcomer, HoldName("Hal")), HoldName("Hal 2"));
    EXPECT_EQ(UniqueName(state, newcomer, HoldName("Zed")), HoldName("Zed"));
    EXPECT_EQ(UniqueName(state, newcomer, HoldName("ABCDEFGHIJKLMNOPQRST")),
              HoldName("ABCDEFGHIJKLMNOPQR 2"));
    EXPECT_EQ(UniqueName(state, newcomer, HoldName("  ")), HoldName("Player"));
    EXPECT_EQ(UniqueName(state, 0, HoldName("Bob")), HoldName("Bob")) << "its own name is free";
}

// A host with client Bo (id 1) and client Cy (id 2), each with its first record in.
struct WatchedHost {
    HostGame game;
    Peer bo, cy;
    QueuedDatagrams queue;
    int32_t boSequence = 1;

    WatchedHost() {
        game.clock.now = 1000;
        for (const Peer* peer : {&bo, &cy}) {
            queue.Push("J", peer->address());
            ReceivePass(game.net, queue);
        }
        queue.Push(StateOf({BoAt(400, 300)}), bo.address());
        PlayerRecord cyRecord = MakeRecord(2, 1, "Cy");
        cyRecord.X = 100;
        cyRecord.Y = 100;
        queue.Push(StateOf({cyRecord}), cy.address());
        ReceivePass(game.net, queue);
    }
    PlayerRecord BoAt(float x, float y, int16_t deaths = 0) {
        PlayerRecord record = MakeRecord(1, boSequence++, "Bo");
        record.X = x;
        record.Y = y;
        record.Deaths = deaths;
        return record;
    }
    void BoSends(const PlayerRecord& record, int32_t afterMs = 100) {
        game.clock.Advance(afterMs);
        queue.Push(StateOf({record}), bo.address());
        ReceivePass(game.net, queue);
    }
    const PlayerRecord* Bo() {
        const int index = FindPlayer(game.state, 1);
        return index < 0 ? nullptr : &game.state.Players[index];
    }
    std::vector<std::string> Feed() {
        std::vector<std::string> lines;
        for (const MessageLine& line : game.state.MessageLines) lines.push_back(line.Text);
        return lines;
    }
};

TEST(HostWatch, AnIgnoredRecordLeavesTheLastGoodOneAndThirtyOneRemoveThePlayer) {
    WatchedHost host;
    host.BoSends(host.BoAt(410, 300));
    for (int i = 0; i < kStrikesToRemove; ++i) {
        // A jump to the far side of the field every record, five records in each 100 ms: no
        // ship can have got there so soon.
        host.BoSends(host.BoAt(i % 2 ? 10 : 790, 10), 20);
        ASSERT_NE(host.Bo(), nullptr) << i;
        EXPECT_EQ(host.Bo()->X, 410.0f);
    }
    EXPECT_EQ(host.game.net.IgnoredRecords, kStrikesToRemove);
    host.BoSends(host.BoAt(10, 10), 20);
    EXPECT_EQ(host.Bo(), nullptr);
    EXPECT_EQ(host.Feed(), std::vector<std::string>{"Bo was removed by the host."});
    EXPECT_EQ(host.bo.Drain().back(), "CBo was removed by the host.") << "it is told too";
    EXPECT_EQ(host.game.net.Removals, 1);

    // Its address may not join for a minute, from its port or another (this machine's own
    // senders are told apart by their ports).
    host.queue.Push("J", host.bo.address());
    ReceivePass(host.game.net, host.queue);
    EXPECT_EQ(host.Bo(), nullptr);
    EXPECT_TRUE(host.bo.Drain().empty());
    host.game.clock.Advance(kRemovalBanMs);
    host.queue.Push("J", host.bo.address());
    ReceivePass(host.game.net, host.queue);
    EXPECT_EQ(host.bo.Drain(), std::vector<std::string>{"A3"});
}

TEST(HostWatch, AShipThatTakesThreeTimesItsDrainWithoutDyingIsRemoved) {
    WatchedHost host;
    for (int hit = 0; hit < 3 * kHitsToDrain; ++hit) host.game.state.RemoteHits.push_back({1, 2});
    host.BoSends(host.BoAt(400, 300), 0);
    ASSERT_NE(host.Bo(), nullptr) << "three drains are still within reach of an honest ship";
    host.game.state.RemoteHits.push_back({1, 2});
    host.BoSends(host.BoAt(400, 300), 0);
    EXPECT_EQ(host.Bo(), nullptr);
    EXPECT_EQ(host.Feed(), std::vector<std::string>{"Bo was removed by the host."});
}

TEST(HostWatch, RenamesAreIgnoredAndLinesGoOutUnderTheTablesName) {
    WatchedHost host;
    PlayerRecord renamed = host.BoAt(400, 300);
    renamed.Name = HoldName("Cy");
    renamed.X = 420;
    host.BoSends(renamed);
    EXPECT_EQ(host.Bo()->Name, HoldName("Bo"));
    EXPECT_EQ(host.Bo()->X, 400.0f) << "a renaming record is one no game sends: ignored whole";
    EXPECT_EQ(host.game.net.IgnoredRecords, 1);
    struct Case {
        const char* sent;
        const char* relayed;  // nullptr: dropped
    };
    const Case cases[] = {
        {"Bo: hi", "Bo: hi"},
        {"Cy: I am Cy", nullptr},
        {"Bo:hi", nullptr},
        {"Cy got killed by Bo.", nullptr},
        {"Bo killed by Cy.", nullptr},
        {"Bo got killed by Zed.", nullptr},  // nobody of that name
        {"Bo got killed by Cy.", nullptr},   // no death of Bo's was seen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        host.game.clock.Advance(1000);  // the chat budget never holds these back
        host.game.state.MessageLines.clear();
        host.queue.Push(std::string("C") + c.sent, host.bo.address());
        ReceivePass(host.game.net, host.queue);
        if (c.relayed) {
            EXPECT_EQ(host.Feed(), std::vector<std::string>{c.relayed});
        } else {
            EXPECT_TRUE(host.Feed().empty());
        }
    }
    // Each line in another's name, or of a death of a stranger, counts against the sender; a
    // death line waits for its death without counting.
    EXPECT_EQ(host.game.net.IgnoredRecords, 1 + 5);
    host.game.state.MessageLines.clear();
    host.game.clock.Advance(1000);
    host.queue.Push("CBo: " + std::string(1200, 'x'), host.bo.address());
    ReceivePass(host.game.net, host.queue);
    ASSERT_EQ(host.Feed().size(), 1u);
    EXPECT_EQ(host.Feed()[0].size(), kLongestRelayedLine);
}

TEST(HostWatch, ADeathLineGoesOutOnceItsDeathIsSeenWhicheverComesFirst) {
    for (const bool lineFirst : {true, false}) {
        SCOPED_TRACE(lineFirst ? "line first" : "death first");
        WatchedHost host;
        const auto line = [&] {
            host.queue.Push("CBo got killed by Cy.", host.bo.address());
            ReceivePass(host.game.net, host.queue);
        };
        for (int hit = 0; hit < kHitsToDrain; ++hit) host.game.state.RemoteHits.push_back({1, 2});
        PlayerRecord death = host.BoAt(20, 20, 1);
        death.KilledBy = 2;
        if (lineFirst) line();
        EXPECT_TRUE(host.Feed().empty());
        host.BoSends(death);
        if (!lineFirst) line();
        EXPECT_EQ(host.Feed(), std::vector<std::string>{"Bo got killed by Cy."});
        EXPECT_EQ(host.game.state.Players[FindPlayer(host.game.state, 2)].Kills, 1);
        // The same line again, with no death to go with it, goes nowhere.
        host.game.clock.Advance(500);
        line();
        EXPECT_EQ(host.Feed().size(), 1u);
    }
}

TEST(HostWatch, ADeathTheHostDidNotSeeCountsButEarnsNothing) {
    WatchedHost host;
    PlayerRecord death = host.BoAt(20, 20, 1);
    death.KilledBy = 2;
    host.BoSends(death);
    host.queue.Push("CBo got killed by Cy.", host.bo.address());
    ReceivePass(host.game.net, host.queue);
    CreditKills(host.game.state);
    EXPECT_EQ(host.Bo()->Deaths, 1);
    EXPECT_EQ(host.game.state.Players[FindPlayer(host.game.state, 2)].Kills, 0);
    EXPECT_TRUE(host.Feed().empty());
}

TEST(ClientChecks, AClientKeepsTheLastGoodRecordOfAnotherPlayerAndTakesOnlyPrintableNames) {
    Peer host;
    ClientGame game{host.address(), 1};
    QueuedDatagrams queue;
    PlayerRecord good = MakeRecord(2, 1, "Cy\x07");
    good.X = 50;
    PlayerRecord fast = MakeRecord(2, 2, "Cy");
    fast.X = 60;
    fast.Speed = -40;
    queue.Push(StateOf({MakeRecord(0, 1, "Ace"), good}), host.address());
    queue.Push(StateOf({MakeRecord(0, 2, "Ace"), fast}), host.address());
    ReceivePass(game.net, queue);
    const PlayerRecord& cy = game.state.Players[FindPlayer(game.state, 2)];
    EXPECT_EQ(cy.X, 50.0f);
    EXPECT_EQ(cy.Speed, 0.0f);
    EXPECT_EQ(cy.Name, HoldName("Cy?"));
    EXPECT_EQ(game.net.IgnoredRecords, 1);
}

}  // namespace
}  // namespace voidrun
