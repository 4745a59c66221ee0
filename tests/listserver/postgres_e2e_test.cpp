// Several real list servers on one real PostgreSQL database: one list, one decision per name, the
// limits across them, one sweeper with takeover, and a database that goes away for a while.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "support/list_server_fixture.h"
#include "support/postgres_server.h"
#include "support/udp_responder.h"

namespace voidrun::listserver::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t Loopback(uint8_t b, uint8_t c, uint8_t d) {
    return (127u << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}

// Nothing answers pings on 127.0.88.x: every host there is silent.
class PostgresTest : public ListServerTest {
  protected:
    void SetUp() override {
        pg_ = PostgresServer::Shared();
        if (!pg_) GTEST_SKIP() << PostgresServer::SkipReason();
        uri_ = pg_->NewDatabase();
        ASSERT_FALSE(uri_.empty());
    }

    // A list server on the test's database; --db comes last and wins over the fixture's file.
    std::unique_ptr<ServerProcess> StartOnDatabase(std::vector<std::string> extra = {}) {
        extra.push_back("--db");
        extra.push_back(uri_);
        return Start(extra);
    }

    PostgresServer* pg_ = nullptr;
    std::string uri_;
};

TEST_F(PostgresTest, TwoServersOnOneDatabaseKeepOneList) {
    auto a = StartOnDatabase();
    auto b = StartOnDatabase();
    ASSERT_TRUE(a->ok() && b->ok());
    EXPECT_NE(a->Log().find("0 games in postgresql://voidrun@"), std::string::npos) << a->Log();
    ASSERT_EQ(Add(a->port(), "Alpha", "127%2E0%2E88%2E1"), "SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return List(b->port()) == "127.0.88.1|Alpha;"; }, 30s))
        << List(b->port());
    ASSERT_EQ(Add(b->port(), "Beta", "127%2E0%2E88%2E2"), "SUCCESS");
    // Each server's own additions are in its next list at once; the other's within moments.
    EXPECT_EQ(List(b->port()), "127.0.88.1|Alpha;=127.0.88.2|Beta;");
    EXPECT_TRUE(WaitUntil([&] { return List(a->port()) == List(b->port()); }, 30s));
    EXPECT_EQ(Add(a->port(), "Beta", "127%2E0%2E88%2E3", kOtherLobby), "EXISTS");
    // The password came from the password file and went nowhere else.
    EXPECT_EQ(a->Log().find(pg_->Password()), std::string::npos);
}

TEST_F(PostgresTest, ParallelAddsOfOneNameAcrossTwoServersGiveOneSuccess) {
    auto a = StartOnDatabase();
    auto b = StartOnDatabase();
    ASSERT_TRUE(a->ok() && b->ok());
    constexpr int kLobbies = 40;
    std::atomic<int> ready{0};
    std::vector<std::string> replies(kLobbies);
    std::vector<std::thread> lobbies;
    for (int i = 0; i < kLobbies; ++i) {
        lobbies.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kLobbies) std::this_thread::yield();
            const int port = i % 2 ? a->port() : b->port();
            replies[i] = Add(port, "Race", "127%2E0%2E89%2E" + std::to_string(i + 1),
                             Loopback(0, 90, i + 1));
        });
    }
    for (auto& t : lobbies) t.join();
    int success = 0;
    int exists = 0;
    for (const std::string& r : replies) {
        success += r == "SUCCESS";
        exists += r == "EXISTS";
    }
    EXPECT_EQ(success, 1);
    EXPECT_EQ(exists, kLobbies - 1);
}

TEST_F(PostgresTest, TheGamesPerAddressAreCountedAcrossServers) {
    auto a = StartOnDatabase({"--max-games-per-address", "2"});
    auto b = StartOnDatabase({"--max-games-per-address", "2"});
    ASSERT_TRUE(a->ok() && b->ok());
    EXPECT_EQ(Add(a->port(), "Aa", "127%2E0%2E88%2E11"), "SUCCESS");
    EXPECT_EQ(Add(b->port(), "Bb", "127%2E0%2E88%2E12"), "SUCCESS");
    EXPECT_EQ(Add(a->port(), "Cc", "127%2E0%2E88%2E13"), "ERR");
    EXPECT_EQ(Add(b->port(), "Cc", "127%2E0%2E88%2E13"), "ERR");
    EXPECT_EQ(Add(b->port(), "Cc", "127%2E0%2E88%2E13", kOtherLobby), "SUCCESS");
}

// The adder's own removal frees the name at once and a host that hosts again replaces its own
// game, whichever server each request reaches; another lobby's two silent checks may also be
// made by two servers.
TEST_F(PostgresTest, TheAddersRulesAndTheTwoChecksHoldAcrossServers) {
    auto a = StartOnDatabase({"--grace", "0", "--confirm-silence", "2"});
    auto b = StartOnDatabase({"--grace", "0", "--confirm-silence", "2"});
    ASSERT_TRUE(a->ok() && b->ok());
    ASSERT_EQ(Add(a->port(), "Full+Test", "127%2E0%2E88%2E21"), "SUCCESS");
    EXPECT_EQ(Remove(b->port(), "Full+Test"), "SUCCESS");
    EXPECT_EQ(List(b->port()), "EMPTY");
    EXPECT_EQ(Add(b->port(), "Full+Test", "127%2E0%2E88%2E21"), "SUCCESS");
    EXPECT_EQ(Add(a->port(), "New+Name", "127%2E0%2E88%2E21"), "SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return List(b->port()) == "127.0.88.21|New Name;"; }, 30s))
        << List(b->port());

    EXPECT_EQ(Remove(a->port(), "New+Name", kOtherLobby), "SUCCESS");  // first silence
    EXPECT_EQ(List(a->port()), "127.0.88.21|New Name;");
    std::this_thread::sleep_for(2100ms);
    EXPECT_EQ(Remove(b->port(), "New+Name", kOtherLobby), "SUCCESS");  // second, elsewhere
    EXPECT_EQ(List(b->port()), "EMPTY");
}

// As on a file of its own: a lobby's check found the host alive a moment ago, the host quits, and
// its own lobby's removal (through either server) is decided by pings sent after it came in.
TEST_F(PostgresTest, TheAddersRemovalAfterAnotherLobbysCheckPingsAfresh) {
    auto host = std::make_unique<UdpResponder>("127.0.88.50");
    ASSERT_TRUE(host->ok()) << host->error();
    auto a = StartOnDatabase({"--grace", "0"});
    auto b = StartOnDatabase({"--grace", "0"});
    ASSERT_TRUE(a->ok() && b->ok());
    ASSERT_EQ(Add(a->port(), "Quitter", "127%2E0%2E88%2E50"), "SUCCESS");
    ASSERT_EQ(Remove(a->port(), "Quitter", kOtherLobby), "SUCCESS");
    ASSERT_EQ(Remove(b->port(), "Quitter", kOtherLobby), "SUCCESS");
    ASSERT_EQ(List(a->port()), "127.0.88.50|Quitter;");
    host.reset();
    EXPECT_EQ(Remove(a->port(), "Quitter"), "SUCCESS");
    EXPECT_EQ(List(a->port()), "EMPTY") << a->Log();
    EXPECT_TRUE(WaitUntil([&] { return List(b->port()) == "EMPTY"; }, 30s));
}

// The server reads the shared list again while its own adds go on: a game it added and that the
// reading took in already is listed once, in every list a lobby sees. The server runs on one CPU,
// so that its threads take turns often, between an add's commit and its entry in the list too.
TEST_F(PostgresTest, AGameTheReadingTookInAlreadyIsListedOnce) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    auto a = std::make_unique<ServerProcess>(
        Db(), std::vector<std::string>{"--max-games-per-address", "1000", "--db", uri_},
        std::vector<std::string>{"/usr/bin/taskset", "-c", std::to_string(cpu)});
    ASSERT_TRUE(a->ok()) << a->Log();
    constexpr int kLobbies = 4;
    constexpr int kAdds = 250;
    std::atomic<int> lists{0};
    std::atomic<int> doubled{0};
    std::vector<std::function<std::string()>> lobbies;
    for (int lobby = 0; lobby < kLobbies; ++lobby) {
        lobbies.push_back([&, lobby] {
            for (int i = 0; i < kAdds; ++i) {
                const std::string name = std::string("Lobby") + static_cast<char>('a' + lobby) +
                                         static_cast<char>('a' + i / 26 % 26) +
                                         static_cast<char>('a' + i % 26);
                const std::string address =
                    "127%2E0%2E" + std::to_string(100 + lobby) + "%2E" + std::to_string(i + 1);
                const std::string added =
                    Add(a->port(), name, address, Loopback(0, 92, static_cast<uint8_t>(lobby + 1)));
                if (added != "SUCCESS") return "add " + name + ": " + added;
                std::vector<std::string> records = Records(List(a->port()));
                std::sort(records.begin(), records.end());
                if (std::adjacent_find(records.begin(), records.end()) != records.end()) {
                    doubled.fetch_add(1);
                }
                lists.fetch_add(1);
            }
            return std::string("done");
        });
    }
    // The server logs every request: its log is read all the while, so its pipe never fills.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            a->Log();
            std::this_thread::sleep_for(20ms);
        }
    });
    const std::vector<std::string> replies = AllAtOnce(lobbies);
    done.store(true);
    reader.join();
    for (const std::string& r : replies) EXPECT_EQ(r, "done");
    EXPECT_EQ(lists.load(), kLobbies * kAdds);
    EXPECT_EQ(doubled.load(), 0) << "of " << lists.load() << " lists";
    EXPECT_EQ(Records(List(a->port())).size(), static_cast<size_t>(kLobbies * kAdds));
}

// One host address, one game, whichever of two servers each of 20 simultaneous adds reaches: the
// host's own lobby replaces its game every time, and of 20 strangers exactly one gets the address.
TEST_F(PostgresTest, SimultaneousAddsForOneHostAddressAcrossServersLeaveOneGameThere) {
    auto a = StartOnDatabase({"--max-games-per-address", "100"});
    auto b = StartOnDatabase({"--max-games-per-address", "100"});
    ASSERT_TRUE(a->ok() && b->ok());
    constexpr int kAdds = 20;
    for (const bool own_lobby : {true, false}) {
        const std::string address = own_lobby ? "127.0.88.60" : "127.0.88.61";
        std::vector<std::function<std::string()>> adds;
        for (int i = 0; i < kAdds; ++i) {
            const std::string name =
                std::string(own_lobby ? "Own" : "Strange") + static_cast<char>('a' + i);
            const uint32_t from =
                own_lobby ? Loopback(0, 93, 1) : Loopback(0, 93, static_cast<uint8_t>(20 + i));
            const int port = i % 2 ? a->port() : b->port();
            adds.push_back([=] { return Add(port, name, address, from); });
        }
        int success = 0;
        for (const std::string& r : AllAtOnce(adds)) {
            success += r == "SUCCESS";
            EXPECT_TRUE(r == "SUCCESS" || r == "EXISTS") << r;
        }
        EXPECT_EQ(success, own_lobby ? kAdds : 1) << address;
        const auto at_address = [&](int port) {
            int n = 0;
            for (const std::string& r : Records(List(port))) n += r.rfind(address + "|", 0) == 0;
            return n;
        };
        EXPECT_TRUE(WaitUntil([&] { return at_address(a->port()) == 1; }, 30s)) << List(a->port());
        EXPECT_TRUE(WaitUntil([&] { return at_address(b->port()) == 1; }, 30s)) << List(b->port());
    }
    EXPECT_TRUE(WaitUntil([&] { return List(a->port()) == List(b->port()); }, 30s));
    EXPECT_EQ(Records(List(a->port())).size(), 2u);
}

TEST_F(PostgresTest, AnotherServerTakesOverTheSweepWhenTheSweepingOneIsKilled) {
    const std::vector<std::string> sweep{"--grace",          "0", "--confirm-silence", "0",
                                         "--sweep-interval", "1"};
    auto a = StartOnDatabase(sweep);
    ASSERT_TRUE(a->ok());
    ASSERT_EQ(Add(a->port(), "Gone", "127%2E0%2E88%2E31"), "SUCCESS");
    // Alone on the database, the first server sweeps, and keeps the sweep.
    ASSERT_TRUE(WaitUntil([&] { return List(a->port()) == "EMPTY"; }, 30s));
    auto b = StartOnDatabase(sweep);
    ASSERT_TRUE(b->ok());
    ASSERT_EQ(Add(b->port(), "Gone+Too", "127%2E0%2E88%2E32"), "SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return List(b->port()) == "EMPTY"; }, 30s));
    EXPECT_EQ(b->Log().find("sweep: taken over"), std::string::npos) << b->Log();

    EXPECT_EQ(a->Stop(SIGKILL), 128 + SIGKILL);
    ASSERT_EQ(Add(b->port(), "Gone+Again", "127%2E0%2E88%2E33"), "SUCCESS");
    EXPECT_TRUE(WaitUntil([&] { return List(b->port()) == "EMPTY"; }, 30s)) << b->Log();
    EXPECT_NE(b->Log().find("sweep: taken over"), std::string::npos) << b->Log();
}

// While the database is away the list goes on being served as it was, and adds and removals are
// answered "ERR", never a false "SUCCESS"; once it is back the servers connect again by
// themselves.
TEST_F(PostgresTest, ListsOutliveADatabaseOutageAndWritesFailUntilItIsBack) {
    auto a = StartOnDatabase();
    ASSERT_TRUE(a->ok());
    ASSERT_EQ(Add(a->port(), "Alpha", "127%2E0%2E88%2E41"), "SUCCESS");
    const std::string listed = List(a->port());

    std::atomic<bool> done{false};
    std::atomic<int> lists{0};
    std::atomic<int> wrong{0};
    std::thread lobby([&] {
        while (!done.load()) {
            const std::string reply = List(a->port());
            if (reply != listed && reply != listed + "=127.0.88.42|Beta;") wrong.fetch_add(1);
            lists.fetch_add(1);
            std::this_thread::sleep_for(10ms);
        }
    });
    ASSERT_TRUE(pg_->Stop());
    a->Log();  // keeps the server's log pipe drained while the lobby asks
    EXPECT_EQ(List(a->port()), listed);
    EXPECT_EQ(Add(a->port(), "Beta", "127%2E0%2E88%2E42"), "ERR");
    EXPECT_EQ(Remove(a->port(), "Alpha", kOtherLobby), "ERR");
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(pg_->Start());
    EXPECT_TRUE(WaitUntil(
        [&] {
            a->Log();
            return Add(a->port(), "Beta", "127%2E0%2E88%2E42") == "SUCCESS";
        },
        20s))
        << a->Log();
    done.store(true);
    lobby.join();
    EXPECT_GT(lists.load(), 10);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(List(a->port()), listed + "=127.0.88.42|Beta;");
    EXPECT_NE(a->Log().find("serving the last list read"), std::string::npos) << a->Log();
}

TEST_F(PostgresTest, ADatabaseOfAnotherSchemaOrAPasswordInTheUriIsRefused) {
    {
        auto a = StartOnDatabase();
        ASSERT_TRUE(a->ok());
    }
    const size_t name_at = uri_.find("@/") + 2;
    const std::string db = uri_.substr(name_at, uri_.find('?') - name_at);
    ASSERT_NE(pg_->Sql(db, "UPDATE voidrun_schema SET version = 99"), "<failed>");
    const RunResult newer = RunListServer({"--listen", "127.0.0.1", "--port", "0", "--db", uri_});
    EXPECT_EQ(newer.exit_code, 1);
    EXPECT_NE(newer.output.find("made by another version (schema 99)"), std::string::npos)
        << newer.output;

    const std::string with_password =
        "postgresql://voidrun:" + pg_->Password() + "@" + uri_.substr(uri_.find('@') + 1);
    const RunResult told =
        RunListServer({"--listen", "127.0.0.1", "--port", "0", "--db", with_password});
    EXPECT_EQ(told.exit_code, 1);
    EXPECT_NE(told.output.find("holds a password"), std::string::npos) << told.output;
    EXPECT_EQ(told.output.find(pg_->Password()), std::string::npos) << told.output;
}

}  // namespace
}  // namespace voidrun::listserver::testing
