// The receive pass, state application and the send pass's spacing, on loopback sockets.
#include "net/message_exchange.h"

#include <gtest/gtest.h>

#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/message_catalogue.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::MakeRecord;
using testing::Peer;
using testing::StateOf;

// A client of a hand-played host `host`, as player 1.
class ClientExchange : public ::testing::Test {
  protected:
    // Must stay declared before game: members are initialised in declaration order, and game's
    // initialiser asks host for its address.
    Peer host;
    ClientGame game{host.address(), 1};

    // Sends `text` from `peer` to the client and waits until it is there.
    void Deliver(const Peer& peer, const std::string& text) {
        // A failed ASSERT only leaves this helper, not the test that called it; the test goes on
        // and fails at its own checks.
        ASSERT_TRUE(peer.Send(game.address(), text));
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
    }
};

TEST_F(ClientExchange, QueuedDatagramsAreAllHandledInOnePassInArrivalOrder) {
    for (const char* line : {"Cone", "Ctwo", "Cthree"})
        ASSERT_TRUE(host.Send(game.address(), line));
    // Loopback delivers in order: once a datagram sent after the three is there, so are they.
    Deliver(host, "Cfour");
    ReceivePass(game.net);
    // An ASSERT, because the lines below index MessageLines and would read past its end if fewer
    // had arrived.
    ASSERT_EQ(game.state.MessageCount(), 4);
    EXPECT_EQ(game.state.MessageLines[0].Text, "one");
    EXPECT_EQ(game.state.MessageLines[1].Text, "two");
    EXPECT_EQ(game.state.MessageLines[2].Text, "three");
    EXPECT_EQ(game.state.MessageLines[3].Text, "four");
    SocketAddress from;
    EXPECT_EQ(ReceiveText(game.net.GameSocket, from), "") << "the socket is drained";
}

// An empty text is also what ReceiveText gives for a drained socket, so the pass ends on either.
// The zero-length datagram is used up in doing so, which is why the second pass starts with
// "after" and does not stop again at once.
TEST_F(ClientExchange, ZeroLengthDatagramEndsThePassTheRestWaitsForTheNext) {
    ASSERT_TRUE(host.Send(game.address(), "Cbefore"));
    ASSERT_TRUE(host.Send(game.address(), ""));
    Deliver(host, "Cafter");
    ReceivePass(game.net);
    ASSERT_EQ(game.state.MessageCount(), 1);
    EXPECT_EQ(game.state.MessageLines[0].Text, "before");
    ReceivePass(game.net);
    ASSERT_EQ(game.state.MessageCount(), 2);
    EXPECT_EQ(game.state.MessageLines[1].Text, "after");
}

TEST_F(ClientExchange, StateAndChatCountOnlyFromTheHostsAddressAndPort) {
    Peer stranger;  // same IPv4 address as the host, another port
    // The record carries the host's id, 0, so only the sender's address can be the reason it is
    // refused. The one player left in the table is the client itself.
    Deliver(stranger, StateOf({MakeRecord(0, 5, "Mallory")}));
    Deliver(stranger, "Cfake line");
    ReceivePass(game.net);
    EXPECT_EQ(game.state.PlayerCount(), 1);
    EXPECT_EQ(game.state.MessageCount(), 0);

    Deliver(host, "Creal line|with:marks");
    // J and P come from the host, the one sender this client listens to, so their silence is not
    // owed to the address check.
    Deliver(host, "J");
    Deliver(host, "P");
    ReceivePass(game.net);
    ASSERT_EQ(game.state.MessageCount(), 1);
    EXPECT_EQ(game.state.MessageLines[0].Text, "real line|with:marks");
    EXPECT_TRUE(host.Drain().empty()) << "a client answers neither J nor P";
}

TEST_F(ClientExchange, UnknownIdAddsThePlayerAndTakesTheWholeRecord) {
    PlayerRecord sent = MakeRecord(4, 9, "Cy");
    sent.X = 12.5f;
    sent.Y = 300;
    sent.Controls = CtlThrust | CtlFire;
    sent.Heading = 1.5f;
    sent.Course = 2.5f;
    sent.Speed = 3;
    sent.Kills = 6;
    sent.Deaths = 7;
    sent.KilledBy = 2;
    // Moves the clock before the pass, so that LastHeard can be seen to take the time of receipt.
    game.clock.now = game.At(5000);
    Deliver(host, StateOf({MakeRecord(0, 3, "Ace"), sent}));
    ReceivePass(game.net);
    // The client itself, plus ids 0 and 4, both of which were unknown until this message.
    ASSERT_EQ(game.state.PlayerCount(), 3);
    const PlayerRecord& got = game.state.Players[FindPlayer(game.state, 4)];
    EXPECT_EQ(got.Name, HoldName("Cy"));
    EXPECT_EQ(got.Sequence, 9);
    EXPECT_EQ(got.X, 12.5f);
    EXPECT_EQ(got.Y, 300.0f);
    EXPECT_EQ(got.Controls, CtlThrust | CtlFire);
    EXPECT_EQ(got.Heading, 1.5f);
    EXPECT_EQ(got.Course, 2.5f);
    EXPECT_EQ(got.Speed, 3.0f);
    EXPECT_EQ(got.Kills, 6);
    EXPECT_EQ(got.Deaths, 7);
    EXPECT_EQ(got.KilledBy, 2);
    EXPECT_EQ(got.LastHeard, game.At(5000));
    EXPECT_EQ(got.Shields, 0.0f) << "shields never travel";
}

TEST_F(ClientExchange, RecordNoNewerThanTheStoredOneIsIgnoredWithoutRefreshingLastHeard) {
    game.clock.now = game.At(1000);
    PlayerRecord first = MakeRecord(0, 10, "Ace");
    first.X = 1;
    Deliver(host, StateOf({first}));
    ReceivePass(game.net);
    // Kept as an index, which stays good for the rest of the test because later messages name only
    // this player and the table does not grow.
    const int index = FindPlayer(game.state, 0);
    ASSERT_GE(index, 0);

    // With the clock moved on, a LastHeard refreshed by a stale record would read 2000 instead of
    // 1000.
    game.clock.now = game.At(2000);
    // The sequence must be strictly greater than the stored 10: an equal one, an older one and a
    // negative one are all passed over, and 11 below is the first to be taken.
    for (int32_t sequence : {10, 9, -5}) {
        PlayerRecord stale = MakeRecord(0, sequence, "Ace");
        stale.X = 99;
        Deliver(host, StateOf({stale}));
        ReceivePass(game.net);
        EXPECT_EQ(game.state.Players[index].X, 1.0f) << sequence;
        EXPECT_EQ(game.state.Players[index].LastHeard, game.At(1000)) << sequence;
    }
    PlayerRecord fresh = MakeRecord(0, 11, "Ace");
    fresh.X = 42;
    Deliver(host, StateOf({fresh}));
    ReceivePass(game.net);
    EXPECT_EQ(game.state.Players[index].X, 42.0f);
    EXPECT_EQ(game.state.Players[index].LastHeard, game.At(2000));
}

TEST_F(ClientExchange, OwnRecordTakesOnlyKillsEvenWhenOlder) {
    PlayerRecord& me = game.state.Players[0];
    me.Sequence = 50;
    me.X = 10;
    me.Deaths = 2;
    me.KilledBy = 3;
    me.Name = HoldName("Bo");
    // Sequence 20 is behind the client's own 50, and every field checked below differs from the
    // local one except by design: Kills is the only value that may cross, and it does so despite
    // the old sequence. The client is the authority on the rest of its own record.
    PlayerRecord echo = MakeRecord(1, 20, "Someone else");
    echo.X = 700;
    echo.Kills = 4;
    echo.Deaths = 0;
    echo.KilledBy = 1;
    // The unknown host record makes the table grow, which may move its elements, so the reference
    // me must not be used after the pass.
    Deliver(host, StateOf({MakeRecord(0, 1, "Ace"), echo}));
    ReceivePass(game.net);
    const PlayerRecord& after = game.state.Players[0];  // the table grew: look again
    EXPECT_EQ(after.Kills, 4);
    EXPECT_EQ(after.X, 10.0f);
    EXPECT_EQ(after.Deaths, 2);
    EXPECT_EQ(after.KilledBy, 3);
    EXPECT_EQ(after.Sequence, 50);
    EXPECT_EQ(after.Name, HoldName("Bo"));
}

TEST_F(ClientExchange, MalformedStateAppliesOnlyCompleteRecords) {
    const std::string two = StateOf({MakeRecord(0, 1, "Ace"), MakeRecord(2, 1, "Cy")});
    // Two records make 4 + 110 bytes. Without the last byte the second has 54, so only Ace is
    // applied.
    Deliver(host, two.substr(0, two.size() - 1));  // second record one byte short
    Deliver(host, "U0x1" + two.substr(4));         // count not three digits
    Deliver(host, "U9");                           // cut inside the count
    // Both records are complete here, though five are announced. Ace comes with sequence 1 again
    // and is ignored as no newer, while Cy is added, giving three players with the client.
    Deliver(host, "U005" + two.substr(4));         // announces more than it holds
    ReceivePass(game.net);
    EXPECT_EQ(game.state.PlayerCount(), 3) << "Ace from the first, Cy from the last";
    EXPECT_GE(FindPlayer(game.state, 0), 0);
    EXPECT_GE(FindPlayer(game.state, 2), 0);
    // Shows that none of the bad messages left the client unable to receive.
    Deliver(host, "Cstill listening");
    ReceivePass(game.net);
    EXPECT_EQ(game.state.MessageCount(), 1);
}

// A host on a loopback port, with hand-played clients.
class HostExchange : public ::testing::Test {
  protected:
    HostGame game;
    Peer bo;
    Peer cy;

    void Deliver(const Peer& from, const std::string& text) {
        ASSERT_TRUE(from.Send(game.address(), text));
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
    }
    // Joins `peer` and returns its id; its first "U" (one that carries no record) follows, so
    // that it gets state and chat.
    int16_t Join(const Peer& peer) {
        // The steps must keep this order: the id is known only from the reply to J, and the U000
        // that follows must reach the host before the caller expects state or chat for this peer.
        Deliver(peer, "J");
        ReceivePass(game.net);
        const auto reply = peer.Receive();
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. A
        // missing or unreadable reply therefore goes on and ends as id -1.
        EXPECT_TRUE(reply);
        Deliver(peer, "U000");
        ReceivePass(game.net);
        return ParseJoinReply(reply.value_or("")).value_or(-1);
    }
};

// "U" and "C" from a stranger are dropped: by the socket's filter where the system has one, and
// by the receive pass in any case.
TEST_F(HostExchange, StateAndChatFromUnknownSendersAreDroppedJoinAndPingAnsweredFromAnywhere) {
    ASSERT_TRUE(bo.Send(game.address(), StateOf({MakeRecord(1, 1, "Bo")})));
    ASSERT_TRUE(bo.Send(game.address(), "Chello"));
    // Handed over directly, past the socket, so the receive pass's own check of the sender is
    // exercised even where a socket filter has already dropped the two datagrams sent above.
    HandleDatagram(game.net, "Chello", bo.address());
    HandleDatagram(game.net, StateOf({MakeRecord(1, 1, "Bo")}), bo.address());
    Deliver(bo, "P");  // behind them in the socket's queue, were they kept
    ReceivePass(game.net);
    EXPECT_EQ(game.state.PlayerCount(), 1);
    EXPECT_EQ(game.state.MessageCount(), 0);
    // One player, the host, is counted: the stranger's state message added nobody.
    EXPECT_EQ(bo.Receive(), "V1|" + HoldName("Ace"));
    EXPECT_EQ(Join(bo), 1);
}

TEST_F(HostExchange, ClientRecordSetsEverythingButKillsAndOnlyForItsOwnId) {
    const int16_t boId = Join(bo);
    const int16_t cyId = Join(cy);
    game.clock.now = game.At(3000);
    PlayerRecord own = MakeRecord(boId, 1, "Bo");
    own.X = 111;
    own.Deaths = 3;
    own.Kills = 30000;  // a client cannot set its own score
    own.KilledBy = cyId;
    // Bo's datagram also carries records for Cy and for the host. The genuine one stands between
    // them, so a foreign record must be skipped without ending the message, and the high sequence
    // of 1000 must not help the last one in.
    PlayerRecord impostor = MakeRecord(cyId, 1, "Fake Cy");
    impostor.X = 222;
    PlayerRecord hostRecord = MakeRecord(0, 1000, "Fake Ace");
    Deliver(bo, StateOf({impostor, own, hostRecord}));
    ReceivePass(game.net);

    ASSERT_EQ(game.state.PlayerCount(), 3);
    const PlayerRecord& b = game.state.Players[FindPlayer(game.state, boId)];
    EXPECT_EQ(b.X, 111.0f);
    EXPECT_EQ(b.Deaths, 3);
    EXPECT_EQ(b.KilledBy, cyId);
    EXPECT_EQ(b.Name, HoldName("Bo"));
    EXPECT_EQ(b.Sequence, 1);
    EXPECT_EQ(b.LastHeard, game.At(3000));
    // The 30000 claimed is dropped although the rest of the same record was accepted: kills are
    // the host's to count.
    EXPECT_EQ(b.Kills, 0);
    const PlayerRecord& c = game.state.Players[FindPlayer(game.state, cyId)];
    EXPECT_EQ(c.X, 0.0f);
    // Still 0, so the forged record did not use up a sequence number either, and Cy's own record
    // with sequence 1 would still count as newer.
    EXPECT_EQ(c.Sequence, 0);
    EXPECT_EQ(game.state.Players[0].Name, HoldName("Ace"));
    EXPECT_EQ(game.state.Players[0].Sequence, 0);
}

TEST_F(HostExchange, ChatFromAClientGoesToEveryClientItsAuthorIncludedAndToTheHostFeed) {
    Join(bo);
    const int16_t cyId = Join(cy);
    Deliver(cy, StateOf({MakeRecord(cyId, 1, "Cy")}));  // its name comes with its first record
    ReceivePass(game.net);
    bo.Drain();
    cy.Drain();
    Deliver(cy, "CCy: a|b:c");
    ReceivePass(game.net);
    EXPECT_EQ(bo.Receive(), "CCy: a|b:c");
    EXPECT_EQ(cy.Receive(), "CCy: a|b:c");
    ASSERT_EQ(game.state.MessageCount(), 1);
    EXPECT_EQ(game.state.MessageLines[0].Text, "Cy: a|b:c");
}

TEST_F(HostExchange, SendPassesNinetyNineMillisecondsApartSendOnceAHundredApartTwice) {
    Join(bo);
    SendPass(game.net);
    ASSERT_TRUE(bo.Receive());
    // At 99 ms the second pass must stay silent; one more millisecond makes 100 since the first
    // send, and the third pass sends.
    game.clock.Advance(99);
    SendPass(game.net);
    game.clock.Advance(1);
    SendPass(game.net);
    ASSERT_TRUE(bo.Receive());
    const auto messages = bo.Drain();
    EXPECT_TRUE(messages.empty()) << messages.size() << " more";
    // Sequence rises once for each pass that sends, so the silent pass at 99 ms left it alone.
    EXPECT_EQ(game.state.Players[0].Sequence, 2);
}

TEST_F(HostExchange, SendSpacingHoldsAcrossTheTickCounterWrap) {
    Join(bo);
    // Sixteen ticks later the signed counter turns negative: 99 on it is 0x80000053, and 100 on it
    // 0x80000054. Spacing has to be judged by the wrapped difference, as comparing the tick values
    // themselves would take the later one for the earlier.
    game.clock.now = 0x7FFFFFF0;
    StartClocks(game.state, game.clock.now);  // a game that starts 16 ms before the sign flips
    SendPass(game.net);
    ASSERT_TRUE(bo.Receive());
    game.clock.Advance(99);  // now past the largest positive value
    SendPass(game.net);
    EXPECT_TRUE(bo.Drain().empty());
    game.clock.Advance(1);
    SendPass(game.net);
    EXPECT_TRUE(bo.Receive());
}

TEST(ClientSendPass, OwnStateGoesOutAsU001WithANewerSequence) {
    Peer host;
    ClientGame game(host.address(), 3, "Bo");
    // The sequence is raised before the record is written, so 41 here leaves as 42.
    game.state.Players[0].Sequence = 41;
    SendPass(game.net);
    const auto message = host.Receive();
    ASSERT_TRUE(message);
    // Four characters of header and one record of 55 bytes: a client sends itself and nobody else.
    ASSERT_EQ(message->size(), 59u);
    EXPECT_EQ(message->substr(0, 4), "U001");
    WireScratch scratch{};
    LayWireRecord(scratch, message->substr(4));
    const WireFields record = ReadWireRecord(scratch);
    EXPECT_EQ(record.Id, 3);
    EXPECT_EQ(record.Sequence, 42);
    EXPECT_EQ(record.Name, HoldName("Bo"));
    // KilledBy equal to the player's own id is the value at rest, with no kill waiting to be
    // acknowledged.
    EXPECT_EQ(record.KilledBy, 3);
}

TEST(KillAcknowledgement, ClearsOnceTheHostShowsTheDeathOrTheKillerHasLeft) {
    struct Case {
        int16_t shownDeaths;  // Deaths in the host's latest record of this client
        bool killerHere;
        bool acknowledged;
    };
    const Case cases[] = {{2, true, false}, {3, true, true}, {4, true, true}, {2, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shownDeaths) + (c.killerHere ? "" : ", killer gone"));
        Peer host;
        ClientGame game(host.address(), 1);
        game.state.Players[0].KilledBy = 2;
        game.state.Players[0].Deaths = 3;
        std::vector<PlayerRecord> records = {MakeRecord(0, 1, "Ace")};
        PlayerRecord echo = MakeRecord(1, 1, "Bo");
        echo.Deaths = c.shownDeaths;
        echo.KilledBy = 2;
        echo.Kills = 1;
        records.push_back(echo);
        if (c.killerHere) {
            PlayerRecord killer = MakeRecord(2, 1, "Cy");
            killer.Kills = 9;  // risen past the count noted at death, for some other kill
            records.push_back(killer);
        }
        testing::QueuedDatagrams queue;
        queue.Push(StateOf(records), host.address());
        ReceivePass(game.net, queue);
        AcknowledgeKill(game.net);
        EXPECT_EQ(game.state.Players[0].KilledBy, c.acknowledged ? 1 : 2);
        EXPECT_EQ(game.state.Players[0].Deaths, 3) << "a client's deaths are its own";
        EXPECT_EQ(game.state.Players[0].Kills, 1);
    }
}

}  // namespace
}  // namespace voidrun
