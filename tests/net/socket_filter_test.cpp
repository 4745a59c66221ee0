// The host socket's kernel filter: "J" and "P" from anyone, "U" and "C" only from the table, and
// the receive buffer it asks for.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

using testing::HostGame;
using testing::Peer;

// Every datagram waiting on `fd` now, as texts.
std::vector<std::string> Waiting(int32_t fd) {
    std::vector<std::string> texts;
    SocketAddress from;
    while (testing::WaitReadable(fd, 100)) texts.push_back(ReceiveText(fd, from));
    return texts;
}

TEST(SocketFilter, StateAndChatPassOnlyFromTheListedAddressesAndPorts) {
    HostGame host;
    Peer player, stranger;
    const std::vector<SocketAddress> listed = {player.address()};
    ASSERT_TRUE(KeepKindsFrom(host.net.GameSocket, "JP", "UC", listed));
    for (const Peer* from : {&stranger, &player}) {
        for (const char* text : {"U001", "Chi", "J", "P", "A1", "xjunk", ""})
            ASSERT_TRUE(from->Send(host.address(), text));
    }
    const std::vector<std::string> expected = {"J", "P", "", "U001", "Chi", "J", "P", ""};
    EXPECT_EQ(Waiting(host.net.GameSocket), expected)
        << "the stranger shares the player's address, not its port";

    // Attached again with the stranger listed instead: the player's state is dropped now.
    const std::vector<SocketAddress> swapped = {stranger.address()};
    ASSERT_TRUE(KeepKindsFrom(host.net.GameSocket, "JP", "UC", swapped));
    ASSERT_TRUE(player.Send(host.address(), "U001"));
    ASSERT_TRUE(stranger.Send(host.address(), "U002"));
    EXPECT_EQ(Waiting(host.net.GameSocket), std::vector<std::string>{"U002"});
}

TEST(SocketFilter, AFilterForAFullTableStillFits) {
    HostGame host;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<SocketAddress> listed;
    for (int i = 0; i < kMaxStateRecords - 1; ++i) {
        peers.push_back(std::make_unique<Peer>());
        listed.push_back(peers.back()->address());
    }
    ASSERT_TRUE(KeepKindsFrom(host.net.GameSocket, "JP", "UC", listed));
    ASSERT_TRUE(peers.front()->Send(host.address(), "U1"));
    ASSERT_TRUE(peers.back()->Send(host.address(), "U2"));
    EXPECT_EQ(Waiting(host.net.GameSocket), (std::vector<std::string>{"U1", "U2"}));
}

// The host follows its table: a joiner's first "U" gets through at once, and a player who has
// left the table is filtered again at the next pass.
TEST(SocketFilter, TheHostRebuildsItAsTheTableChanges) {
    HostGame host;
    Peer bo, stranger;
    ASSERT_TRUE(stranger.Send(host.address(), "U000"));
    ASSERT_TRUE(bo.Send(host.address(), "J"));
    ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
    ReceivePass(host.net);
    ASSERT_EQ(host.state.PlayerCount(), 2) << "the stranger's U never came in";
    ASSERT_TRUE(bo.Send(host.address(), "U000"));
    ASSERT_TRUE(testing::WaitReadable(host.net.GameSocket));
    ReceivePass(host.net);
    EXPECT_FALSE(IsUnconfirmed(host.net, bo.address()));

    RemovePlayer(host.state, 1);  // silent for too long
    HostUpkeep(host.net);
    ASSERT_TRUE(bo.Send(host.address(), "U000"));
    ASSERT_TRUE(bo.Send(host.address(), "P"));
    EXPECT_EQ(Waiting(host.net.GameSocket), std::vector<std::string>{"P"});
}

TEST(SocketFilter, TheGameSocketAsksForAFourMegabyteReceiveBuffer) {
    HostGame host;
    int granted = 0;
    socklen_t length = sizeof granted;
    ASSERT_EQ(getsockopt(host.net.GameSocket, SOL_SOCKET, SO_RCVBUF, &granted, &length), 0);
    long limit = 0;
    std::ifstream("/proc/sys/net/core/rmem_max") >> limit;
    // The system reports twice what it grants (its own bookkeeping); without the privilege to
    // pass its limit the game gets the limit.
    EXPECT_GE(granted, std::min<long>(4L << 20, limit)) << "system limit " << limit;
}

}  // namespace
}  // namespace voidrun
