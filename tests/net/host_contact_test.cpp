// A client that loses its host says so, asks to join once a second, and takes up the game again.
#include "net/host_contact.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/tick.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/message_exchange.h"
#include "net/wire_record.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::MakeRecord;
using testing::Peer;
using testing::QueuedDatagrams;
using testing::StateOf;

// A client of a hand-played host, run pass by pass on the scripted clock as the frame loop runs
// it: receive, upkeep of the tables, send.
class HostContact : public ::testing::Test {
  protected:
    Peer host;
    ClientGame game{host.address(), 3};
    QueuedDatagrams fromHost;
    std::vector<int32_t> joins;  // when each "J" reached the host, in ms since the start
    const int32_t start = game.clock.now;

    // Runs passes 10 ms apart for `ms`.
    void Play(int32_t ms) {
        for (int32_t t = 0; t < ms; t += kMsPerFrame) {
            game.clock.Advance(kMsPerFrame);
            ReceivePass(game.net, fromHost);
            DropSilentPlayers(game.ctx);
            SendPass(game.net);
            for (const std::string& text : host.Drain()) {
                if (text == "J") joins.push_back(TicksSince(game.clock.now, start));
            }
        }
    }
    std::vector<std::string> Feed() const {
        std::vector<std::string> lines;
        for (const MessageLine& line : game.state.MessageLines) lines.push_back(line.Text);
        return lines;
    }
};

TEST_F(HostContact, SilenceOfFiveSecondsIsLostContactAndAJoinEverySecondFollows) {
    // The host's game is in the table and goes on sending; then it falls silent.
    fromHost.Push(StateOf({MakeRecord(0, 1, "Ace")}), host.address());
    Play(10);
    const int32_t heard = TicksSince(game.clock.now, start);
    Play(kLostContactMs - 10);
    EXPECT_TRUE(Feed().empty());
    EXPECT_TRUE(joins.empty());
    Play(10);
    EXPECT_EQ(Feed(), std::vector<std::string>{"Lost contact with the host."});
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0], heard + kLostContactMs);
    EXPECT_EQ(game.state.MessageCount(), 1) << "an ordinary feed line";

    // A host that answers nothing keeps the client trying, once a second, and the feed says it
    // once.
    Play(60000);
    ASSERT_EQ(joins.size(), 61u);
    for (std::size_t i = 1; i < joins.size(); ++i) {
        EXPECT_EQ(joins[i] - joins[i - 1], kRejoinRepeatMs) << i;
    }
    EXPECT_EQ(game.state.PlayerCount(), 1) << "the host's ship went as any silent ship goes";
    EXPECT_EQ(game.net.Rejoins, 0);
    EXPECT_EQ(game.state.MyId, 3);
}

TEST_F(HostContact, TheHostsAnswerGivesTheNewIdAndTheGameGoesOnWhereItWas) {
    PlayerRecord& own = game.state.Players[0];
    own.X = 321;
    own.Y = 123;
    own.Deaths = 4;
    own.Kills = 2;
    Play(kLostContactMs);
    // Fired while it flew alone: in flight still when the host answers.
    AddBullet(game.state, 300, 100, 5, 0, game.state.Players[0], game.clock.now);
    ASSERT_EQ(joins.size(), 1u);
    // While it was away another player came and took id 5, which the host has since dropped.
    PlayerRecord stale = MakeRecord(5, 9, "Cy");
    fromHost.Push(StateOf({stale}), host.address());
    Play(10);
    ASSERT_GE(FindPlayer(game.state, 5), 0);

    fromHost.Push("A5", host.address());
    Play(10);
    EXPECT_EQ(game.state.MyId, 5);
    EXPECT_EQ(game.state.Players[0].Id, 5);
    EXPECT_EQ(game.state.Players[0].KilledBy, 5) << "no kill pending, under the new id too";
    EXPECT_EQ(game.state.PlayerCount(), 1) << "the other holder of id 5 is gone";
    EXPECT_EQ(game.state.Players[0].X, 321.0f) << "the ship stays where it is";
    EXPECT_EQ(game.state.Players[0].Y, 123.0f);
    EXPECT_EQ(game.state.Players[0].Deaths, 4);
    EXPECT_EQ(game.state.Players[0].Kills, 2);
    ASSERT_EQ(game.state.BulletCount(), 1);
    EXPECT_EQ(game.state.Bullets[0].Owner, 5) << "its own bullets stay its own";
    EXPECT_EQ(Feed(),
              (std::vector<std::string>{"Lost contact with the host.", "Back in the game."}));
    EXPECT_EQ(game.net.Rejoins, 1);
    EXPECT_EQ(NetStatusFields(game.net),
              "sendfail=0 futureseq=0 rejoins=1 ignored=0 removed=0 uncredited=0");

    // No more joins; its state goes out under the new id.
    joins.clear();
    game.clock.Advance(kSendSpacingMs);
    SendPass(game.net);
    const auto sent = host.Receive();
    ASSERT_TRUE(sent);
    WireScratch scratch{};
    LayWireRecord(scratch, sent->substr(4));
    EXPECT_EQ(ReadWireRecord(scratch).Id, 5);
    // The host keeps sending; contact holds, and no "J" goes out again.
    for (int i = 0; i < 30; ++i) {
        fromHost.Push(StateOf({MakeRecord(0, 10 + i, "Ace")}), host.address());
        Play(200);
    }
    EXPECT_TRUE(joins.empty());
    EXPECT_EQ(game.state.MessageCount(), 2);
}

TEST_F(HostContact, AnAcceptWhileInContactOrFromElsewhereChangesNothing) {
    Peer stranger;
    fromHost.Push("A9", host.address());
    Play(10);
    EXPECT_EQ(game.state.MyId, 3);
    Play(kLostContactMs);
    ASSERT_EQ(game.net.LostContact, true);
    fromHost.Push("A9", stranger.address());
    fromHost.Push("Ax", host.address());
    // Ids no host hands out: its own, negative, and past the largest.
    for (const char* reply : {"A0", "A-1", "A256", "A32767"}) fromHost.Push(reply, host.address());
    Play(10);
    EXPECT_EQ(game.state.MyId, 3);
    EXPECT_EQ(game.net.Rejoins, 0);
    EXPECT_EQ(game.state.MessageCount(), 1);
}

}  // namespace
}  // namespace voidrun
