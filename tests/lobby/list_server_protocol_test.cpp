// The list server's request bodies, the strict reading of its replies, and the three requests.
#include "lobby/list_server_protocol.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "scripted_http_server.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::RecordingBoxes;
using testing::ScriptedClock;
using testing::ScriptedHttpServer;

TEST(ListServerBodies, AreWrittenAsTheServerReadsThem) {
    EXPECT_EQ(ListGamesBody(), "action=listgames");
    EXPECT_EQ(AddGameBody("Big Fight", "192.168.1.20"),
              "action=addgame&gamename=Big+Fight&gameip=192%2E168%2E1%2E20");
    EXPECT_EQ(RemoveGamesBody({"Alpha", "Big Fight"}),
              "action=removegames&gamelist=Alpha|Big+Fight");
    EXPECT_EQ(RemoveGamesBody({"Solo"}), "action=removegames&gamelist=Solo");
}

// A value that carries "&" or "=" must stay one value. Both characters are escaped, to %26 and
// %3D, so the text after the forced address arrives as part of gameip and not as a second action.
TEST(ListServerBodies, AForcedAddressOrAListedNameCannotBreakOutOfItsField) {
    EXPECT_EQ(AddGameBody("A", "1.2.3.4&action=removegames"),
              "action=addgame&gamename=A&gameip=1%2E2%2E3%2E4%26action%3Dremovegames");
    // A literal "+" has to become %2B because a bare one stands for a space, and "%" has to become
    // %25 because it would otherwise start an escape. The "|" between the two names stays bare.
    EXPECT_EQ(RemoveGamesBody({"a+b", "50%"}), "action=removegames&gamelist=a%2Bb|50%25");
    EXPECT_EQ(AddGameBody("A", "my-host_1~"), "action=addgame&gamename=A&gameip=my-host_1~");
}

// Turns the entries into plain pairs, so one EXPECT_EQ compares the whole list, its order
// included, and prints both sides when they differ.
std::vector<std::pair<std::string, std::string>> Rows(const ListReply& reply) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const ServerEntry& e : reply.entries) rows.emplace_back(e.HostIP, e.Name);
    return rows;
}

TEST(ReadListReply, Cases) {
    using Rows_ = std::vector<std::pair<std::string, std::string>>;
    // The counts default to 0, so a case that names no count also checks that no record was
    // skipped.
    struct Case {
        std::string body;
        ListReplyKind kind;
        Rows_ rows;
        int malformed = 0;
        int duplicates = 0;
    };
    const Rows_ two = {{"10.0.0.1", "Alpha"}, {"10.0.0.2", "Big Fight"}};
    const Case cases[] = {
        {"", ListReplyKind::NoReply, {}},
        {"ERR", ListReplyKind::Error, {}},
        {"EMPTY", ListReplyKind::NoGames, {}},
        {"10.0.0.1|Alpha;=10.0.0.2|Big Fight;", ListReplyKind::Games, two},
        {"10.0.0.1|Alpha;=10.0.0.2|Big Fight;=", ListReplyKind::Games, two},
        {"10.0.0.1|Solo;", ListReplyKind::Games, {{"10.0.0.1", "Solo"}}},
        // Compared whole: a line end makes them records, and malformed ones.
        {"EMPTY\r\n", ListReplyKind::Games, {}, 1},
        {"ERR ", ListReplyKind::Games, {}, 1},
        {"empty", ListReplyKind::Games, {}, 1},
        // Only one trailing "=" is dropped; the empty record before a second one is skipped.
        {"10.0.0.1|Alpha;==", ListReplyKind::Games, {{"10.0.0.1", "Alpha"}}, 1},
        {"=", ListReplyKind::Games, {}, 1},
        // No "|", two of them, or nothing but the closing character: skipped, the rest kept.
        {"10.0.0.1 Alpha;=10.0.0.2|Big Fight;",
         ListReplyKind::Games,
         {{"10.0.0.2", "Big Fight"}},
         1},
        {"10.0.0.1|A|b;=10.0.0.2|Big Fight;", ListReplyKind::Games, {{"10.0.0.2", "Big Fight"}}, 1},
        {"10.0.0.1|;=10.0.0.2|=10.0.0.3|C;", ListReplyKind::Games, {{"10.0.0.3", "C"}}, 2},
        // The address is not checked here: its ping fails.
        {"not an address|Alpha;", ListReplyKind::Games, {{"not an address", "Alpha"}}},
        // A second game at one address is left out: its row would have the first one's key.
        {"10.0.0.1|Alpha;=10.0.0.1|Beta;=10.0.0.2|Big Fight;", ListReplyKind::Games, two, 0, 1},
    };
    // The body is printed with each failed check, as it is what tells the cases apart.
    for (const Case& c : cases) {
        const ListReply reply = ReadListReply(c.body);
        EXPECT_EQ(reply.kind, c.kind) << c.body;
        EXPECT_EQ(Rows(reply), c.rows) << c.body;
        EXPECT_EQ(reply.malformed, c.malformed) << c.body;
        EXPECT_EQ(reply.duplicates, c.duplicates) << c.body;
    }
}

// Two exact words have a meaning of their own. The other bodies tried here, the empty one of a
// failed request among them, read as a list server error.
TEST(ReadAddReply, ComparesWholeAndWithCase) {
    EXPECT_EQ(ReadAddReply("SUCCESS"), AddReply::Success);
    EXPECT_EQ(ReadAddReply("EXISTS"), AddReply::Exists);
    for (const char* body : {"success", "SUCCESS\n", "", "ERR", "EXIST"}) {
        EXPECT_EQ(ReadAddReply(body), AddReply::ListServerError) << body;
    }
}

// A refresh's requests against one server: one lookup, then the list and the remove action.
TEST(ListServerRequests, OneResolvedAddressServesTheListAndTheRemoveRequest) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\n", "10.0.0.1|Alpha;=10.0.0.2|Big Fight;"};
    ScriptedClock clock;
    RecordingBoxes boxes;
    bool stop = false;
    HttpClientContext ctx{clock, [&] { server.Step(); }, stop};
    ctx.port = server.port();

    const ListServerTarget target =
        ResolveListServer(ctx, boxes, "http://127.0.0.1/ListServer.php");
    EXPECT_EQ(target.server, htonl(INADDR_LOOPBACK));
    std::vector<std::string> statuses;
    const std::string body =
        RequestGameList(ctx, boxes, target, [&](const std::string& s) { statuses.push_back(s); });
    EXPECT_EQ(body, "10.0.0.1|Alpha;=10.0.0.2|Big Fight;");
    EXPECT_EQ(statuses.size(), 2u);

    server.replyPieces = {"HTTP/1.1 200 OK\r\n\r\nOK"};
    RequestRemoveGames(ctx, boxes, target, {"Alpha", "", "Big Fight"});
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_TRUE(server.requests[0].starts_with("POST /listserver.php HTTP/1.1\r\n"));
    EXPECT_TRUE(server.requests[0].ends_with("\r\n\r\naction=listgames"));
    EXPECT_TRUE(server.requests[1].ends_with("\r\n\r\naction=removegames&gamelist=Alpha|Big+Fight"))
        << server.requests[1];
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(ListServerRequests, AddReturnsTheBodyAndRemovingNoNamedGameSendsNothing) {
    ScriptedHttpServer server;
    server.replyPieces = {"HTTP/1.1 200 OK\r\nX: y\r\n\r\nEXISTS"};
    ScriptedClock clock;
    RecordingBoxes boxes;
    bool stop = false;
    HttpClientContext ctx{clock, [&] { server.Step(); }, stop};
    ctx.port = server.port();
    const ListServerTarget target = ResolveListServer(ctx, boxes, "127.0.0.1/listserver.php");

    EXPECT_EQ(ReadAddReply(RequestAddGame(ctx, boxes, target, "Big Fight", "10.1.2.3")),
              AddReply::Exists);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_TRUE(server.requests[0].ends_with(
        "\r\n\r\naction=addgame&gamename=Big+Fight&gameip=10%2E1%2E2%2E3"));

    RequestRemoveGames(ctx, boxes, target, {});
    RequestRemoveGames(ctx, boxes, target, {"", ""});
    for (int i = 0; i < 20; ++i) server.Step();
    EXPECT_EQ(server.requests.size(), 1u) << "no request for an empty name";
}

TEST(ListServerRequests, AnUnresolvableServerGivesAnEmptyBodyAfterItsBoxes) {
    ScriptedClock clock;
    RecordingBoxes boxes;
    bool stop = false;
    HttpClientContext ctx{clock, {}, stop};
    const ListServerTarget target = ResolveListServer(ctx, boxes, "no such host:80/listserver.php");
    EXPECT_EQ(target.server, std::nullopt);
    EXPECT_EQ(RequestGameList(ctx, boxes, target, {}), "");
    EXPECT_EQ(ReadListReply("").kind, ListReplyKind::NoReply);
    EXPECT_EQ(ReadAddReply(RequestAddGame(ctx, boxes, target, "A", "1.2.3.4")),
              AddReply::ListServerError);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "Unable to resolve host!");
    EXPECT_EQ(boxes.boxes[1].text, "Error resolving IP");
    EXPECT_EQ(boxes.boxes[2].text, "Error resolving IP");
}

}  // namespace
}  // namespace voidrun
