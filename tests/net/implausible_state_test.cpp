// State records no game of ours sends are dropped whole, on the host and on a client.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/tables.h"
#include "loopback.h"
#include "net/host_role.h"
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
constexpr float kInf = std::numeric_limits<float>::infinity();

// One way to ruin a valid record. The function pointer takes a captureless lambda, so each entry
// changes a PlayerRecord in place and what names the case in failures.
struct Spoil {
    const char* what;
    void (*apply)(PlayerRecord&);
};

// Both the host and the client test run through this table, so a case added here is checked on
// each side.
const Spoil kSpoiled[] = {
    {"X NaN", [](PlayerRecord& p) { p.X = kNaN; }},
    {"Y infinite", [](PlayerRecord& p) { p.Y = -kInf; }},
    {"Speed infinite", [](PlayerRecord& p) { p.Speed = kInf; }},
    {"Heading NaN", [](PlayerRecord& p) { p.Heading = kNaN; }},
    {"Course infinite", [](PlayerRecord& p) { p.Course = kInf; }},
};

TEST(ImplausibleState, HostDropsAClientsRecordWithANonFiniteNumber) {
    for (const Spoil& spoil : kSpoiled) {
        SCOPED_TRACE(spoil.what);
        // A fresh game per case, so a record wrongly accepted in one cannot affect the next.
        HostGame game;
        Peer bo;
        QueuedDatagrams queue;
        game.clock.now = 1000;
        queue.Push("J", bo.address());
        ReceivePass(game.net, queue);
        ASSERT_EQ(game.state.PlayerCount(), 2);
        PlayerRecord sent = MakeRecord(1, 5, "Bo");
        // A finite X that differs from the 0 expected below, so cases that spoil another field
        // also show whether any of the record was copied.
        sent.X = 10;
        spoil.apply(sent);
        // Moves past the join at 1000, so a LastHeard refreshed by the bad record would read 3000.
        game.clock.now = 3000;
        queue.Push(StateOf({sent}), bo.address());
        ReceivePass(game.net, queue);
        const PlayerRecord& entry = game.state.Players[1];
        EXPECT_EQ(entry.Sequence, 0);
        EXPECT_EQ(entry.X, 0.0f);
        EXPECT_EQ(entry.LastHeard, 1000) << "a dropped record is not a sign of life";
    }
}

TEST(ImplausibleState, ClientDropsRecordsItsHostCouldNotHaveSentAndTakesTheRest) {
    Peer host;
    ClientGame game{host.address(), 1};
    QueuedDatagrams queue;
    std::vector<PlayerRecord> records = {MakeRecord(0, 4, "Ace")};
    for (const Spoil& spoil : kSpoiled) {
        // Ids start at 2, as one record is already in the list, and run to 6 for the five cases;
        // id 1 is skipped because it is the client's own.
        records.push_back(MakeRecord(static_cast<int16_t>(records.size() + 1), 4, spoil.what));
        spoil.apply(records.back());
    }
    records.push_back(MakeRecord(kLargestPlayerId + 1, 4, "Too high"));
    records.push_back(MakeRecord(-1, 4, "Negative"));
    // Comes after all the bad records, so it is found only if dropping one does not end the
    // reading of the message.
    records.push_back(MakeRecord(kLargestPlayerId, 4, "Highest"));
    queue.Push(StateOf(records), host.address());
    ReceivePass(game.net, queue);
    // Of nine records sent, only ids 0 and kLargestPlayerId are added to the client's own entry.
    ASSERT_EQ(game.state.PlayerCount(), 3) << "itself, the host and the highest id";
    EXPECT_GE(FindPlayer(game.state, 0), 0);
    EXPECT_GE(FindPlayer(game.state, kLargestPlayerId), 0);
}

TEST(ImplausibleState, ClientStillTakesItsOwnKillsFromAnyRecordOfItself) {
    Peer host;
    ClientGame game{host.address(), 1};
    QueuedDatagrams queue;
    PlayerRecord own = MakeRecord(1, 4, "Bo");
    // Spoils the position only; the kill count beside it must still get through.
    own.X = kNaN;
    own.Kills = 3;
    queue.Push(StateOf({MakeRecord(0, 1, "Ace"), own}), host.address());
    ReceivePass(game.net, queue);
    EXPECT_EQ(game.state.Players[0].Kills, 3);
    // The client keeps its own finite position rather than the NaN sent back to it.
    EXPECT_TRUE(std::isfinite(game.state.Players[0].X));
}

}  // namespace
}  // namespace voidrun
