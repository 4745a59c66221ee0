// The socket layer on real loopback sockets: datagram limits, bytes, addresses, binds, failures.
#include "net/socket_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "loopback.h"

namespace voidrun {
namespace {

using testing::LoopbackAddressOf;
using testing::Peer;

class SocketLayer : public ::testing::Test {
  protected:
    void SetUp() override {
        receiver = OpenSocket(SocketType::Datagram);
        ASSERT_NE(receiver, kNoSocket);
        ASSERT_FALSE(BindSocket(receiver, 0));
        to = LoopbackAddressOf(receiver);
    }
    void TearDown() override { CloseSocket(receiver); }
    // The next datagram at `receiver`, waiting for it to arrive.
    std::string Next() {
        EXPECT_TRUE(testing::WaitReadable(receiver));
        return ReceiveText(receiver, from);
    }

    // Stays kNoSocket until SetUp has opened the socket.
    int32_t receiver = kNoSocket;
    SocketAddress to;
    SocketAddress from;
    Peer sender;
};

TEST_F(SocketLayer, DatagramSocketIsNonBlockingAndNothingWaitingGivesTheEmptyText) {
    EXPECT_NE(fcntl(receiver, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ReceiveText(receiver, from), "");
    const int32_t stream = OpenSocket(SocketType::Stream);
    ASSERT_NE(stream, kNoSocket);
    EXPECT_EQ(fcntl(stream, F_GETFL) & O_NONBLOCK, 0) << "a stream socket stays as opened";
    CloseSocket(stream);
}

TEST_F(SocketLayer, DatagramOfThirteenHundredBytesArrivesWholeOneByteMoreIsLost) {
    ASSERT_TRUE(sender.Send(to, std::string(1300, 'x')));
    EXPECT_EQ(Next(), std::string(1300, 'x'));
    EXPECT_TRUE(from.SameEndpoint(sender.address()));

    ASSERT_TRUE(sender.Send(to, std::string(1301, 'y')));
    // A second, short datagram shows what became of the long one: had it stayed queued, the second
    // Next() would meet it again instead of "after".
    ASSERT_TRUE(sender.Send(to, "after"));
    EXPECT_EQ(Next(), "") << "the long datagram is a failed receive, not its first 1300 bytes";
    EXPECT_EQ(Next(), "after") << "and it is gone from the queue";
}

TEST_F(SocketLayer, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    // The zero byte comes first, so any handling of the text as a zero-terminated string would
    // lose everything. The size is checked before the content for that reason.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    ASSERT_TRUE(SendText(sender.fd(), to, all));
    const std::string back = Next();
    ASSERT_EQ(back.size(), 256u);
    EXPECT_EQ(back, all);
}

TEST_F(SocketLayer, ZeroLengthDatagramGivesTheEmptyTextAndTheNextOneFollows) {
    ASSERT_TRUE(sender.Send(to, ""));
    // An empty text can also mean that nothing was waiting. The "P" behind it shows that the empty
    // datagram was really taken from the queue and did not block what follows.
    ASSERT_TRUE(sender.Send(to, "P"));
    EXPECT_EQ(Next(), "");
    EXPECT_EQ(Next(), "P");
}

TEST_F(SocketLayer, SendToTheAllZeroAddressFailsAndSendsNothing) {
    // Linux would deliver a datagram for 0.0.0.0 to this machine: to `receiver`, here.
    SocketAddress zero;
    EXPECT_FALSE(SendText(sender.fd(), zero, "lost"));
    // With a valid port and only the address zero, the refusal is shown to depend on the address
    // alone.
    SocketAddress zeroAddressRightPort = to;
    zeroAddressRightPort.Address = 0;
    EXPECT_FALSE(SendText(sender.fd(), zeroAddressRightPort, "lost"));
    // Datagrams are read in the order they came in, so an earlier one that had slipped through
    // would be read in place of the marker.
    ASSERT_TRUE(sender.Send(to, "marker"));
    EXPECT_EQ(Next(), "marker") << "nothing arrived before the marker";
}

TEST_F(SocketLayer, SendOnAClosedSocketFails) {
    const int32_t closed = OpenSocket(SocketType::Datagram);
    CloseSocket(closed);
    EXPECT_FALSE(SendText(closed, to, "x"));
    EXPECT_EQ(ReceiveText(closed, from), "");
}

TEST(MakeAddress, FillsFamilyPortAndAddressInNetworkOrder) {
    SocketAddress address;
    address.Zero[3] = 9;
    ASSERT_FALSE(MakeAddress(address, 28808, "192.168.1.20", kNoAddress));
    EXPECT_EQ(address.Family, AF_INET);
    EXPECT_EQ(address.Port, htons(28808));
    EXPECT_EQ(address.Address, htonl(0xC0A80114));
    EXPECT_EQ(address.Zero, (std::array<uint8_t, 8>{}));
}

TEST(MakeAddress, AReadyAddressIsTakenAsGivenAndTheTextIgnored) {
    SocketAddress address;
    ASSERT_FALSE(MakeAddress(address, 80, "", htonl(0x0A000001)));
    EXPECT_EQ(address.Address, htonl(0x0A000001));
    ASSERT_FALSE(MakeAddress(address, 80, "not an address", htonl(0x0A000002)));
    EXPECT_EQ(address.Address, htonl(0x0A000002));
}

TEST(MakeAddress, TextThatIsNotDottedIPv4FailsNamingTheText) {
    for (const std::string host : {"255.255.255.255", "localhost", "", "1.2.3", "1.2.3.4.5",
                                   "256.1.1.1", "1.2.3.1000", "01.2.3.4", "1..3.4", " 1.2.3.4",
                                   "1.2.3.4 ", "1.2.3.4:28808", "0x7f.0.0.1", "-1.2.3.4"}) {
        SocketAddress address;
        const NetOutcome failure = MakeAddress(address, 28808, host, kNoAddress);
        ASSERT_TRUE(failure) << host;
        EXPECT_EQ(failure->failure, NetFailure::NoDottedAddress) << host;
        EXPECT_EQ(failure->host, host);
    }
}

TEST_F(SocketLayer, KindFilterDropsOtherFirstBytesBeforeTheyAreQueuedAndKeepsEmptyDatagrams) {
    ASSERT_TRUE(KeepOnlyKinds(receiver, "JU"));
    // Only the first byte decides and case counts: "U001rest" passes, "jlower" does not. A lone
    // zero byte is a datagram of length one, not an empty one, and is dropped.
    const std::string sent[] = {
        "Xjunk", "J", "", "jlower", std::string(1, '\0'), "U001rest", std::string(1299, 'Q'),
        "Jlast"};
    for (const std::string& text : sent) ASSERT_TRUE(sender.Send(to, text));
    std::vector<std::string> got;
    while (testing::WaitReadable(receiver, 200)) {
        std::array<char, 2048> buffer;
        // Plain recv is used because its length tells an empty datagram (0) from a failed receive
        // (-1), where ReceiveText gives the empty text for both.
        const ssize_t length = recv(receiver, buffer.data(), buffer.size(), 0);
        ASSERT_GE(length, 0);
        got.emplace_back(buffer.data(), static_cast<std::size_t>(length));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"J", "", "U001rest", "Jlast"}));

    // Far more junk than the receive buffer holds takes none of its room.
    for (int i = 0; i < 20000; ++i) ASSERT_TRUE(sender.Send(to, std::string(100, 'x')));
    ASSERT_TRUE(sender.Send(to, "Jafter the flood"));
    // If even one of the junk datagrams had been queued, it would be read here first.
    EXPECT_EQ(Next(), "Jafter the flood");
}

TEST(MakeAddress, EdgesOfTheDottedForm) {
    // Zero is a valid result, which is why a text that does not parse gives nullopt rather than 0.
    EXPECT_EQ(ParseDottedIPv4("0.0.0.0"), 0u);
    EXPECT_EQ(ParseDottedIPv4("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ParseDottedIPv4("255.255.255.254"), htonl(0xFFFFFFFE));
    EXPECT_EQ(ParseDottedIPv4("1.2.3.4."), std::nullopt);
}

TEST(BindSocket, PortHeldByAnotherSocketFailsNamingThePort) {
    Peer holder;  // holds a loopback port
    const uint16_t port = ntohs(holder.address().Port);
    const int32_t socket = OpenSocket(SocketType::Datagram);
    const NetOutcome failure = BindSocket(socket, port);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->failure, NetFailure::PortTaken);
    EXPECT_EQ(failure->port, port);
    CloseSocket(socket);
}

}  // namespace
}  // namespace voidrun
