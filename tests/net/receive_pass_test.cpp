// The receive pass's bounds, fed from memory under the scripted clock.
#include "net/receive_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/tables.h"
#include "loopback.h"
#include "net/message_catalogue.h"
#include "queued_datagrams.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::MakeRecord;
using testing::Peer;
using testing::QueuedDatagrams;
using testing::StateOf;

// A client of a host that exists only as an address: every datagram comes from memory.
class BoundedReceive : public ::testing::Test {
  protected:
    Peer host;
    ClientGame game{host.address(), 1};
    QueuedDatagrams queue;

    void QueueChat(int first, int count) {
        for (int i = first; i < first + count; ++i)
            queue.Push("C" + std::to_string(i), host.address());
    }
    // The feed lines the passes have added, as numbers, in order.
    std::vector<int> Lines() const {
        std::vector<int> lines;
        for (const MessageLine& line : game.state.MessageLines)
            lines.push_back(std::stoi(line.Text));
        return lines;
    }
    static std::vector<int> Range(int first, int count) {
        std::vector<int> numbers;
        for (int i = first; i < first + count; ++i) numbers.push_back(i);
        return numbers;
    }
};

// The feed keeps the newest kMaxMessageLines of what each pass handled.
TEST_F(BoundedReceive, BurstOverTheCountIsHandledOverTheNextPassesInOrder) {
    const int burst = 2 * kMaxDatagramsPerPass + 5;
    QueueChat(0, burst);
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(kMaxDatagramsPerPass - kMaxMessageLines, kMaxMessageLines));
    EXPECT_EQ(queue.Waiting(), static_cast<std::size_t>(burst - kMaxDatagramsPerPass));
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(2 * kMaxDatagramsPerPass - kMaxMessageLines, kMaxMessageLines));
    QueueChat(burst, 1);  // what arrives meanwhile waits behind the rest
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(burst + 1 - kMaxMessageLines, kMaxMessageLines));
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST_F(BoundedReceive, PassStopsOnceItsSliceOfTicksHasGoneByEvenAcrossTheWrap) {
    for (int32_t start : {100000, INT32_MAX - 1, -1}) {
        SCOPED_TRACE(start);
        game.state.MessageLines.clear();
        game.clock.now = start;
        queue = QueuedDatagrams();
        queue.onTake = [&] { game.clock.Advance(1); };  // each datagram takes a millisecond
        QueueChat(0, 10);
        ReceivePass(game.net, queue);
        // Taken at ticks start+1, +2, +3; by then kReceiveSliceMs have gone by.
        EXPECT_EQ(Lines(), Range(0, kReceiveSliceMs));
        ReceivePass(game.net, queue);
        EXPECT_EQ(Lines(), Range(0, 2 * kReceiveSliceMs));
    }
}

TEST_F(BoundedReceive, SlowFirstDatagramIsStillHandledSoEveryPassMovesOn) {
    queue.onTake = [&] { game.clock.Advance(50); };
    QueueChat(0, 3);
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(0, 1));
}

TEST_F(BoundedReceive, ZeroLengthDatagramStillEndsThePass) {
    QueueChat(0, 1);
    queue.Push("", host.address());
    QueueChat(1, 1);
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(0, 1));
    ReceivePass(game.net, queue);
    EXPECT_EQ(Lines(), Range(0, 2));
}

// 22 clients at their normal rate: a state message each and a chat line each, plus a lobby's
// ping, all arriving before one pass, and the pass that comes 250 ms late after a death sound
// (two and a half of every client's state messages): each is handled in the pass it arrived for.
TEST(BoundedReceiveLoad, TwentyTwoClientsAreHandledInThePassTheyArriveIn) {
    HostGame game;
    std::vector<std::unique_ptr<Peer>> clients;
    QueuedDatagrams queue;
    for (int i = 0; i < 22; ++i) {
        clients.push_back(std::make_unique<Peer>());
        queue.Push("J", clients.back()->address());
    }
    ReceivePass(game.net, queue);
    ASSERT_EQ(game.state.PlayerCount(), 23);
    Peer lobby;
    int32_t sequence = 1;
    for (int rounds : {1, 3}) {
        SCOPED_TRACE(rounds);
        for (int round = 0; round < rounds; ++round, ++sequence) {
            for (int i = 0; i < 22; ++i) {
                const int16_t id = game.state.Players[i + 1].Id;
                queue.Push(StateOf({MakeRecord(id, sequence, "P" + std::to_string(i))}),
                           clients[i]->address());
                queue.Push("CP" + std::to_string(i) + ": line", clients[i]->address());
            }
        }
        queue.Push("P", lobby.address());
        game.state.MessageLines.clear();
        ReceivePass(game.net, queue);
        EXPECT_EQ(queue.Waiting(), 0u);
        EXPECT_EQ(game.state.MessageCount(), std::min(22 * rounds, kMaxMessageLines));
        for (int i = 1; i < game.state.PlayerCount(); ++i)
            EXPECT_EQ(game.state.Players[i].Sequence, sequence - 1);
        const auto reply = lobby.Receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->substr(0, 4), "V23|");
    }
}

}  // namespace
}  // namespace voidrun
