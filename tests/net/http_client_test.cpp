// The HTTP client against a list server played by hand on loopback, and its text helpers.
#include "net/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>

#include "base/tick.h"
#include "scripted_http_server.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedClock;
using testing::ScriptedHttpServer;
using testing::UnansweringListener;

// Drives PostForm and the address and text helpers against servers scripted in the same process.
// The client hands over control through its DoEvents callback, and each such turn steps the server
// and then runs the test's hook, so a request and its reply advance together without a second
// thread. Tests steer a request from that hook, by setting the stop flag or moving the scripted
// clock. They then check the reply text, the status lines and the recorded message boxes.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A client context whose DoEvents runs the scripted server and an optional hook.
struct Client {
    ScriptedClock clock;
    bool stop = false;
    int turns = 0;
    std::vector<NetFailure> failures;  // what each failed Post had to tell, in order
    ScriptedHttpServer* server = nullptr;
    std::function<void()> hook;
    std::vector<std::string> statuses;
    HttpClientContext ctx{clock,
                          [this] {
                              ++turns;
                              if (server) server->Step();
                              if (hook) hook();
                              // A client that never ends would hang the test: give up loudly.
                              if (turns > 3000) stop = true;
                          },
                          stop};

    explicit Client(uint16_t port) { ctx.port = port; }
    std::string Post(const std::string& body, std::optional<uint32_t> to = kLoopback) {
        std::string reply = PostForm(ctx, to, "/listserver.php", "localhost", body,
                                     [this](const std::string& text) { statuses.push_back(text); });
        if (ctx.failure) failures.push_back(ctx.failure->failure);
        return reply;
    }
};

TEST(PostForm, SendsTheExactRequestAndReadsTheReplyUntilTheServerCloses) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", "EMP", "TY"};
    Client client(server.port());
    client.server = &server;

    const UrlParts url = SplitUrl("HTTP://LocalHost/ListServer.PHP");
    const std::string reply =
        PostForm(client.ctx, kLoopback, url.path, url.host, "action=listgames",
                 [&](const std::string& text) { client.statuses.push_back(text); });

    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0],
              "POST /listserver.php HTTP/1.1\r\n"
              "Host: localhost\r\n"
              "Content-type: application/x-www-form-urlencoded\r\n"
              "Content-length: 16\r\n"
              "Connection: close\r\n"
              "\r\n"
              "action=listgames");
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nEMPTY");
    EXPECT_EQ(ReplyBody(reply), "EMPTY");
    EXPECT_EQ(client.statuses, (std::vector<std::string>{
                                   "Connection established.  Sending request...",
                                   "Request sent.  Receiving data...",
                               }));
    EXPECT_TRUE(client.failures.empty());
    EXPECT_FALSE(client.stop);
}

TEST(PostForm, StopEndsTheWaitForAServerThatNeverClosesWithWhatHadArrived) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\n", "half a li"};
    server.closeAtEnd = false;
    Client client(server.port());
    client.server = &server;
    int turnsAfterReply = 0;
    client.hook = [&] {
        if (server.replySent() && ++turnsAfterReply == 20) client.stop = true;
    };

    EXPECT_EQ(client.Post("action=listgames"), "HTTP/1.1 200 OK\r\n\r\nhalf a li");
    EXPECT_TRUE(client.stop) << "the flag stays set for the caller";
    EXPECT_EQ(turnsAfterReply, 20) << "the wait went on until Stop";
    EXPECT_TRUE(client.failures.empty());
}

TEST(PostForm, AStopLeftFromAnEarlierRequestDoesNotEndTheNextOne) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\nSUCCESS"};
    Client client(server.port());
    client.server = &server;
    // PostForm clears the flag when it starts. If it did not, this request would end before its
    // reply arrived.
    client.stop = true;
    EXPECT_EQ(ReplyBody(client.Post("action=addgame&gamename=A&gameip=1")), "SUCCESS");
    EXPECT_FALSE(client.stop);
}

TEST(PostForm, AResetConnectionEndsTheReplyInsteadOfWaitingForStop) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\nERR"};
    // A reset makes the read fail instead of reporting a normal end, and the client must take both
    // as the end of the reply.
    server.resetAtEnd = true;
    Client client(server.port());
    client.server = &server;
    const std::string reply = client.Post("action=listgames");
    EXPECT_FALSE(client.stop) << "it ended by itself";
    EXPECT_EQ(reply, "HTTP/1.1 200 OK\r\n\r\nERR") << "what came before the reset is kept";
}

TEST(PostForm, AReplyPastItsLimitFailsAsIfNothingCame) {
    ScriptedHttpServer server;
    // The header is 19 bytes long, so the whole reply is 19 bytes over the limit. The caller gets
    // an empty string, not a reply cut short.
    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\n", std::string(kMaxReplyBytes, 'x')};
    Client client(server.port());
    client.server = &server;
    EXPECT_EQ(client.Post("action=listgames"), "");
    EXPECT_FALSE(client.stop);
}

TEST(PostForm, ARefusedConnectionSaysCouldNotConnect) {
    uint16_t port;
    {
        ScriptedHttpServer closed;  // its port is free again once it is gone
        port = closed.port();
    }
    Client client(port);
    EXPECT_EQ(client.Post("action=listgames"), "");
    EXPECT_EQ(client.failures, std::vector{NetFailure::CouldNotConnect});
    EXPECT_TRUE(client.statuses.empty());
}

TEST(PostForm, AConnectionThatIsNeverAnsweredGivesUpAfterTenSecondsOfTheTickCounter) {
    UnansweringListener listener;
    ASSERT_TRUE(listener.full());
    Client client(listener.port());
    client.clock.now = INT32_MAX - 4000;  // the limit holds across the counter's wrap
    const int32_t start = client.clock.now;
    client.hook = [&] { client.clock.Advance(250); };

    EXPECT_EQ(client.Post("action=listgames"), "");
    EXPECT_EQ(client.failures, std::vector{NetFailure::CouldNotConnect});
    EXPECT_EQ(TicksSince(client.clock.now, start), kConnectTimeoutMs)
        << "it waited the whole limit and not a turn longer";
    EXPECT_TRUE(client.statuses.empty());
}

TEST(PostForm, StopWorksWhileTheConnectionIsBeingMade) {
    UnansweringListener listener;
    ASSERT_TRUE(listener.full());
    Client client(listener.port());
    client.hook = [&] {
        if (client.turns == 3) client.stop = true;
    };
    EXPECT_EQ(client.Post("action=listgames"), "");
    EXPECT_EQ(client.turns, 3);
    EXPECT_TRUE(client.stop);
    EXPECT_TRUE(client.failures.empty()) << "a stopped request shows nothing";
}

TEST(PostForm, AnUnresolvedServerSaysErrorResolvingIP) {
    Client client(1);
    EXPECT_EQ(client.Post("action=listgames", std::nullopt), "");
    EXPECT_EQ(client.failures, std::vector{NetFailure::ServerUnresolved});
    EXPECT_EQ(client.turns, 0);
}

TEST(PostForm, NoSocketToBeHadShowsTheSocketBoxAndAsksTheProgramToEnd) {
    Client client(1);
    // The same calls once with descriptors to spare: the sanitizers' first check of each type
    // needs one of its own.
    client.Post("action=listgames", std::nullopt);
    client.failures.clear();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // every lower descriptor is in use
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const std::string reply = client.Post("action=listgames");
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(reply, "");
    EXPECT_TRUE(client.ctx.mustEnd);
    EXPECT_EQ(client.failures, std::vector{NetFailure::NoSocket});
}

TEST(ResolveHost, FindsLoopbackByAddressAndNameAndNothingForTextWithAPort) {
    ScriptedClock clock;
    bool stop = false;
    HttpClientContext ctx{clock, {}, stop};
    EXPECT_EQ(ResolveHost(ctx, "127.0.0.1"), kLoopback);
    EXPECT_EQ(ResolveHost(ctx, "localhost"), kLoopback);
    EXPECT_FALSE(ctx.failure);
    for (const char* host : {"localhost:80", "", "local host"}) {
        EXPECT_EQ(ResolveHost(ctx, host), std::nullopt) << host;
        ASSERT_TRUE(ctx.failure) << host;
        EXPECT_EQ(ctx.failure->failure, NetFailure::HostNotFound) << host;
    }
    EXPECT_EQ(ResolveHost(ctx, "127.0.0.1"), kLoopback);
    EXPECT_FALSE(ctx.failure) << "a lookup that finds its host clears the last failure";
}

TEST(SplitUrl, Cases) {
    struct Case {
        std::string address, host, path;
    };
    const Case cases[] = {
        {"localhost/listserver.php", "localhost", "/listserver.php"},
        {"http://localhost/listserver.php", "localhost", "/listserver.php"},
        {"HtTp://Games.Example.ORG/Lists/Server.PHP", "games.example.org", "/lists/server.php"},
        {"games.example.org", "games.example.org", "/"},
        {"http://", "", "/"},
        {"", "", "/"},
        {"host:8080/a/b", "host:8080", "/a/b"},
        {"https://host/x", "https:", "//host/x"},
        {"\xC4HOST/\xD6\xD7", "\xE4host", "/\xF6\xD7"},  // the code page's letters, not its sign
    };
    for (const Case& c : cases) {
        const UrlParts parts = SplitUrl(c.address);
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.path, c.path) << c.address;
    }
}

TEST(ReplyBody, Cases) {
    // The body starts after the first blank line made of two CR LF pairs, and later ones belong to
    // it. A reply without one loses its first three characters, so "abcdef" gives "def" and "abc"
    // gives nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nERR", "ERR"},
        {"HTTP/1.1 200 OK\r\n\r\nA\r\n\r\nB", "A\r\n\r\nB"},
        {"HTTP/1.1 200 OK\r\n\r\n", ""},
        {"", ""},
        {"abc", ""},
        {"abcdef", "def"},
        {"HTTP/1.1 200 OK\n\nEMPTY", "P/1.1 200 OK\n\nEMPTY"},
    };
    for (const auto& [reply, body] : cases) EXPECT_EQ(ReplyBody(reply), body) << reply;
}

TEST(FilterGameName, Cases) {
    // Only the letters A to Z in either case and spaces are kept, and the result is cut to 30
    // characters. The cut comes after the filter: in the last case 29 letters and the space make
    // 30, with the digits not counted.
    const std::pair<std::string, std::string> cases[] = {
        {"My Game #2!", "My Game "},
        {std::string(40, 'a'), std::string(30, 'a')},
        {"Red-Team", "RedTeam"},
        {"  x  ", "  x  "},
        {"\xC4rger\xE9 zone", "rger zone"},
        {"1234", ""},
        {std::string(29, 'b') + "12 cd", std::string(29, 'b') + " "},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(FilterGameName(text), name) << text;
}

}  // namespace
}  // namespace voidrun
