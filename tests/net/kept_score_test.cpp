// A host that drops a player for silence keeps its score a minute for its return.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "game/kept_scores.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/host_role.h"
#include "net/message_exchange.h"
#include "net/record_checks.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::LoopbackAt;
using testing::MakeRecord;
using testing::Peer;
using testing::QueuedDatagrams;
using testing::StateOf;

const SocketAddress kBo = LoopbackAt(htons(40001));
const SocketAddress kCy = LoopbackAt(htons(40003));

// A host and the datagrams its clients send it.
struct Host {
    HostGame game;
    QueuedDatagrams queue;

    // Joins from `from` and sends a first record named `name`; the new entry's index.
    int Join(const SocketAddress& from, const std::string& name, int16_t deaths,
             int16_t killedBy = -1) {
        queue.Push("J", from);
        ReceivePass(game.net, queue);
        const int index = FindPlayerByAddress(game.state, from);
        if (index < 0) return index;
        Send(from, name, 1, deaths, killedBy);
        return index;
    }
    void Send(const SocketAddress& from, const std::string& name, int32_t sequence, int16_t deaths,
              int16_t killedBy = -1) {
        const int16_t id = game.state.Players[FindPlayerByAddress(game.state, from)].Id;
        PlayerRecord record = MakeRecord(id, sequence, name);
        record.Deaths = deaths;
        if (killedBy >= 0) record.KilledBy = killedBy;
        queue.Push(StateOf({record}), from);
        ReceivePass(game.net, queue);
    }
    // The host's own simulation saw the ship at `victim` drained by `shooter`'s bullets.
    void SeeDrained(const SocketAddress& victim, int16_t shooter) {
        for (int hit = 0; hit < kHitsToDrain; ++hit)
            game.state.RemoteHits.push_back({At(victim).Id, shooter});
    }
    PlayerRecord& At(const SocketAddress& from) {
        return game.state.Players[FindPlayerByAddress(game.state, from)];
    }
    // Everyone but `kept` falls silent for longer than a player may.
    void DropForSilence(const SocketAddress* kept = nullptr) {
        game.clock.Advance(kSilentPlayerMs + 1);
        if (kept) At(*kept).LastHeard = game.clock.now;
        DropSilentPlayers(game.ctx);
    }
};

TEST(KeptScore, APlayerWhoJoinsAgainFromItsSocketUnderItsNameGetsItsScoreBack) {
    struct Case {
        const char* what;
        uint32_t address;  // host byte order
        uint16_t port;     // host byte order
        const char* name;
        int32_t after;  // ms after the drop
        int16_t kills;
    };
    const Case cases[] = {
        {"the same socket and name", INADDR_LOOPBACK, 40001, "Bo", 10000, 3},
        {"a minute after the drop", INADDR_LOOPBACK, 40001, "Bo", kKeptScoreMs, 3},
        {"more than a minute after", INADDR_LOOPBACK, 40001, "Bo", kKeptScoreMs + 1, 0},
        {"under another name", INADDR_LOOPBACK, 40001, "Cy", 10000, 0},
        {"the same name from another port of the address", INADDR_LOOPBACK, 40002, "Bo", 10000, 0},
        {"from another address", INADDR_LOOPBACK + 1, 40001, "Bo", 10000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        ASSERT_GE(host.Join(kBo, "Bo", 2), 0);
        host.At(kBo).Kills = 3;
        host.DropForSilence();
        ASSERT_EQ(FindPlayerByAddress(host.game.state, kBo), -1);
        ASSERT_EQ(host.game.state.KeptScores.size(), 1u);

        host.game.clock.Advance(c.after);
        SocketAddress from = LoopbackAt(htons(c.port));
        from.Address = htonl(c.address);
        ASSERT_GE(host.Join(from, c.name, 2), 0);
        EXPECT_EQ(host.At(from).Kills, c.kills);
        EXPECT_EQ(host.At(from).Deaths, 2) << "a player's deaths are its own count";
        EXPECT_TRUE(host.game.state.KeptScores.empty() || c.kills == 0)
            << "a score is given back once";
    }
}

TEST(KeptScore, AScoreIsKeptUnderTheNameTheClientJoinedWithNotTheOneTheHostGaveIt) {
    Host host;
    ASSERT_GE(host.Join(kCy, "Bo", 0), 0);
    ASSERT_GE(host.Join(kBo, "Bo", 0), 0);
    ASSERT_EQ(TrimSpaces(host.At(kBo).Name), "Bo 2");
    host.At(kBo).Kills = 5;
    host.DropForSilence(&kCy);
    ASSERT_GE(host.Join(kBo, "Bo", 0), 0);
    EXPECT_EQ(host.At(kBo).Kills, 5);
    EXPECT_EQ(TrimSpaces(host.At(kBo).Name), "Bo 2");
}

TEST(KeptScore, ADeathCreditedBeforeTheDropIsNotCreditedAgainAfterTheReturn) {
    Host host;
    ASSERT_GE(host.Join(kCy, "Cy", 0), 0);
    const int16_t cy = host.At(kCy).Id;
    // Bo died to Cy, the host saw it and credited Cy, and Bo's link broke before it saw the
    // credit.
    ASSERT_GE(host.Join(kBo, "Bo", 0), 0);
    host.SeeDrained(kBo, cy);
    host.Send(kBo, "Bo", 2, 1, cy);
    ASSERT_EQ(host.At(kCy).Kills, 1);
    host.DropForSilence(&kCy);

    // Bo's game never saw the credit: its first record names Cy still.
    ASSERT_GE(host.Join(kBo, "Bo", 1, cy), 0);
    CreditKills(host.game.state);
    EXPECT_EQ(host.At(kCy).Kills, 1);
    // Its next death earns Cy the next kill.
    host.SeeDrained(kBo, cy);
    host.Send(kBo, "Bo", 2, 2, cy);
    EXPECT_EQ(host.At(kCy).Kills, 2);
}

TEST(KeptScore, AGameStartedAfreshHasNoKeptScoreAndItsDeathsCountFromTheFirst) {
    Host host;
    ASSERT_GE(host.Join(kCy, "Cy", 0), 0);
    const int16_t cy = host.At(kCy).Id;
    ASSERT_GE(host.Join(kBo, "Bo", 0), 0);
    host.At(kBo).Kills = 4;
    host.DropForSilence(&kCy);
    // The player closed its game and started it again: a new socket, deaths from 0.
    const SocketAddress boAgain = LoopbackAt(htons(40002));
    ASSERT_GE(host.Join(boAgain, "Bo", 0), 0);
    EXPECT_EQ(host.At(boAgain).Kills, 0);
    host.SeeDrained(boAgain, cy);
    host.Send(boAgain, "Bo", 2, 1, cy);
    EXPECT_EQ(host.At(kCy).Kills, 1);
}

TEST(KeptScore, OnlyAHostKeepsAndOnlyPlayersThatSentTheirState) {
    Host host;
    host.queue.Push("J", kBo);  // never sends its state
    ReceivePass(host.game.net, host.queue);
    ASSERT_GE(FindPlayerByAddress(host.game.state, kBo), 0);
    host.DropForSilence();
    EXPECT_TRUE(host.game.state.KeptScores.empty());

    Peer server;
    ClientGame client(server.address(), 1);
    QueuedDatagrams fromHost;
    PlayerRecord other = MakeRecord(2, 1, "Cy");
    other.Kills = 5;
    fromHost.Push(StateOf({other}), server.address());
    ReceivePass(client.net, fromHost);
    ASSERT_EQ(client.state.PlayerCount(), 2);
    client.clock.Advance(kSilentPlayerMs + 1);
    DropSilentPlayers(client.ctx);
    EXPECT_EQ(client.state.PlayerCount(), 1);
    EXPECT_TRUE(client.state.KeptScores.empty());
}

TEST(KeptScore, AtMostSixtyFourAreKeptTheOldestGoingFirst) {
    GameState state;
    PlayerRecord player = MakeRecord(1, 1, "Bo");
    for (int i = 0; i < static_cast<int>(kMaxKeptScores) + 1; ++i) {
        player.Address = LoopbackAt(htons(static_cast<uint16_t>(1000 + i)));
        player.Address.Address = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(i));
        player.Kills = static_cast<int16_t>(i);
        KeepScore(state, player, 1000 + i);
    }
    EXPECT_EQ(state.KeptScores.size(), kMaxKeptScores);
    SocketAddress oldest = LoopbackAt(htons(1000));
    EXPECT_FALSE(TakeKeptScore(state, oldest, HoldName("Bo"), 2000));
    SocketAddress newestAddress = LoopbackAt(htons(static_cast<uint16_t>(1000 + kMaxKeptScores)));
    newestAddress.Address = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(kMaxKeptScores));
    const auto newest = TakeKeptScore(state, newestAddress, HoldName("Bo"), 2000);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->Kills, static_cast<int16_t>(kMaxKeptScores));
    // The same player dropped again replaces what was kept for it.
    player.Kills = 99;
    KeepScore(state, player, 3000);
    KeepScore(state, player, 3001);
    EXPECT_EQ(state.KeptScores.size(), kMaxKeptScores);
}

}  // namespace
}  // namespace voidrun
