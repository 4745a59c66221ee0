// The lobby's list-server requests against the real list server on loopback.
#include <gtest/gtest.h>

#include "lobby/list_server_protocol.h"
#include "scripted_services.h"
#include "support/server_process.h"
#include "temp_folder.h"

namespace voidrun {
namespace {

using listserver::testing::ServerProcess;

// A lobby's requests that wait for the server the way the program does, yielding between turns.
struct Lobby {
    testing::ScriptedClock clock;
    testing::RecordingBoxes boxes;
    bool stop = false;
    HttpClientContext ctx{clock, [] {}, stop};
    ListServerTarget target;

    explicit Lobby(int port) {
        ctx.port = static_cast<uint16_t>(port);
        target = ResolveListServer(ctx, boxes, "http://LOCALHOST/listserver.php");
    }
};

TEST(ListServerE2E, AGameAddedByTheLobbyIsListedAsTheLobbyReadsIt) {
    testing::TempFolder folder;
    ServerProcess server(folder / "games.db");
    ASSERT_TRUE(server.ok()) << server.Log();
    Lobby lobby(server.port());

    EXPECT_EQ(ReadListReply(RequestGameList(lobby.ctx, lobby.boxes, lobby.target, {})).kind,
              ListReplyKind::NoGames);
    EXPECT_EQ(ReadAddReply(
                  RequestAddGame(lobby.ctx, lobby.boxes, lobby.target, "Big Fight", "127.0.84.1")),
              AddReply::Success);
    EXPECT_EQ(ReadAddReply(
                  RequestAddGame(lobby.ctx, lobby.boxes, lobby.target, "Big Fight", "127.0.84.2")),
              AddReply::Exists);
    EXPECT_EQ(
        ReadAddReply(RequestAddGame(lobby.ctx, lobby.boxes, lobby.target, "Alpha", "127.0.84.2")),
        AddReply::Success);
    // A forced address is free text; one that tries to add a field is refused, not obeyed.
    EXPECT_EQ(ReadAddReply(RequestAddGame(lobby.ctx, lobby.boxes, lobby.target, "Gamma",
                                          "127.0.84.3&gamename=Evil")),
              AddReply::ListServerError);

    const ListReply list = ReadListReply(RequestGameList(lobby.ctx, lobby.boxes, lobby.target, {}));
    ASSERT_EQ(list.kind, ListReplyKind::Games);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].HostIP, "127.0.84.1");
    EXPECT_EQ(list.entries[0].Name, "Big Fight");
    EXPECT_EQ(list.entries[1].HostIP, "127.0.84.2");
    EXPECT_EQ(list.entries[1].Name, "Alpha");
    EXPECT_EQ(list.malformed, 0);
    EXPECT_TRUE(lobby.boxes.boxes.empty());
    EXPECT_FALSE(lobby.stop);
}

}  // namespace
}  // namespace voidrun
