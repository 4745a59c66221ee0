// A host that drops a player for silence keeps its score a minute for its return.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "game/kept_scores.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/host_role.h"
#include "net/message_exchange.h"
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

TEST(KeptScore, APlayerWhoJoinsAgainFromItsAddressUnderItsNameGetsItsScoreBack) {
    struct Case {
        const char* what;
        uint32_t address;  // host byte order
        const char* name;
        int32_t after;  // ms after the drop
        int16_t kills;
    };
    const Case cases[] = {
        {"the same name, from another port", INADDR_LOOPBACK, "Bo", 10000, 3},
        {"a minute after the drop", INADDR_LOOPBACK, "Bo", kKeptScoreMs, 3},
        {"more than a minute after", INADDR_LOOPBACK, "Bo", kKeptScoreMs + 1, 0},
        {"under another name", INADDR_LOOPBACK, "Cy", 10000, 0},
        {"from another address", INADDR_LOOPBACK + 1, "Bo", 10000, 0},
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
        SocketAddress from = LoopbackAt(htons(40002));
        from.Address = htonl(c.address);
        ASSERT_GE(host.Join(from, c.name, 2), 0);
        EXPECT_EQ(host.At(from).Kills, c.kills);
        EXPECT_EQ(host.At(from).Deaths, 2) << "a player's deaths are its own count";
        EXPECT_TRUE(host.game.state.KeptScores.empty() || c.kills == 0)
            << "a score is given back once";
    }
}

TEST(KeptScore, ADeathCreditedBeforeTheDropIsNotCreditedAgainAfterTheReturn) {
    Host host;
    ASSERT_GE(host.Join(kCy, "Cy", 0), 0);
    const int16_t cy = host.At(kCy).Id;
    // Bo died to Cy, the host credited Cy, and Bo's link broke before it saw the credit.
    ASSERT_GE(host.Join(kBo, "Bo", 1, cy), 0);
    ASSERT_EQ(host.At(kCy).Kills, 1);
    host.DropForSilence(&kCy);

    // Bo's game never saw the credit: its first record names Cy still.
    const SocketAddress boAgain = LoopbackAt(htons(40002));
    ASSERT_GE(host.Join(boAgain, "Bo", 1, cy), 0);
    CreditKills(host.game.state);
    EXPECT_EQ(host.At(kCy).Kills, 1);
    // Its next death earns Cy the next kill.
    host.Send(boAgain, "Bo", 2, 2, cy);
    EXPECT_EQ(host.At(kCy).Kills, 2);
}

TEST(KeptScore, AGameStartedAfreshUnderTheSameNameHasItsDeathsCreditedFromTheFirst) {
    Host host;
    ASSERT_GE(host.Join(kCy, "Cy", 0), 0);
    const int16_t cy = host.At(kCy).Id;
    ASSERT_GE(host.Join(kBo, "Bo", 1, cy), 0);
    host.At(kBo).Kills = 4;
    host.DropForSilence(&kCy);
    // The player closed its game and started it again: its deaths count from 0.
    const SocketAddress boAgain = LoopbackAt(htons(40002));
    ASSERT_GE(host.Join(boAgain, "Bo", 0), 0);
    EXPECT_EQ(host.At(boAgain).Kills, 4);
    host.Send(boAgain, "Bo", 2, 1, cy);
    EXPECT_EQ(host.At(kCy).Kills, 2);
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
    EXPECT_FALSE(TakeKeptScore(state, htonl(INADDR_LOOPBACK), HoldName("Bo"), 2000));
    const auto newest =
        TakeKeptScore(state, htonl(INADDR_LOOPBACK + static_cast<uint32_t>(kMaxKeptScores)),
                      HoldName("Bo"), 2000);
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
