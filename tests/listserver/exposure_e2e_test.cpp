// The real program facing hostile clients over loopback: floods, slow connections, malformed HTTP,
// names and escapes no lobby sends, the limits per client address, and what reaches the log.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/list_server_fixture.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

// Under AddressSanitizer the server keeps freed memory in quarantine, and under ThreadSanitizer
// every address its threads touch grows a shadow of several times its size, so there its resident
// size says nothing about what a flood cost; there only the cut-off is checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentSizeMeansMemoryUse = false;
#else
constexpr bool kResidentSizeMeansMemoryUse = true;
#endif

// No game here is old enough to be pinged (the grace period is the default 30 s).
using ExposureTest = ListServerTest;

constexpr uint32_t Loopback(uint8_t c, uint8_t d) {
    return (127u << 24) | (0u << 16) | (uint32_t{c} << 8) | d;
}

// Sends header lines on one connection until the server stops taking them (at most `limit`
// bytes); how many went out, counting what the sockets' buffers took in.
size_t FloodHeaders(int port, size_t limit) {
    const int fd = ConnectTo(port);
    if (fd < 0) return 0;
    int small = 16384;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string chunk = "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\n";
    while (chunk.size() < 64 * 1024) chunk += "X-Pad: " + std::string(1000, 'a') + "\r\n";
    size_t sent = 0;
    while (sent < limit) {
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(fd);
    return sent;
}

TEST_F(ExposureTest, AHeaderFloodIsRefusedEarlyAndCostsNoMemory) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(List(port), "EMPTY");
    const long idle_kb = server->ResidentKb();
    ASSERT_GT(idle_kb, 0);

    // One connection is cut off within its first megabyte, buffers included.
    EXPECT_LT(FloodHeaders(port, 64u << 20), 1u << 20);
    // 100 MB more over many connections, then the memory is where it was.
    size_t total = 0;
    for (int i = 0; i < 2000 && total < (100u << 20); ++i) {
        total += FloodHeaders(port, 1u << 20);
        server->Log();  // keeps the pipe of its log from filling up
    }
    EXPECT_GE(total, 100u << 20);
    const long after_kb = server->ResidentKb();
    if (kResidentSizeMeansMemoryUse) {
        EXPECT_LT(after_kb, idle_kb + 10 * 1024) << "idle " << idle_kb << " KB";
    }
    EXPECT_EQ(List(port), "EMPTY");
}

// Slow clients hold connections, never the threads that answer: real requests are served all the
// while, and every slow connection is ended once its time for the whole request is up.
TEST_F(ExposureTest, SlowConnectionsNeitherStopRealRequestsNorStayForever) {
    auto server = Start({"--request-timeout", "3", "--max-connections-per-address", "500"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    std::vector<int> slow;
    for (int i = 0; i < 100; ++i) {
        const int fd = ConnectTo(port);
        ASSERT_GE(fd, 0);
        ::send(fd, "POST /listserver.php HTTP/1.1\r\nX-Slow: ", 39, MSG_NOSIGNAL);
        slow.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done.load()) {
            for (int fd : slow) ::send(fd, "a", 1, MSG_NOSIGNAL);
            for (int i = 0; i < 10 && !done.load(); ++i) std::this_thread::sleep_for(50ms);
        }
    });
    for (int i = 0; i < 20; ++i) EXPECT_EQ(List(port), "EMPTY") << i;

    // Each slow connection is closed by the server (recv gives 0 or an error), in spite of its
    // steady trickle. The trickle keeps sending on all of them meanwhile, so they are closed here
    // only after it stopped: a closed number could come back as another socket under it.
    std::vector<bool> ended(slow.size(), false);
    const bool all_ended = WaitUntil(
        [&] {
            for (std::size_t i = 0; i < slow.size(); ++i) {
                if (ended[i]) continue;
                char c;
                const ssize_t n = ::recv(slow[i], &c, 1, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ended[i] = true;
            }
            return std::all_of(ended.begin(), ended.end(), [](bool e) { return e; });
        },
        30s);
    done.store(true);
    trickle.join();
    for (int fd : slow) ::close(fd);
    EXPECT_TRUE(all_ended);
    EXPECT_EQ(List(port), "EMPTY");
}

// Whether the server has closed connection `fd` (the client sees the end or a reset).
bool ClosedByServer(int fd) {
    char byte = 0;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Four connections are held open (their time to send a request is an hour, so the server never
// closes them for being slow), and a fifth from the same address must be closed as soon as it is
// accepted, before it could send anything. On a loaded machine the server may take in a fifth
// before the last of the four (each event thread accepts from a socket of its own), and turn
// that one away instead: the client then opens it anew, and gives up a fifth that was served
// after a while, until the four are in and a fifth is turned away.
TEST_F(ExposureTest, ConnectionsPerClientAddressAreCapped) {
    auto server = Start({"--max-connections-per-address", "4", "--request-timeout", "3600"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) held.push_back(ConnectTo(port));
    const auto turned_away = [&] {
        for (int& fd : held) {
            if (fd >= 0 && !ClosedByServer(fd)) continue;
            if (fd >= 0) ::close(fd);
            fd = ConnectTo(port);
        }
        const int fd = ConnectTo(port);
        if (fd < 0) return false;
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        const bool closed = n == 0 || (n < 0 && errno == ECONNRESET);
        ::close(fd);
        return closed && std::none_of(held.begin(), held.end(),
                                      [](int h) { return h < 0 || ClosedByServer(h); });
    };
    EXPECT_TRUE(WaitUntil(turned_away, 60s));
    // Another address is still served.
    EXPECT_EQ(Post(port, "action=listgames", Loopback(84, 50)), "EMPTY");
    for (int fd : held) {
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(WaitUntil([&] { return List(port) == "EMPTY"; }, 60s));
}

// Requests only a broken or hostile client sends; the body of each reply, "" for none.
TEST_F(ExposureTest, MalformedHttpIsRefusedAndAHalfClosedRequestIsAnswered) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    const std::string head = "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\n";
    struct Case {
        std::string request;
        std::string status;
        std::string body;
    } cases[] = {
        {head + "Content-Length: 16x\r\n\r\naction=listgames", "HTTP/1.1 400", ""},
        {head + "Content-Length: +16\r\n\r\naction=listgames", "HTTP/1.1 400", ""},
        {head + "Content-Length: 16\r\nContent-Length: 16\r\n\r\naction=listgames", "HTTP/1.1 200",
         "ERR"},
        {head + "Content-Length: 16\r\nContent-Length: 5\r\n\r\naction=listgames", "HTTP/1.1 200",
         "ERR"},
        {head + std::string("X-Nul: a\0b\r\n", 12) + "Content-Length: 16\r\n\r\naction=listgames",
         "", ""},
        {head + "Transfer-Encoding: chunked\r\n\r\n10\r\naction=listgames\r\n0\r\n\r\n", "", ""},
        {head + "Content-Length: 16\r\n\r\naction=listgames", "HTTP/1.1 200", "EMPTY"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = SendRaw(port, c.request);
        EXPECT_TRUE(reply.closed) << c.request;
        if (!c.status.empty()) {
            EXPECT_EQ(reply.StatusLine().substr(0, 12), c.status) << c.request;
        }
        if (c.body.empty()) {
            EXPECT_NE(reply.Body(), "EMPTY") << c.request;
        } else {
            EXPECT_EQ(reply.Body(), c.body) << c.request;
        }
    }
    // A client that shuts its sending side after the request still gets the answer.
    const HttpReply half = SendRaw(port, LobbyRequest("action=listgames"), true);
    EXPECT_TRUE(half.closed);
    EXPECT_EQ(half.Body(), "EMPTY");
    const HttpReply half_add =
        SendRaw(port, LobbyRequest("action=addgame&gamename=Alpha&gameip=127%2E0%2E84%2E1"), true);
    EXPECT_EQ(half_add.Body(), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.84.1|Alpha;");
}

// A NUL anywhere in the head is refused, however the parser would have cut the line; blanks, a
// query and escapes that a proxy or another client writes are no NUL.
TEST_F(ExposureTest, ANulInTheHeadIsRefusedAndNothingElseIsTakenForOne) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    const std::string rest = "Content-Length: 16\r\n\r\naction=listgames";
    const auto request = [&](const std::string& line, const std::string& headers) {
        return line + "\r\nHost: localhost\r\n" + headers + rest;
    };
    const std::string line = "POST /listserver.php HTTP/1.1";
    struct Case {
        std::string request;
        std::string body;
    } cases[] = {
        {request("POST /listserver.php? HTTP/1.1", ""), "EMPTY"},
        {request("POST /listserver.php?a=b&c HTTP/1.1", ""), "EMPTY"},
        {request("POST /listserver%2Ephp HTTP/1.1", ""), "EMPTY"},
        {request("POST  /listserver.php HTTP/1.1", ""), "EMPTY"},
        {request(line, "X-Two:  blanks\r\n"), "EMPTY"},
        {request(line, "X-Tab:\tand blanks after  \r\n"), "EMPTY"},
        {request(line, "X-Empty:\r\n"), "EMPTY"},
        {request(line, std::string("X-Nul: a\0b\r\n", 12)), "ERR"},
        {request(line, std::string("X-Nul: ab\0\r\n", 12)), "ERR"},
        {request(line, std::string("X-Nul:\0ab\r\n", 11)), "ERR"},
        {request(std::string("POST /listserver.php\0x HTTP/1.1", 31), ""), "ERR"},
        {request(std::string("POST /listserver.php?a\0b HTTP/1.1", 33), ""), "ERR"},
        {std::string("POST /listserver.php HTTP/1.1\r\nHost: a\0b\r\n", 42) + rest, "ERR"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = SendRaw(port, c.request);
        EXPECT_TRUE(reply.closed) << c.request;
        EXPECT_EQ(reply.Body(), c.body) << c.request;
    }
}

TEST_F(ExposureTest, OnlyTheLobbysNamesEscapesAndProbeableAddressesAreAccepted) {
    auto server = Start({"--max-games-per-address", "100"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    const std::string thirty(30, 'x');
    struct Case {
        std::string name;
        std::string ip;
        std::string reply;
    } cases[] = {
        // One host address holds one game: every accepted game has an address of its own.
        {"Big+Fight", "127%2E0%2E84%2E1", "SUCCESS"},
        {"Night+Raid+", "127%2E0%2E84%2E2", "SUCCESS"},
        {thirty, "127%2E0%2E84%2E3", "SUCCESS"},
        {thirty + "x", "127%2E0%2E84%2E1", "ERR"},
        {"100%25", "127%2E0%2E84%2E1", "ERR"},
        {"100%", "127%2E0%2E84%2E1", "ERR"},
        {"a%2Bb", "127%2E0%2E84%2E1", "ERR"},
        {"a%20b", "127%2E0%2E84%2E1", "ERR"},
        {"Game2", "127%2E0%2E84%2E1", "ERR"},
        {"Caf\xE9", "127%2E0%2E84%2E1", "ERR"},
        {"Dots", "127%2e0%2e84%2e4", "ERR"},  // the lobby writes "%2E"
        {"Dots", "127.0.84.4", "SUCCESS"},    // a dot needs no escape
        {"Bcast", "127%2E255%2E255%2E255", "ERR"},
        {"Bcast", "255%2E255%2E255%2E255", "ERR"},
        {"Bcast", "0%2E1%2E2%2E3", "ERR"},
        {"Bcast", "224%2E0%2E0%2E1", "ERR"},
        {"Bcast", "240%2E0%2E0%2E1", "ERR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Add(port, c.name, c.ip), c.reply) << c.name << " at " << c.ip;
    }
    EXPECT_EQ(List(port), "127.0.84.1|Big Fight;=127.0.84.2|Night Raid ;=127.0.84.3|" + thirty +
                              ";=127.0.84.4|Dots;");
    // Removal lists follow the same rules: one bad name refuses the request.
    EXPECT_EQ(Remove(port, "Big+Fight|100%25"), "ERR");
    EXPECT_EQ(Remove(port, "Big+Fight|a%2Bb"), "ERR");
}

// On a network whose address was given no broadcast address (the system then reports the
// interface's own address in its place), a game hosted at that address is listed; the network's
// broadcast address is still refused. In a network namespace of the test's own, entered by one
// thread, which starts the server and sends the requests from in there.
TEST_F(ExposureTest, AHostsOwnAddressIsNoBroadcastAddressWhereNoneWasSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    std::thread inside([&] {
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0) << std::strerror(errno);
        ASSERT_EQ(std::system("ip link set lo up && ip link add vr25a type veth peer name vr25b && "
                              "ip addr add 10.219.0.5/24 dev vr25a && ip link set vr25a up && "
                              "ip link set vr25b up"),
                  0);
        auto server = Start();
        ASSERT_TRUE(server->ok());
        const int port = server->port();
        EXPECT_EQ(Add(port, "Here", "10%2E219%2E0%2E5"), "SUCCESS") << server->Log();
        EXPECT_EQ(Add(port, "Everyone", "10%2E219%2E0%2E255", kOtherLobby), "ERR");
        EXPECT_EQ(List(port), "10.219.0.5|Here;");
    });
    inside.join();
}

TEST_F(ExposureTest, GamesPerClientAddressAndInAllAreLimited) {
    auto server = Start({"--max-games-per-address", "2", "--max-games", "3"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    // Each game at a host address of its own (named after the game's host number).
    const auto add_from = [&](const std::string& name, int host, uint32_t from) {
        return Post(
            port,
            "action=addgame&gamename=" + name + "&gameip=127%2E0%2E84%2E" + std::to_string(host),
            from);
    };
    EXPECT_EQ(add_from("Aa", 1, Loopback(84, 61)), "SUCCESS");
    EXPECT_EQ(add_from("Bb", 2, Loopback(84, 61)), "SUCCESS");
    EXPECT_EQ(add_from("Cc", 3, Loopback(84, 61)), "ERR");
    EXPECT_EQ(add_from("Cc", 3, Loopback(84, 62)), "SUCCESS");
    EXPECT_EQ(add_from("Dd", 4, Loopback(84, 63)), "ERR");
    EXPECT_EQ(add_from("Aa", 4, Loopback(84, 63)), "EXISTS");
    EXPECT_EQ(List(port), "127.0.84.1|Aa;=127.0.84.2|Bb;=127.0.84.3|Cc;");
}

TEST_F(ExposureTest, TheLogHoldsOnlyPrintableText) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    Post(port, "action=addgame&gamename=Caf\xE9&gameip=127%2E0%2E84%2E1");
    Post(port, "action=addgame&gamename=Red\x1B[31m&gameip=127%2E0%2E84%2E1");
    Post(port, "action=\x9B\xFF\x7F");
    SendRaw(port,
            "POST /listserver.php HTTP/1.1\r\nX-\xC3\xA9: \x1B\r\nContent-Length: 16x\r\n\r\n");
    ASSERT_EQ(server->Stop(SIGTERM), 0);
    const std::string log = server->Log();
    for (const char c : log) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (u >= 0x20 && u < 0x7F)) << "byte " << static_cast<int>(u);
    }
}

}  // namespace
}  // namespace voidrun::listserver::testing
