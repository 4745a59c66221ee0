// The real program over loopback: the lobby's requests byte for byte, bad bodies, restarts, races.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "support/list_server_fixture.h"

namespace voidrun::listserver::testing {
namespace {

// Games in these tests are never old enough to be pinged (the grace period is the default 30 s),
// so no datagram is sent and no responder is needed.
using ProtocolTest = ListServerTest;

// The steps build on one another: the empty list is asked for before the first add, and the last
// check compares with the list taken in the middle.
TEST_F(ProtocolTest, AnswersTheLobbysRequestsByteForByte) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();

    const HttpReply empty = PostForm(port, "action=listgames");
    EXPECT_TRUE(empty.closed) << "the server must close the connection after its reply";
    EXPECT_EQ(empty.StatusLine(), "HTTP/1.1 200 OK");
    // The line breaks on both sides make this match a whole header line, so a length such as 50
    // cannot pass; 5 is the length of "EMPTY".
    EXPECT_NE(empty.raw.find("\r\nContent-Length: 5\r\n"), std::string::npos) << empty.raw;
    EXPECT_EQ(empty.Body(), "EMPTY");

    // Another lobby (another loopback address) meets a taken name.
    const uint32_t other = (127u << 24) | (83u << 8) | 1u;
    EXPECT_EQ(Add(port, "Big+Fight", "127%2E0%2E84%2E1"), "SUCCESS");
    EXPECT_EQ(Post(port, "action=addgame&gamename=Big+Fight&gameip=127%2E0%2E84%2E1", other),
              "EXISTS");
    // A different host address does not help: the name alone decides that the game is refused.
    EXPECT_EQ(Post(port, "action=addgame&gamename=Big+Fight&gameip=127%2E0%2E84%2E9", other),
              "EXISTS");
    EXPECT_EQ(Add(port, "Alpha", "127%2E0%2E84%2E2"), "SUCCESS");

    const HttpReply list = PostForm(port, "action=listgames");
    EXPECT_TRUE(list.closed);
    // Records stand in the order they were added, not by name, and "=" stands only between two
    // records, so the first one has none in front.
    EXPECT_EQ(list.Body(), "127.0.84.1|Big Fight;=127.0.84.2|Alpha;");
    // "/" serves the same list as "/listserver.php".
    EXPECT_EQ(PostForm(port, "action=listgames", "/").Body(), list.Body());
    // Within the grace period another lobby's removal request leaves both games listed.
    EXPECT_EQ(Post(port, "action=removegames&gamelist=Alpha|Big+Fight", other), "SUCCESS");
    EXPECT_EQ(List(port), list.Body());
}

// The list is saved before the bad bodies and compared after them, so a body that was answered
// with ERR but still changed something would show up.
TEST_F(ProtocolTest, RefusesBadBodiesWithErrAndLeavesTheListAsItWas) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    ASSERT_EQ(Add(port, "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
    const std::string before = List(port);

    const std::string limit_body = "action=listgames&pad=";
    // The prefix has 21 bytes, so 65515 letters fill the body to exactly 65536; the table's
    // `at_limit + "x"` is then the smallest body that is too long.
    const std::string at_limit = limit_body + std::string(65536 - limit_body.size(), 'x');
    const std::vector<std::string> bad = {
        "",
        "action=",
        "action=dropall",
        "action=LISTGAMES",
        "gamename=Beta&gameip=127%2E0%2E84%2E2",
        "action=addgame",
        "action=addgame&gamename=Beta",
        "action=addgame&gamename=&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Be%7Cta&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Be%3Dta&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Be%26ta&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Be%01ta&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Beta&gameip=127%2E0%2E84",
        "action=addgame&gamename=Beta&gameip=example%2Ecom",
        "action=addgame&gamename=Beta%ZZ&gameip=127%2E0%2E84%2E2",
        "action=addgame&gamename=Beta&gamename=Gamma&gameip=127%2E0%2E84%2E2",
        "action=removegames",
        "action=removegames&gamelist=Alpha||Beta",
        at_limit + "x",
        std::string(200000, 'a'),
    };
    // Each body travels on a connection of its own. Failure messages show only the first 60
    // characters, since two of the bodies are very long.
    for (const std::string& body : bad) {
        const HttpReply reply = PostForm(port, body);
        EXPECT_TRUE(reply.closed) << body.substr(0, 60);
        EXPECT_EQ(reply.Body(), "ERR") << body.substr(0, 60);
    }
    // A body of exactly the limit is still served.
    EXPECT_EQ(Post(port, at_limit), before);
    EXPECT_EQ(List(port), before);

    // Another path is no list server at all: the lobby sees an empty body.
    const HttpReply elsewhere = PostForm(port, "action=listgames", "/index.php");
    EXPECT_EQ(elsewhere.StatusLine(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(elsewhere.Body(), "");
}

// Three servers run one after another on the same game file: the first ends by SIGTERM, the second
// by SIGKILL, and the third shows what both left behind.
TEST_F(ProtocolTest, GamesSurviveARestartAndAKill) {
    std::string listed;
    {
        auto server = Start();
        ASSERT_TRUE(server->ok());
        ASSERT_EQ(Add(server->port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
        ASSERT_EQ(Add(server->port(), "Big+Fight", "127%2E0%2E84%2E2"), "SUCCESS");
        listed = List(server->port());
        EXPECT_EQ(server->Stop(SIGTERM), 0);
    }
    {
        auto server = Start();
        ASSERT_TRUE(server->ok());
        EXPECT_EQ(List(server->port()), listed);
        // A game read back from the file must still block its name, even for a host address other
        // than the stored one.
        EXPECT_EQ(Add(server->port(), "Alpha", "127%2E0%2E84%2E7"), "EXISTS");
        ASSERT_EQ(Add(server->port(), "Zed", "127%2E0%2E84%2E3"), "SUCCESS");
        // No chance to close anything: the reply went out, so the game must be on disk.
        EXPECT_EQ(server->Stop(SIGKILL), 128 + SIGKILL);
    }
    auto server = Start();
    ASSERT_TRUE(server->ok());
    // The list was not empty before, so the new record follows with its "=" in front; the older
    // records must be unchanged and in their old places.
    EXPECT_EQ(List(server->port()), listed + "=127.0.84.3|Zed;");
}

// Every round lets 16 threads add one new name at the same moment. The threads are joined before
// the next round starts, which is what fixes the order of the names checked at the end.
TEST_F(ProtocolTest, ConcurrentAddsOfOneNameGiveOneSuccessAndTheRestExists) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    constexpr int kLobbies = 16;
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        // A game name may hold letters but no digits, so the rounds are told apart by a letter:
        // RaceA for round 0 up to RaceJ for round 9.
        const std::string name = "Race" + std::string(1, static_cast<char>('A' + round));
        std::atomic<int> ready{0};
        // Sized before the threads start and never resized while they run: each thread writes only
        // its own element, so no lock is needed, and the results are read after the joins.
        std::vector<std::string> replies(kLobbies);
        std::vector<std::thread> lobbies;
        for (int i = 0; i < kLobbies; ++i) {
            // `i` is captured by value because the loop changes it while the threads run. What is
            // captured by reference outlives them, as they are joined inside the same round.
            lobbies.emplace_back([&, i] {
                // Each thread reports itself and then spins until all 16 have done so, so that the
                // requests go out as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < kLobbies) std::this_thread::yield();
                // A host address of its own for every game: one address holds one game.
                replies[i] =
                    Add(port, name,
                        "127%2E0%2E" + std::to_string(85 + round) + "%2E" + std::to_string(i + 1));
            });
        }
        for (auto& t : lobbies) t.join();
        int success = 0;
        int exists = 0;
        for (const std::string& r : replies) {
            // A comparison counts as 0 or 1. An "ERR" or a missing reply adds to neither sum, so
            // it makes the check of 15 EXISTS or of the one SUCCESS fail.
            success += r == "SUCCESS";
            exists += r == "EXISTS";
        }
        EXPECT_EQ(success, 1) << name;
        EXPECT_EQ(exists, kLobbies - 1) << name;
    }
    // Every name once, in the order of the rounds.
    const std::string list = List(port);
    std::string names;
    std::istringstream records(list);
    std::string record;
    while (std::getline(records, record, '=')) {
        const size_t bar = record.find('|');
        ASSERT_NE(bar, std::string::npos) << list;
        EXPECT_EQ(record.substr(0, 6), "127.0.") << list;
        EXPECT_EQ(record.substr(bar + 1, 4), "Race") << list;
        // With the bar at position `bar`, "Race" takes the next four characters, the round's
        // letter is at `bar + 5`, and only the ";" may follow.
        names += record.substr(bar + 5, 1);
        EXPECT_EQ(record.substr(bar + 6), ";") << list;
    }
    // A lost, repeated or misplaced name would each change this string.
    EXPECT_EQ(names, "ABCDEFGHIJ") << list;
}

// The server is stopped before its log is read, so the lines of all four requests are expected to
// be there. The nonsense action is logged under its own name with the result ERR.
TEST_F(ProtocolTest, LogsOneLinePerRequestWithTimePeerActionAndResult) {
    auto server = Start();
    ASSERT_TRUE(server->ok());
    const int port = server->port();
    List(port);
    Add(port, "Alpha", "127%2E0%2E84%2E1");
    Post(port, "action=nonsense");
    List(port);
    ASSERT_EQ(server->Stop(SIGTERM), 0);

    std::istringstream log(server->Log());
    // "<date>T<time>Z 127.0.0.1:<port> <action> <result>[ (<detail>)]"; other lines are events.
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        std::string time, peer, action, result;
        // Reading by blanks takes the first four fields; a detail in brackets stays unread, so its
        // wording does not matter here.
        fields >> time >> peer >> action >> result;
        if (peer.rfind("127.0.0.1:", 0) != 0) continue;
        // A stamp like 2024-05-01T12:34:56.007Z has 24 characters, with "T" at index 10, "." at 19
        // and "Z" at 23.
        EXPECT_EQ(time.size(), 24u) << line;
        EXPECT_EQ(time.substr(10, 1) + time.substr(19, 1) + time.substr(23), "T.Z") << line;
        EXPECT_GT(std::atoi(peer.c_str() + 10), 0) << line;
        seen.push_back(action + " " + result);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"listgames EMPTY", "addgame SUCCESS", "nonsense ERR",
                                              "listgames LIST"}));
}

TEST_F(ProtocolTest, StopsCleanlyOnSigintAndOnSigterm) {
    for (const int sig : {SIGINT, SIGTERM}) {
        auto server = Start();
        ASSERT_TRUE(server->ok());
        ASSERT_EQ(List(server->port()), "EMPTY");
        EXPECT_EQ(server->Stop(sig), 0);
        EXPECT_NE(server->Log().find(sig == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM"),
                  std::string::npos);
    }
}

TEST_F(ProtocolTest, ASecondServerCannotTakeAPortInUse) {
    auto first = Start();
    ASSERT_TRUE(first->ok());
    // The second server gets a game file of its own, so that the port is the only thing the two
    // compete for.
    const RunResult second =
        RunListServer({"--listen", "127.0.0.1", "--port", std::to_string(first->port()), "--db",
                       dir_.File("other.db")});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.output.find("cannot listen on 127.0.0.1:"), std::string::npos)
        << second.output;
    EXPECT_EQ(List(first->port()), "EMPTY");
}

// Three exit codes are kept apart: 2 for a bad command line, 0 for help, and 1 for a failure while
// starting, as with the port in use.
TEST_F(ProtocolTest, ABadCommandLineStopsBeforeStarting) {
    const RunResult unknown = RunListServer({"--frobnicate"});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_NE(unknown.output.find("unknown argument"), std::string::npos);
    const RunResult help = RunListServer({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--listen ADDRESS"), std::string::npos);
}

TEST_F(ProtocolTest, StartedAsRootItGivesUpRootAndKeepsServing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    auto server = Start({"--user", "nobody"});
    ASSERT_TRUE(server->ok());
    EXPECT_NE(server->Log().find("switched to user nobody"), std::string::npos) << server->Log();
    // Writes still reach the file, which now belongs to the unprivileged user.
    EXPECT_EQ(Add(server->port(), "Alpha", "127%2E0%2E84%2E1"), "SUCCESS");
    EXPECT_EQ(List(server->port()), "127.0.84.1|Alpha;");
    // The owner is read from the file itself, so the check does not depend on what the log claims.
    struct stat st {};
    ASSERT_EQ(::stat(Db().c_str(), &st), 0);
    EXPECT_NE(st.st_uid, 0u);
}

}  // namespace
}  // namespace voidrun::listserver::testing
