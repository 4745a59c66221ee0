// The real program's pings under abuse: hosts it cannot reach, lost replies, requests that try to
// steer its datagrams, and a shutdown in the middle of a long sweep.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "sqlite_game_store.h"
#include "support/list_server_fixture.h"
#include "support/udp_responder.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

// Live hosts are responders on 127.0.87.x:28808; nothing listens on the silent addresses.
using PingAbuseTest = ListServerTest;

// A game that got into the list before addresses were checked this strictly: the file is written
// directly, as an older server left it.
void ListDirectly(const std::string& db, const std::string& name, const std::string& address) {
    SqliteGameStore store(db, 1);
    ASSERT_EQ(store.Insert(name, address, 0), InsertResult::Added);
}

// An address listed before the checks were this strict can never be pinged: it is dropped.
TEST_F(PingAbuseTest, AListedAddressThatCanNeverBePingedIsDropped) {
    ListDirectly(Db(), "Bcast", "127.255.255.255");
    auto server = Start({"--grace", "0", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(List(port), "127.255.255.255|Bcast;");
    EXPECT_EQ(Remove(port, "Bcast"), "SUCCESS");
    EXPECT_EQ(List(port), "EMPTY");
}

// Whether the system has a route to `address`; asking sends nothing.
bool Routable(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(28808);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return ok;
}

// A host the datagram cannot even be sent to (here: no route to it) is as good as silent.
TEST_F(PingAbuseTest, AHostTheDatagramCannotBeSentToCountsAsSilent) {
    // Only where no datagram could leave this machine: in a network namespace of the tests' own.
    if (Routable("10.255.1.2")) GTEST_SKIP() << "needs a network without a route to 10.0.0.0/8";
    auto server = Start({"--grace", "0", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Away", "10%2E255%2E1%2E2"), "SUCCESS");
    EXPECT_EQ(Remove(port, "Away"), "SUCCESS");
    EXPECT_EQ(List(port), "EMPTY");
}

// The host's first round of replies is lost, and after it every other one. Re-adding its name
// again and again (each add forces a check once the last answer is stale) must never take the
// name over; a host that really is gone loses it after two silent checks.
TEST_F(PingAbuseTest, ALiveGamesNameIsNotTakenOverWhenRepliesAreLost) {
    UdpResponder lossy("127.0.87.10", [](int n) { return n >= 3 && n % 2 == 1; });
    ASSERT_TRUE(lossy.ok()) << lossy.error();
    auto server = Start({"--grace", "0", "--confirm-silence", "2", "--pings-per-address", "1000"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Alpha", "127%2E0%2E87%2E10"), "SUCCESS");
    ASSERT_EQ(Add(port, "Beta", "127%2E0%2E87%2E201"), "SUCCESS");

    // Until the lossy host has been asked well past the confirmation time (answers are reused
    // for 5 s, so this spans several checks), every attempt on its name fails.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int attempts = 0;
    while (lossy.pings() < 9 && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(Add(port, "Alpha", "127%2E0%2E87%2E99"), "EXISTS") << "after " << lossy.pings();
        ++attempts;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(lossy.pings(), 9);
    EXPECT_GT(attempts, 20);
    // The silent host's name goes once it was silent twice, far enough apart.
    EXPECT_TRUE(
        WaitUntil([&] { return Add(port, "Beta", "127%2E0%2E87%2E98") == "SUCCESS"; }, 30s));
    EXPECT_EQ(List(port), "127.0.87.10|Alpha;=127.0.87.98|Beta;");
}

TEST_F(PingAbuseTest, OneClientAddressCanHaveOnlySoManyHostsPinged) {
    auto server = Start({"--grace", "0", "--confirm-silence", "0", "--pings-per-address", "2",
                         "--ping-period", "3600"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    for (const char* name : {"Aa", "Bb", "Cc", "Dd"}) {
        ASSERT_EQ(Add(port, name, std::string("127%2E0%2E87%2E") + std::to_string(name[0])),
                  "SUCCESS");
    }
    // All four are silent; only two of them may be pinged for this address.
    EXPECT_EQ(Remove(port, "Aa|Bb|Cc|Dd"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.87.67|Cc;=127.0.87.68|Dd;");
    EXPECT_EQ(Remove(port, "Cc|Dd"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.87.67|Cc;=127.0.87.68|Dd;");
}

// A long list of names that are not listed costs a lookup each, like real ones: past the first
// 64 names of a request nothing is looked at.
TEST_F(PingAbuseTest, EveryNameOfARemovalRequestCountsTowardItsChecks) {
    auto server = Start({"--grace", "0", "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Real", "127%2E0%2E87%2E202"), "SUCCESS");
    std::string names;
    for (int i = 0; i < 64; ++i) {
        names += std::string("Ghost") + static_cast<char>('a' + i / 26) +
                 static_cast<char>('a' + i % 26) + "|";
    }
    EXPECT_EQ(Remove(port, names + "Real"), "SUCCESS");
    EXPECT_EQ(List(port), "127.0.87.202|Real;");
    EXPECT_EQ(Remove(port, "Real"), "SUCCESS");
    EXPECT_EQ(List(port), "EMPTY");
}

// 600 silent hosts and a window of 10 s per batch of 256: the sweep would take half a minute.
// SIGTERM ends it at once, and nothing is dropped for the checks it cut short.
TEST_F(PingAbuseTest, SigtermStopsASweepAtOnceAndDropsNothing) {
    UdpResponder first("127.0.87.1");
    ASSERT_TRUE(first.ok()) << first.error();
    {
        SqliteGameStore store(Db(), 1);
        ASSERT_EQ(store.Insert("First", "127.0.87.1", 0), InsertResult::Added);
        for (int i = 0; i < 600; ++i) {
            const std::string name = std::string("Silent") + static_cast<char>('a' + i / 26 / 26) +
                                     static_cast<char>('a' + i / 26 % 26) +
                                     static_cast<char>('a' + i % 26);
            const std::string address =
                "127.0." + std::to_string(88 + i / 250) + "." + std::to_string(i % 250 + 1);
            ASSERT_EQ(store.Insert(name, address, 0), InsertResult::Added);
        }
    }
    auto server = Start({"--grace", "0", "--sweep-interval", "1", "--probe-window", "10000",
                         "--confirm-silence", "0"});
    ASSERT_TRUE(server->ok());
    ASSERT_TRUE(WaitUntil([&] { return first.pings() > 0; }, 30s)) << "no sweep began";
    // Stop waits 10 s at most before it kills; a sweep that ran on would take 30 s.
    EXPECT_EQ(server->Stop(SIGTERM), 0) << server->Log();
    SqliteGameStore store(Db(), 1);
    EXPECT_EQ(store.ListGames().size(), 601u);
}

// Removal requests for silent hosts each wait a whole probe window; with more of them than there
// are workers for checks, a plain add (nothing to ping) is still answered at once.
TEST_F(PingAbuseTest, RemovalsOfSilentHostsDoNotKeepAPlainAddWaiting) {
    auto server = Start(
        {"--grace", "0", "--confirm-silence", "0", "--threads", "2", "--probe-window", "1500"});
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    constexpr int kRemovals = 8;
    for (int i = 0; i < kRemovals; ++i) {
        ASSERT_EQ(Add(port, std::string("Silent") + static_cast<char>('A' + i),
                      "127%2E0%2E86%2E" + std::to_string(i + 1)),
                  "SUCCESS");
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> attackers;
    for (int i = 0; i < kRemovals; ++i) {
        attackers.emplace_back([&, i] {
            const uint32_t from = (127u << 24) | (86u << 8) | static_cast<uint32_t>(101 + i);
            Remove(port, std::string("Silent") + static_cast<char>('A' + i), from);
            answered.fetch_add(1);
        });
    }
    // Every check worker is busy for 1.5 s from here on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Add(port, "Plain", "127%2E0%2E86%2E99", kOtherLobby), "SUCCESS");
    EXPECT_EQ(answered.load(), 0) << "the add waited for the removals";
    for (auto& t : attackers) t.join();
    EXPECT_EQ(List(port), "127.0.86.99|Plain;");
}

}  // namespace
}  // namespace voidrun::listserver::testing
