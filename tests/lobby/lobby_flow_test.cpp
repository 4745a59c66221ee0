// The lobby around its games: the game socket before the registration, the way back after a
// game with the hosted game's removal, and the local network's games.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/tick.h"
#include "lobby_window_fixture.h"
#include "net/socket_layer.h"

namespace voidrun::testing {
namespace {

using Texts = std::vector<std::string>;

// A test queues the list server's answers in listServer.bodies, one for each request it expects,
// and then fires a lobby event that does its waiting inside the call. Code that has to run during
// that wait goes into onTurn.
class LobbyFlowTest : public LobbyWindowTest {
  protected:
    // A loaded lobby with an empty list and the player and game names typed in.
    void Ready(const std::string& game = "Full Test") {
        // The settings have to be on disk before the lobby loads, as the player name comes from
        // them. The game name is typed in afterwards.
        WriteSettings("Player=Ann\n");
        Load("EMPTY");
        Controls()[C::txtGame].text = game;
        boxes.boxes.clear();
    }
    // Gives the bodies of the requests so far, oldest first. The list request made by Load is the
    // first, so a comparison with the whole vector also proves that no other request was sent.
    std::vector<std::string> Bodies() const {
        std::vector<std::string> bodies;
        for (std::size_t i = 0; i < listServer.requests.size(); ++i) {
            bodies.push_back(RequestBody(i));
        }
        return bodies;
    }
    // The socket layer keeps the port in network byte order, so it is converted before use.
    static uint16_t BoundPort(int32_t socket) { return ntohs(LocalAddress(socket).Port); }
};

TEST_F(LobbyFlowTest, HostWhosePortIsTakenRegistersNothing) {
    // Another program holds the game port on every address.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in any = Loopback("0.0.0.0", 0);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t length = sizeof any;
    getsockname(holder, reinterpret_cast<sockaddr*>(&any), &length);
    gamePort = ntohs(any.sin_port);
    Ready();
    Act(LobbyEvent::btnHost_Click);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Socket Bind Error");
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Critical);
    EXPECT_EQ(Bodies(), (Texts{"action=listgames"}));  // no addgame
    EXPECT_TRUE(Idle());
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    close(holder);
}

TEST_F(LobbyFlowTest, TheHostedGamePlaysOnTheSocketOpenedBeforeItsRegistration) {
    Ready();
    // The socket is bound before the add request leaves.
    bool boundWhileAdding = false;
    onTurn = [&] {
        if (Controls()[C::lblStatus].text == "Adding game to list...") {
            const SocketAddress mine = LocalAddress(lobby->HostSocket());
            boundWhileAdding = mine.Port != 0;
        }
    };
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    onTurn = nullptr;
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_TRUE(boundWhileAdding);
    const int32_t socket = lobby->TakeHostSocket();
    ASSERT_NE(socket, kNoSocket);
    EXPECT_NE(BoundPort(socket), 0);
    EXPECT_EQ(lobby->TakeHostSocket(), kNoSocket);  // handed over once
    CloseSocket(socket);
}

TEST_F(LobbyFlowTest, RefusedOrStoppedRegistrationsCloseTheGameSocket) {
    Ready();
    for (const std::optional<std::string>& body :
         {std::optional<std::string>("EXISTS"), std::optional<std::string>(std::nullopt)}) {
        listServer.bodies.push_back(body);
        onTurn = [&] {
            if (listServer.requests.size() >= 2) lobby->OnLobbyEvent(LobbyEvent::cmdStop_Click);
        };
        Act(LobbyEvent::btnHost_Click);
        onTurn = nullptr;
        EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
        EXPECT_EQ(lobby->HostSocket(), kNoSocket);
    }
}

TEST_F(LobbyFlowTest, AfterAHostedGameTheLobbyRemovesItAndRefreshes) {
    Ready();
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    CloseSocket(lobby->TakeHostSocket());
    Controls().visible = false;  // the game hid it

    listServer.bodies.push_back("");  // the removal's answer is not read
    listServer.bodies.push_back("EMPTY");
    statuses.clear();
    lobby->ReturnFromGame();
    Pump();
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    EXPECT_TRUE(Controls().visible);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Bodies(),
              (Texts{"action=listgames", "action=addgame&gamename=Full+Test&gameip=192%2E0%2E2%2E7",
                     "action=removegames&gamelist=Full+Test", "action=listgames"}));
    EXPECT_EQ(statuses.front(), kRemovingOwnGameStatus);
    EXPECT_EQ(Controls()[C::lblStatus].text, "No games found.");
    // The choices stay as they were.
    EXPECT_EQ(Controls()[C::txtPlayer].text, "Ann");
    EXPECT_EQ(Controls()[C::txtGame].text, "Full Test");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LobbyFlowTest, AfterAJoinedGameTheLobbyOnlyRefreshes) {
    AddHost(2);
    WriteSettings("Player=Ann\n");
    Load("127.0.0.2|Alpha!");
    Controls().selectedKey = Controls().rows.at(0).key;
    Act(LobbyEvent::listServers_DblClick);
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->TakeHostSocket(), kNoSocket);
    listServer.bodies.push_back("127.0.0.2|Alpha!");
    lobby->ReturnFromGame();
    Pump();
    EXPECT_EQ(Bodies(), (Texts{"action=listgames", "action=listgames"}));
    EXPECT_EQ(RowTexts(), (Texts{"Alpha"}));
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
}

TEST_F(LobbyFlowTest, ASignalAfterAHostedGameRemovesItSavesAndCloses) {
    Ready();
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    CloseSocket(lobby->TakeHostSocket());
    std::remove(settingsFile.c_str());
    // A list server that never answers the removal holds the end up only so long.
    listServer.bodies.push_back(std::nullopt);
    events.stepMs = 100;  // each turn of the wait a tenth of a second
    const int32_t start = clock.now;
    lobby->EndAfterGame();
    Pump();
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Closed);
    EXPECT_EQ(RequestBody(2), "action=removegames&gamelist=Full+Test");
    EXPECT_GE(TicksSince(clock.now, start), kOwnRemovalLimitMs);
    EXPECT_LT(TicksSince(clock.now, start), kOwnRemovalLimitMs + 300);
    EXPECT_NE(ReadSettings().find("Game=Full Test\n"), std::string::npos) << ReadSettings();
}

// ---- games of the local network ----

TEST_F(LobbyFlowTest, ALanHostIsListedWhenTheListServerHasNoGamesOrCannotBeReached) {
    struct Case {
        const char* name;
        bool serverUp;
        std::optional<std::string> body;
    };
    for (const Case& k : {Case{"EMPTY", true, "EMPTY"}, Case{"down", false, ""}}) {
        SCOPED_TRACE(k.name);
        hosts.clear();
        gamePort = 0;
        AddHost(9).reply = "V3|Cid                 ";
        lanTargets = {LanAt("127.0.0.9")};
        // A closed port of 127.0.0.1 stands for a list server that is down.
        listPort = 0;
        if (!k.serverUp) {
            const int probe = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = Loopback("127.0.0.1", 0);
            EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            socklen_t length = sizeof a;
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
            listPort = ntohs(a.sin_port);
            close(probe);
        }
        WriteSettings();
        boxes.boxes.clear();
        Load(k.body);
        ASSERT_EQ(Controls().rows.size(), 1u);
        const ListRow& row = Controls().rows[0];
        EXPECT_EQ(row.text, "(LAN)");
        EXPECT_EQ(row.key, "127.0.0.9");
        EXPECT_EQ(row.players, "3");
        EXPECT_EQ(row.hostPlayer, "Cid                 ");
        EXPECT_LT(std::stoi(row.ping), kPingTimeoutMs);
        EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
        EXPECT_TRUE(Idle());
        if (!k.serverUp) {
            EXPECT_EQ(BoxTexts(), (Texts{"Could not connect."}));
        }
        // Joining it is an ordinary join of that address.
        Controls()[C::txtPlayer].text = "Ann";
        Controls().selectedKey = row.key;
        Act(LobbyEvent::listServers_DblClick);
        ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
        EXPECT_EQ(lobby->Session().HostAddress, "127.0.0.9");
    }
}

TEST_F(LobbyFlowTest, AListedHostThatAlsoAnswersTheLanSearchIsListedOnce) {
    AddHost(2);
    AddHost(9).reply = "V1|Dan";
    lanTargets = {LanAt("127.0.0.2"), LanAt("127.0.0.9")};
    WriteSettings();
    Load("127.0.0.2|Alpha!");
    EXPECT_EQ(RowTexts(), (Texts{"Alpha", "(LAN)"}));
    EXPECT_EQ(Controls().rows.at(1).key, "127.0.0.9");
    // The LAN "P" went out more than once within the 1.5 s, and the listed host got its own.
    EXPECT_GE(hosts[1]->pings, 2);
    EXPECT_GE(hosts[0]->pings, 2);
    EXPECT_EQ(Controls()[C::lblStatus].text, "Done.");
}

TEST_F(LobbyFlowTest, WithoutLanAnswersAnEmptyListEndsAsBefore) {
    AddHost(9).reply = "";
    lanTargets = {LanAt("127.0.0.9")};
    WriteSettings();
    Load("EMPTY");
    EXPECT_TRUE(Controls().rows.empty());
    EXPECT_EQ(Controls()[C::lblStatus].text, "No games found.");
    EXPECT_GE(hosts[0]->pings, 3);
    EXPECT_TRUE(Idle());
}

TEST_F(LobbyFlowTest, LanRowsComeOnlyFromTheSearchedSubnetOncePerAddressAndAtMost64) {
    // A listed host whose answers to its unicast pings also come from other addresses of the
    // subnet, and a LAN host with answers forged from inside and outside the subnet.
    ScriptedGameHost& listed = AddHost(2);
    listed.forgedFrom = {"127.0.0.30"};
    ScriptedGameHost& lan = AddHost(9);
    lan.reply = "V1|Eve";
    lan.forgedFrom = {"127.0.1.5", "127.0.0.20"};
    for (int i = 100; i < 170; ++i) lan.forgedFrom.push_back("127.0.0." + std::to_string(i));
    lanTargets = {LanAt("127.0.0.9")};
    WriteSettings();
    Load("127.0.0.2|Alpha!");
    std::vector<std::string> keys;
    for (const ListRow& row : Controls().rows) keys.push_back(row.key);
    ASSERT_EQ(keys.size(), 1 + kMaxLanGames) << ::testing::PrintToString(keys);
    EXPECT_EQ(keys[0], "127.0.0.2");
    EXPECT_EQ(RowTexts()[0], "Alpha");
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(RowTexts()[i], "(LAN)");
    // The LAN "P" went out more than once, yet each address is one row.
    EXPECT_GE(lan.pings, 2);
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    auto shown = [&keys](const char* key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    EXPECT_TRUE(shown("127.0.0.9"));
    EXPECT_TRUE(shown("127.0.0.20"));
    EXPECT_FALSE(shown("127.0.1.5")) << "outside the subnet searched";
    EXPECT_FALSE(shown("127.0.0.30")) << "an answer to a unicast ping";
}

}  // namespace
}  // namespace voidrun::testing
