// The host: join ids, the player limit, pings, chat relay and the state send to every client.
#include "net/host_role.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/message_catalogue.h"
#include "send_faults.h"

namespace voidrun {
namespace {

using testing::HostGame;
using testing::Peer;

// Runs a host on loopback and plays its clients by hand, checking the ids it gives out, who it
// lets in and what it sends back. A test sends a datagram from a peer, one receive pass on the
// host handles it, and the peer's socket then holds the answers. The shared game starts with the
// host itself as its one player, so player counts include it. Replies queue up per peer, so a test
// must read or drain earlier ones before it can judge the next.
class HostRole : public ::testing::Test {
  protected:
    HostGame game;

    // The wait comes before ReceivePass so that the datagram has surely arrived. A failed
    // ASSERT_TRUE leaves only this helper, and the calling test carries on.
    void Deliver(const Peer& from, const std::string& text) {
        ASSERT_TRUE(from.Send(game.address(), text));
        ASSERT_TRUE(testing::WaitReadable(game.net.GameSocket));
        ReceivePass(game.net);
    }
    // The id in `peer`'s "A" reply to a "J", or nullopt when the host stayed silent. Its first
    // "U" (one that carries no record) follows an answer, so that it gets state and chat.
    std::optional<int16_t> Join(const Peer& peer) {
        Deliver(peer, "J");
        // A "P" after the "J": its "V" arrives first when the "J" got no answer.
        Deliver(peer, "P");
        const auto first = peer.Receive();
        if (!first || first->empty() || (*first)[0] != 'A') return std::nullopt;
        // Left unread, it would be taken for the next message the test waits for.
        peer.Receive();  // the "V"
        Deliver(peer, "U000");
        return ParseJoinReply(*first);
    }
};

TEST_F(HostRole, JoinIdsAreLargestPlusOneAndARepeatedJoinKeepsItsId) {
    Peer bo, cy;
    game.clock.now = game.At(7000);
    EXPECT_EQ(Join(bo), 1);
    EXPECT_EQ(Join(cy), 2);
    // The same endpoint asks again, so it gets its old id and the table stays at three entries:
    // the host, bo and cy.
    EXPECT_EQ(Join(bo), 1);
    ASSERT_EQ(game.state.PlayerCount(), 3);
    const PlayerRecord& entry = game.state.Players[1];
    EXPECT_EQ(entry.Id, 1);
    EXPECT_EQ(entry.KilledBy, 1) << "no kill pending";
    EXPECT_TRUE(entry.Address.SameEndpoint(bo.address()));
    EXPECT_EQ(entry.Address.Family, AF_INET);
    EXPECT_EQ(entry.LastHeard, game.At(7000));
}

TEST_F(HostRole, IdOfTheLastPlayerIsGivenAgainAfterItLeft) {
    Peer bo, cy, dee;
    Join(bo);
    Join(cy);
    // FindPlayer turns the id into a table index, which is what RemovePlayer takes. With 2 gone
    // the largest id is 1, so the next join gets 2 again.
    RemovePlayer(game.state, FindPlayer(game.state, 2));
    EXPECT_EQ(Join(dee), 2);
    RemovePlayer(game.state, FindPlayer(game.state, 1));
    Peer eve;
    EXPECT_EQ(Join(eve), 3) << "one more than the largest id, not the gap";
}

TEST_F(HostRole, IdsStayWithinOneByteSoKilledByTravelsWhole) {
    for (int16_t id : {3, 255}) {
        const int k = AddPlayer(game.state, game.clock.now);
        game.state.Players[k].Id = id;
    }
    // The ids are now 0, 3 and 255. Largest plus one would be 256, which does not fit in a byte,
    // so the smallest unused id is given instead.
    EXPECT_EQ(NextPlayerId(game.state), 1);
    game.state.Players[1].Id = 1;  // ids 0, 1, 255
    EXPECT_EQ(NextPlayerId(game.state), 2);
    game.state.Players[2].Id = 254;
    // With ids 0, 1 and 254 the largest plus one still fits, so 255 is given although 2 is free.
    EXPECT_EQ(NextPlayerId(game.state), 255);
}

TEST_F(HostRole, JoinFromTheZeroAddressGetsNoEntryAndNoReply) {
    SocketAddress zero;
    HandleDatagram(game.net, "J", zero);
    // Here the family and port are real and only the IP is zero, so the refusal must rest on the
    // IP alone. Both datagrams are handed straight to HandleDatagram, with no sending socket
    // involved.
    SocketAddress zeroAddress = Peer().address();
    zeroAddress.Address = 0;
    HandleDatagram(game.net, "J", zeroAddress);
    EXPECT_EQ(game.state.PlayerCount(), 1);
}

TEST_F(HostRole, TwentyFourthPlayerIsNotAdmittedTheOthersStillAre) {
    std::vector<std::unique_ptr<Peer>> peers;
    // 22 clients and the host make 23 players, which fills the table. The host holds id 0, so
    // client i gets id i + 1.
    for (int i = 0; i < 22; ++i) {
        peers.push_back(std::make_unique<Peer>());
        ASSERT_EQ(Join(*peers.back()), i + 1);
    }
    ASSERT_EQ(game.state.PlayerCount(), kMaxStateRecords);
    Peer late;
    EXPECT_EQ(Join(late), std::nullopt);
    EXPECT_EQ(game.state.PlayerCount(), kMaxStateRecords);
    EXPECT_EQ(Join(*peers[5]), 6) << "a member's repeated J is still answered";

    SendPass(game.net);
    const auto state = peers[21]->Receive();
    ASSERT_TRUE(state);
    // A 4-byte head, "U" and a three-digit count, then 23 records of 55 bytes: 4 + 1265 = 1269.
    EXPECT_EQ(state->size(), 1269u);
    EXPECT_EQ(state->substr(0, 4), "U023");
}

TEST_F(HostRole, PingIsAnsweredWithTheCountAndTheFullHostName) {
    Peer bo, cy, lobby;
    Join(bo);
    Join(cy);
    Deliver(lobby, "P");
    // The count covers the host and two clients, but not the asker, which never joined. The name
    // is padded with spaces to 20 characters.
    EXPECT_EQ(lobby.Receive(), "V3|Ace" + std::string(17, ' '));
}

TEST_F(HostRole, BroadcastChatReachesEveryClientAndTheHostFeed) {
    Peer bo, cy;
    Join(bo);
    Join(cy);
    SendChat(game.net, "Ace: hi");
    EXPECT_EQ(bo.Receive(), "CAce: hi");
    EXPECT_EQ(cy.Receive(), "CAce: hi");
    ASSERT_EQ(game.state.MessageCount(), 1);
    EXPECT_EQ(game.state.MessageLines[0].Text, "Ace: hi");
}

TEST_F(HostRole, AloneTheHostSendsNoStateWithOneClientTwoRecords) {
    Peer bo;
    SendAllStates(game.net);
    // The sequence goes up even in a pass with nobody to send to, which is why the first message
    // bo sees carries 2.
    EXPECT_EQ(game.state.Players[0].Sequence, 1);
    Join(bo);
    SendAllStates(game.net);
    const auto message = bo.Receive();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->substr(0, 4), "U002");
    ASSERT_EQ(message->size(), 4u + 2 * 55);
    const auto read = ParseStateMessage(*message);
    WireScratch scratch{};
    LayWireRecord(scratch, read->Record(0));
    EXPECT_EQ(ReadWireRecord(scratch).Id, 0);
    EXPECT_EQ(ReadWireRecord(scratch).Sequence, 2);
    EXPECT_EQ(ReadWireRecord(scratch).Name, HoldName("Ace"));
    // The scratch buffer holds one record at a time, so the checks on the first record must come
    // before this line.
    LayWireRecord(scratch, read->Record(1));
    EXPECT_EQ(ReadWireRecord(scratch).Id, 1);
}

TEST(HostSendPass, ARefusedSendSkipsTheClientForThatPassOnlyAndIsCounted) {
    // Whatever the error, from a full queue to a link that is down for a moment (no route, a
    // firewall's EPERM): the player stays, and the next pass reaches it again.
    for (const int error : {EAGAIN, ENOBUFS, EHOSTUNREACH, ENETUNREACH, EPERM, ECONNREFUSED}) {
        SCOPED_TRACE(error);
        // A fresh host for each error starts SendFailures at zero again.
        HostGame host;
        Peer bo, cy;
        for (const Peer* peer : {&bo, &cy}) {
            ASSERT_TRUE(peer->Send(host.address(), "J"));
            ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
            ReceivePass(host.net);
            ASSERT_TRUE(peer->Receive());
            ASSERT_TRUE(peer->Send(host.address(), "U000"));  // its first "U"
            ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
            ReceivePass(host.net);
        }
        testing::FailSendsTo(bo.address().Port, error);
        SendAllStates(host.net);
        SendAllStates(host.net);
        // The faults are set by port and not on this host, so they are cleared before the
        // ASSERT_TRUE calls below can end the test early.
        testing::ClearSendFaults();
        // One failure for bo in each of the two passes. The sends to cy are not counted.
        EXPECT_EQ(host.net.SendFailures, 2);
        EXPECT_EQ(host.state.PlayerCount(), 3);
        EXPECT_GE(FindPlayer(host.state, 1), 0);
        const auto toCy = cy.Receive();
        ASSERT_TRUE(toCy) << "the client after it still gets the message";
        EXPECT_EQ(toCy->substr(0, 4), "U003");
        EXPECT_EQ(bo.Drain().size(), 0u);
        SendAllStates(host.net);
        const auto next = bo.Receive();
        ASSERT_TRUE(next) << "the next pass reaches the client again";
        EXPECT_EQ(next->substr(0, 4), "U003");
        EXPECT_EQ(host.net.SendFailures, 2);
    }
}

}  // namespace
}  // namespace voidrun
