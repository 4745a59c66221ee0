// Which state record is newer: the first of an entry always, later ones within a window ahead.
#include <gtest/gtest.h>

#include <climits>

#include "game/tables.h"
#include "loopback.h"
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

// The distance between two sequence numbers is taken modulo 2^32 and read as a signed value, so
// the sign tells newer from older even where the counter passes from INT_MAX to INT_MIN.
TEST(SequenceAhead, CountsAcrossTheWrapOfTheCounter) {
    struct Case {
        int32_t record, held, ahead;
    };
    // The sixth case counts 5 steps from INT_MAX - 5 to INT_MAX, one more to INT_MIN and 4 to
    // INT_MIN + 4, which makes 10. INT_MAX after INT_MIN gives -1, because going back one step is
    // the shorter way round.
    const Case cases[] = {
        {1, 0, 1},
        {0, 1, -1},
        {3000, 0, 3000},
        {INT_MIN, INT_MAX, 1},
        {INT_MAX, INT_MIN, -1},
        {INT_MIN + 4, INT_MAX - 5, 10},
        {INT_MAX, 0, INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SequenceAhead(c.record, c.held), c.ahead) << c.record << " after " << c.held;
    }
}

// A client that holds the host's record at `held` and is handed one at `sequence`.
struct ClientHolding {
    Peer host;
    ClientGame game{host.address(), 1};
    QueuedDatagrams queue;

    // Queues one record and runs one receive pass, so its effect can be checked on return. `x`
    // marks the record: the X found in the table afterwards tells which one was kept.
    void Hand(int32_t sequence, float x) {
        PlayerRecord record = MakeRecord(0, sequence, "Ace");
        record.X = x;
        queue.Push(StateOf({record}), host.address());
        ReceivePass(game.net, queue);
    }
    // The entry is looked up by id 0 on each call, and the result is used as an index unchecked,
    // so a record must have been handed in first.
    const PlayerRecord& HostEntry() { return game.state.Players[FindPlayer(game.state, 0)]; }
};

TEST(SequenceWindow, TheFirstRecordOfAnEntryIsTakenWhateverItsSequence) {
    // Compared with a held 0, -5 would be behind and INT_MAX far beyond the window. Both being
    // taken shows that a first record is not compared at all. Each value needs a fresh client,
    // since a second record would be judged by the window.
    for (const int32_t sequence : {INT_MAX, INT_MIN, -5, 0, 1}) {
        SCOPED_TRACE(sequence);
        ClientHolding client;
        client.Hand(sequence, 7);
        EXPECT_EQ(client.HostEntry().X, 7.0f);
        EXPECT_EQ(client.HostEntry().Sequence, sequence);
        EXPECT_EQ(client.game.net.FutureRecords, 0);
    }
}

TEST(SequenceWindow, LaterRecordsAreNewerOnlyWithinThreeThousandAhead) {
    struct Case {
        int32_t held, record;
        bool taken, counted;
    };
    // The window's last accepted step is 3000: 3100 after 100 is taken, 3101 is not. Across the
    // wrap, INT_MIN + 5 is 10 + 1 + 5 = 16 ahead of INT_MAX - 10, while INT_MIN + 3000 is 3011
    // ahead and refused.
    const Case cases[] = {
        {100, 101, true, false},
        {100, 3100, true, false},
        {100, 3101, false, true},
        {100, INT_MAX, false, true},
        {100, 100, false, false},
        {100, 99, false, false},
        {100, -2000000000, false, false},
        {INT_MAX - 10, INT_MIN + 5, true, false},
        {INT_MAX - 10, INT_MIN + 3000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.record) + " after " + std::to_string(c.held));
        ClientHolding client;
        client.Hand(c.held, 1);
        client.Hand(c.record, 2);
        EXPECT_EQ(client.HostEntry().X, c.taken ? 2.0f : 1.0f);
        EXPECT_EQ(client.HostEntry().Sequence, c.taken ? c.record : c.held);
        // Only records too far ahead are counted. Equal and older ones are dropped without a trace
        // here.
        EXPECT_EQ(client.game.net.FutureRecords, c.counted ? 1 : 0);
    }
}

TEST(SequenceWindow, AForgedRecordFromTheFarFutureCannotFreezeAPlayerAtTheHost) {
    HostGame game;
    Peer bo;
    QueuedDatagrams queue;
    queue.Push("J", bo.address());
    ReceivePass(game.net, queue);
    ASSERT_EQ(game.state.PlayerCount(), 2);
    PlayerRecord real = MakeRecord(1, 50, "Bo");
    real.X = 10;
    queue.Push(StateOf({real}), bo.address());
    // Forged with Bo's address: the highest sequence there is.
    PlayerRecord forged = MakeRecord(1, INT_MAX, "Bo");
    forged.X = 666;
    queue.Push(StateOf({forged}), bo.address());
    ReceivePass(game.net, queue);
    const PlayerRecord& entry = game.state.Players[1];
    EXPECT_EQ(entry.X, 10.0f);
    EXPECT_EQ(game.net.FutureRecords, 1);
    // Bo's game goes on as before, and every one of its records still counts.
    for (int32_t sequence = 51; sequence <= 53; ++sequence) {
        real.Sequence = sequence;
        real.X = static_cast<float>(sequence);
        game.clock.Advance(100);
        queue.Push(StateOf({real}), bo.address());
        ReceivePass(game.net, queue);
        EXPECT_EQ(entry.X, static_cast<float>(sequence));
        EXPECT_EQ(entry.LastHeard, game.clock.now);
    }
    EXPECT_EQ(NetStatusFields(game.net),
              "sendfail=0 futureseq=1 rejoins=0 ignored=0 removed=0 uncredited=0");
}

}  // namespace
}  // namespace voidrun
