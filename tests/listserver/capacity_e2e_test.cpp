// The real program at the edges of its machine: few open files allowed, clients that never read
// a long list, and the addresses it can and cannot listen on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "sqlite_db.h"
#include "sqlite_game_store.h"
#include "support/list_server_fixture.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

using CapacityTest = ListServerTest;

constexpr uint32_t Loopback(uint8_t b, uint8_t c, uint8_t d) {
    return (127u << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

// CPU time the process has used, in clock ticks.
long CpuTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Started with few open files allowed, the server fits its connections to them, says so, and
// neither spins nor fails while far more clients wait than it may take in.
TEST_F(CapacityTest, AFewOpenFilesAreSharedOutAndManyWaitingClientsCostNoCpu) {
    if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit";
    for (const int files : {64, 100}) {
        SCOPED_TRACE(files);
        const std::string limit = "--nofile=" + std::to_string(files) + ":" + std::to_string(files);
        ServerProcess server(Db(), {"--max-connections-per-address", "1000"},
                             {"/usr/bin/prlimit", limit});
        ASSERT_TRUE(server.ok()) << server.Log();
        EXPECT_NE(
            server.Log().find(std::to_string(files) + " open files allowed: serving at most "),
            std::string::npos)
            << server.Log();
        const int port = server.port();
        ASSERT_EQ(List(port), "EMPTY");
        std::vector<int> waiting;
        for (int i = 0; i < 400; ++i) {
            const int fd = ConnectTo(port, Loopback(0, 91 + i / 200, 1 + i % 200));
            if (fd >= 0) waiting.push_back(fd);
        }
        EXPECT_EQ(waiting.size(), 400u);
        std::this_thread::sleep_for(300ms);
        const long before = CpuTicks(server.Pid());
        std::this_thread::sleep_for(1s);
        // A spinning event loop would burn a whole second per thread here.
        EXPECT_LT(CpuTicks(server.Pid()) - before, 30);
        for (const int fd : waiting) ::close(fd);
        EXPECT_TRUE(WaitUntil([&] { return List(port) == "EMPTY"; }, 60s));
        EXPECT_EQ(server.Log().find("game store"), std::string::npos) << server.Log();
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
}

// Puts `count` games straight into the database, in place of any it held; none is old enough to
// be pinged.
void SeedGames(const std::string& db_file, int count) {
    { SqliteGameStore create(db_file, 1); }
    SqliteConnection db(db_file);
    db.Exec("DELETE FROM games");
    db.Exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            std::to_string(count) +
            ") INSERT INTO games (name, address, added_ms, source) "
            "SELECT 'Game number ' || i, '10.1.' || (i / 250) || '.' || (i % 250 + 1), "
            "4000000000000, '' FROM n");
}

// The lobby's request in one piece is answered straight from the socket, the same request with
// one header more goes through the HTTP library: the reply is the same bytes either way, for a
// short list and for one far longer than a send buffer, and each request logs the same line.
TEST_F(CapacityTest, AListReplyIsTheSameBytesWhicheverWayTheRequestIsRead) {
    const std::string lobby = LobbyRequest("action=listgames");
    const size_t head_end = lobby.find("\r\n\r\n") + 2;
    const std::string requests[] = {
        lobby,
        lobby.substr(0, head_end) + "Accept-Language: en\r\n" + lobby.substr(head_end),
        "POST / HTTP/1.1\r\nHost: localhost\r\nUser-Agent: tool/8\r\nAccept: */*\r\n"
        "Content-Length: 16\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"
        "action=listgames",
        "POST / HTTP/1.1\r\nHost: localhost\r\nUser-Agent: tool/8\r\nAccept: */*\r\n"
        "Content-Length: 16\r\nContent-Type: text/plain\r\nAccept-Encoding: gzip\r\n\r\n"
        "action=listgames",
    };
    for (const int games : {3, 10000}) {
        SCOPED_TRACE(games);
        SeedGames(Db(), games);
        auto server = Start();
        ASSERT_TRUE(server->ok());
        const int port = server->port();
        std::vector<HttpReply> replies;
        for (const std::string& request : requests) {
            replies.push_back(SendRaw(port, request));
            replies.push_back(SendRaw(port, request, true));
        }
        const std::string body = replies.front().Body();
        EXPECT_EQ(Records(body).size(), static_cast<size_t>(games));
        EXPECT_NE(
            replies.front().raw.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
            std::string::npos);
        for (size_t i = 0; i < replies.size(); ++i) {
            EXPECT_TRUE(replies[i].closed) << i;
            EXPECT_TRUE(replies[i].raw == replies.front().raw)
                << i << ": " << replies[i].raw.substr(0, 200);
        }
        const std::string line = " listgames LIST (" + std::to_string(games) + " games)\n";
        const auto logged = [&] {
            const std::string log = server->Log();
            size_t count = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
                ++count;
            }
            return count;
        };
        EXPECT_TRUE(WaitUntil([&] { return logged() >= replies.size(); }, 30s));
        EXPECT_EQ(server->Stop(SIGTERM), 0);
        EXPECT_EQ(logged(), replies.size()) << server->Log();
    }
}

// A list reply far longer than a connection's send buffer: clients that never read it hold
// only that buffer each, the rest waits in the one shared reply.
TEST_F(CapacityTest, ClientsThatNeverReadALongListHoldOnlyASmallSendBufferEach) {
    if (::access("/usr/bin/ss", X_OK) != 0) GTEST_SKIP() << "needs ss";
    SeedGames(Db(), 10000);
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    const size_t reply_size = List(port).size();
    ASSERT_GT(reply_size, 200000u);

    constexpr int kClients = 20;
    std::vector<int> readers;
    const std::string request = LobbyRequest("action=listgames");
    for (int i = 0; i < kClients; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        readers.push_back(fd);
    }
    // The server's side of each connection, as the system sees it: "State Recv-Q Send-Q local
    // peer"; a socket the server has closed keeps its unsent bytes too.
    size_t largest = 0;
    int seen = 0;
    WaitUntil(
        [&] {
            const std::string command =
                "ss -tnH state connected '( sport = :" + std::to_string(port) + " )' 2>/dev/null";
            FILE* out = ::popen(command.c_str(), "r");
            if (!out) return false;
            char line[512];
            seen = 0;
            largest = 0;
            while (std::fgets(line, sizeof line, out)) {
                std::istringstream fields(line);
                std::string state;
                size_t recv_q = 0, send_q = 0;
                // The connection of the first list request, done with, is left out.
                if (fields >> state >> recv_q >> send_q && state != "TIME-WAIT") {
                    ++seen;
                    largest = std::max(largest, send_q);
                }
            }
            ::pclose(out);
            return seen == kClients && largest > 0;
        },
        30s);
    EXPECT_EQ(seen, kClients);
    EXPECT_GT(largest, 0u);
    EXPECT_LT(largest, 100000u) << "of a reply of " << reply_size << " bytes";
    for (const int fd : readers) ::close(fd);
    EXPECT_EQ(List(port).size(), reply_size);
}

// IPv4 on one IPv6 socket: the client's address as IPv4, as the limits and the log count it.
TEST_F(CapacityTest, ListensOnIpv6AndNamesAndSaysWhatIsWrongWithAnAddress) {
    bool v6_checked = false;
    {
        const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 at{};
        at.sin6_family = AF_INET6;
        at.sin6_addr = in6addr_loopback;
        const bool v6 =
            probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        if (probe >= 0) ::close(probe);
        if (v6) {
            v6_checked = true;
            auto both = Start({"--listen", "::"});
            ASSERT_TRUE(both->ok()) << both->Log();
            EXPECT_NE(both->Log().find("listening on [::]:"), std::string::npos);
            EXPECT_EQ(Add(both->port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
            EXPECT_TRUE(both->Logged(" 127.0.0.1:")) << both->Log();
            both->Stop(SIGTERM);

            auto only = Start({"--listen", "::1"});
            ASSERT_TRUE(only->ok()) << only->Log();
            const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            at.sin6_port = htons(static_cast<uint16_t>(only->port()));
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
            const std::string request = LobbyRequest("action=listgames");
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::string reply;
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
            ::close(fd);
            EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "127.0.84.1|Alpha;");
            EXPECT_TRUE(only->Logged("[::1]:")) << only->Log();
        }
    }
    auto named = Start({"--listen", "localhost"});
    ASSERT_TRUE(named->ok()) << named->Log();
    EXPECT_EQ(List(named->port()).find("Alpha") == std::string::npos, !v6_checked);

    // An address of no interface here (a documentation address; nothing is sent to it).
    const RunResult elsewhere =
        RunListServer({"--listen", "192.0.2.1", "--port", "80", "--db", dir_.File("other.db")});
    EXPECT_EQ(elsewhere.exit_code, 1);
    EXPECT_NE(elsewhere.output.find("cannot listen on 192.0.2.1:80: Cannot assign requested"),
              std::string::npos)
        << elsewhere.output;
    EXPECT_EQ(elsewhere.output.find("ports below 1024"), std::string::npos) << elsewhere.output;
}

}  // namespace
}  // namespace voidrun::listserver::testing
