// Host Game and Join Game from the lobby: checks, messages, saved settings, registration.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lobby/local_address.h"
#include "lobby_window_fixture.h"
#include "net/socket_layer.h"

namespace voidrun::testing {
namespace {

using Texts = std::vector<std::string>;

// Tests of the two ways out of the lobby. Each types its input, fires the click and checks the
// boxes, the focus, the saved file and the requests. Outcome tells whether the lobby handed over
// to a game or stayed open for another try.
class LobbyHostingTest : public LobbyWindowTest {
  protected:
    // A loaded lobby with an empty list and the given texts typed in.
    void Ready(const std::string& player, const std::string& game) {
        WriteSettings();
        Load("EMPTY");
        // Typed in after loading, because loading fills the controls itself and would replace
        // them.
        Controls()[C::txtPlayer].text = player;
        Controls()[C::txtGame].text = game;
        boxes.boxes.clear();
    }
    // Counts the list request made by Load too, so a lobby that has just been made ready stands at
    // 1.
    std::size_t Requests() const { return listServer.requests.size(); }
};

TEST_F(LobbyHostingTest, HostChecksItsInputInOrder) {
    struct Case {
        std::string player, game;
        bool forceIP;
        std::string ip;
        std::string message;
        LobbyControl focus;
        bool saved;
    };
    const Case cases[] = {
        {"   ", "Game", false, "", "Enter a player name.", C::txtPlayer, false},
        {"Bob", "42", false, "", "Enter a game name.", C::txtGame, false},
        {"Bob", "Game", true, "  ", "You must enter an ip address in order to force an IP.",
         C::txtIP, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        std::remove(settingsFile.c_str());
        Ready(k.player, k.game);
        std::remove(settingsFile.c_str());
        const std::size_t before = Requests();
        if (k.forceIP) Act(LobbyEvent::chkForceIP_Click);
        Controls()[C::txtIP].text = k.ip;
        Act(LobbyEvent::btnHost_Click);
        EXPECT_EQ(BoxTexts(), (Texts{k.message}));
        EXPECT_EQ(boxes.boxes[0].title, "Voidrun");
        EXPECT_EQ(Controls().focus, k.focus);
        EXPECT_EQ(Requests(), before);
        EXPECT_EQ(ReadSettings().empty(), !k.saved);
        EXPECT_TRUE(Idle());
        EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    }
}

TEST_F(LobbyHostingTest, HostRegistersTheFilteredNameAndTheForcedAddress) {
    Ready("  Bob  ", "Night Raid 2");
    Act(LobbyEvent::chkForceIP_Click);
    Controls()[C::txtIP].text = " 10.0.0.5 ";
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    ASSERT_EQ(Requests(), 2u);
    EXPECT_EQ(RequestBody(1), "action=addgame&gamename=Night+Raid+&gameip=10%2E0%2E0%2E5");
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    const SessionSettings& s = lobby->Session();
    EXPECT_EQ(s.HostAddress, "");
    EXPECT_EQ(s.PlayerName, "Bob");
    EXPECT_EQ(s.GameName, "Night Raid ");
    EXPECT_EQ(s.UseDirectX, kTrue);
    EXPECT_EQ(s.Windowed, kTrue);
    EXPECT_EQ(s.ListServer, Controls()[C::txtListServerAddr].text)
        << "the game answers this list server's checks in full";
    EXPECT_FALSE(s.ListServer.empty());
    const std::string saved = ReadSettings();
    EXPECT_NE(saved.find("Player=Bob\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ForceIP=1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("IP=10.0.0.5"), std::string::npos) << saved;
}

TEST_F(LobbyHostingTest, HostWithoutForceIPRegistersTheLocalAddress) {
    Ready("Bob", "Duel");
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    EXPECT_EQ(RequestBody(1), "action=addgame&gamename=Duel&gameip=192%2E0%2E2%2E7");
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
}

TEST_F(LobbyHostingTest, HostWithoutALocalAddressStopsAfterSaving) {
    Ready("Bob", "Duel");
    localAddress.reset();
    Act(LobbyEvent::btnHost_Click);
    EXPECT_EQ(BoxTexts(), (Texts{"Error retrieving local IP"}));
    EXPECT_EQ(Requests(), 1u);
    EXPECT_FALSE(ReadSettings().empty());
    EXPECT_TRUE(Idle());
}

TEST_F(LobbyHostingTest, RefusedRegistrationsLeaveTheLobbyReadyForAnotherTry) {
    Ready("Bob", "Duel");
    struct Case {
        std::string body, message;
    };
    for (const Case& k : {Case{"EXISTS", "A game by that name already exists.  Choose another."},
                          Case{"EXISTS", "A game by that name already exists.  Choose another."}}) {
        SCOPED_TRACE(k.body);
        boxes.boxes.clear();
        listServer.bodies.push_back(k.body);
        Act(LobbyEvent::btnHost_Click);
        EXPECT_EQ(BoxTexts(), (Texts{k.message}));
        // The status line ends with the refusal, not with the step that asked.
        EXPECT_EQ(Controls()[C::lblStatus].text, k.message);
        EXPECT_TRUE(Idle());
        EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    }
    Controls()[C::txtGame].text = "Other";
    listServer.bodies.push_back("SUCCESS");
    Act(LobbyEvent::btnHost_Click);
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->Session().GameName, "Other");
}

TEST_F(LobbyHostingTest, AListServerThatCannotTakeTheGameHostsItUnlistedAfterItsBox) {
    struct Case {
        const char* name;
        std::optional<std::string> body;  // nullopt: the list server is down
        Texts boxes;
    };
    const Case cases[] = {
        {"lower-case success", "success", {"ListServer Error"}},
        {"empty answer", "", {"ListServer Error"}},
        {"down", std::nullopt, {"Could not connect.", "ListServer Error"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        listPort = 0;
        Ready("Bob", "Duel");
        if (!k.body) {
            // A closed port of 127.0.0.1 stands for a list server that is down.
            ScriptedListServer gone;
            listPort = gone.port;
        }
        lobby = nullptr;
        MakeLobby().Form_Load();
        Pump();
        Controls()[C::txtPlayer].text = "Bob";
        Controls()[C::txtGame].text = "Duel";
        boxes.boxes.clear();
        if (k.body) listServer.bodies.push_back(*k.body);
        const std::size_t before = Requests();
        statusLog.clear();
        Act(LobbyEvent::btnHost_Click);
        EXPECT_EQ(BoxTexts(), k.boxes);
        ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
        EXPECT_EQ(lobby->Session().HostAddress, "");
        EXPECT_EQ(lobby->Session().StartNotice, kNotListedText);
        EXPECT_EQ(Controls()[C::lblStatus].text, kNotListedText);
        EXPECT_EQ(statusLog.end()[-2], kListServerErrorText);
        const int32_t socket = lobby->TakeHostSocket();
        EXPECT_NE(socket, kNoSocket) << "the game plays on the socket bound for it";
        CloseSocket(socket);
        // Nothing was listed, so nothing is taken off the list after the game.
        if (k.body) listServer.bodies.push_back("EMPTY");
        lobby->ReturnFromGame();
        Pump();
        EXPECT_EQ(Requests(), before + (k.body ? 2u : 0u));
        if (k.body) {
            EXPECT_EQ(RequestBody(Requests() - 1), "action=listgames");
        }
    }
}

TEST_F(LobbyHostingTest, StopWhileTheAddRequestWaitsReturnsToIdleWithoutABox) {
    Ready("Bob", "Duel");
    listServer.bodies.push_back(std::nullopt);
    onTurn = [&] {
        if (Requests() == 2) lobby->OnLobbyEvent(LobbyEvent::cmdStop_Click);
    };
    Act(LobbyEvent::btnHost_Click);
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Controls()[C::lblStatus].text, "Stopped.");
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
}

TEST_F(LobbyHostingTest, HostHandsTheChosenComputerPlayersToTheGameAndNeverMoreThanItFlies) {
    struct Case {
        int32_t chosen;
        int16_t handed;
    };
    // The box offers 0 to 8; whatever else it holds is brought within that.
    for (const Case k :
         {Case{0, 0}, Case{3, 3}, Case{8, 8}, Case{9, 8}, Case{-1, 0}, Case{1000, 8}}) {
        SCOPED_TRACE(k.chosen);
        Ready("Bob", "Duel");
        EXPECT_EQ(Controls()[C::updBots].number, 0) << "a lobby opens with no computer players";
        Controls()[C::updBots].number = k.chosen;
        listServer.bodies.push_back("SUCCESS");
        Act(LobbyEvent::btnHost_Click);
        ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
        EXPECT_EQ(lobby->Session().Bots, k.handed);
        CloseSocket(lobby->TakeHostSocket());
    }
}

TEST_F(LobbyHostingTest, AFailedSaveShowsOnTheStatusLineAndTheStepsOfAHostFollowIt) {
    std::ofstream(folder.File("a-file")) << "";
    const std::string paths[] = {
        folder.File("a-file") + "/settings.ini",  // its folder is a file
        "/proc/self/settings.ini",                // a folder that takes no file, root's neither
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        settingsFile = path;
        Load("EMPTY");
        Controls()[C::txtPlayer].text = "Bob";
        Controls()[C::txtGame].text = "Duel";
        boxes.boxes.clear();
        statusAtBox.clear();

        // A Host stopped by its checks: the line says why the settings were not kept.
        ::testing::internal::CaptureStderr();
        Act(LobbyEvent::chkForceIP_Click);
        Act(LobbyEvent::btnHost_Click);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not saved to " + path), std::string::npos) << said;
        EXPECT_EQ(BoxTexts(), (Texts{"You must enter an ip address in order to force an IP."}));
        const std::string failure = Controls()[C::lblStatus].text;
        EXPECT_TRUE(failure.starts_with(kSettingsNotSavedText)) << failure;
        EXPECT_GT(failure.size(), std::string(kSettingsNotSavedText).size()) << "and why";
        EXPECT_EQ(statusAtBox, (Texts{failure}));

        // Join with no game chosen says so in its box, and the line still shows the failure.
        boxes.boxes.clear();
        ::testing::internal::CaptureStderr();
        Act(LobbyEvent::btnJoin_Click);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(BoxTexts(), (Texts{kSelectGameText}));
        EXPECT_TRUE(Controls()[C::lblStatus].text.starts_with(kSettingsNotSavedText));

        // A Host that goes on: its own steps follow on the line, and the game starts.
        Controls()[C::txtIP].text = "10.0.0.5";
        listServer.bodies.push_back("SUCCESS");
        statusLog.clear();
        ::testing::internal::CaptureStderr();
        Act(LobbyEvent::btnHost_Click);
        ::testing::internal::GetCapturedStderr();
        // The save's own failure (its temporary file has a new name each time) comes first.
        ASSERT_FALSE(statusLog.empty());
        EXPECT_EQ(statusLog.back(), "Adding game to list...");
        for (std::size_t i = 0; i + 1 < statusLog.size(); ++i) {
            EXPECT_TRUE(statusLog[i].starts_with(kSettingsNotSavedText)) << statusLog[i];
        }
        ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
        CloseSocket(lobby->TakeHostSocket());
    }
}

TEST_F(LobbyHostingTest, ASaveThatSucceedsAgainTakesTheFailureOffTheStatusLine) {
    const std::string blocker = folder.File("settings");
    std::ofstream(blocker) << "";
    settingsFile = blocker + "/settings.ini";
    Load("EMPTY");
    const std::string idle = Controls()[C::lblStatus].text;
    Controls()[C::txtPlayer].text = "Bob";
    ::testing::internal::CaptureStderr();
    Act(LobbyEvent::btnJoin_Click);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(Controls()[C::lblStatus].text.starts_with(kSettingsNotSavedText));

    // The folder can take the file now.
    std::remove(blocker.c_str());
    std::filesystem::create_directory(blocker);
    statusLog.clear();
    Act(LobbyEvent::btnJoin_Click);
    EXPECT_EQ(Controls()[C::lblStatus].text, idle);
    EXPECT_EQ(statusLog, (Texts{idle}));
    EXPECT_NE(ReadSettings().find("Player=Bob\n"), std::string::npos);
}

TEST_F(LobbyHostingTest, JoinTakesTheSelectedRowsAddress) {
    AddHost(2);
    AddHost(3);
    WriteSettings("Player= Ann \n");
    Load("127.0.0.2|Alpha!=127.0.0.3|Beta!");
    Controls().selectedKey = Controls().rows[1].key;
    Act(LobbyEvent::optClassic_Click);
    Controls()[C::updBots].number = 5;
    Act(LobbyEvent::btnJoin_Click);
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->Session().HostAddress, "127.0.0.3");
    EXPECT_EQ(lobby->Session().Bots, 0) << "computer players are the host's";
    EXPECT_EQ(lobby->Session().PlayerName, "Ann");
    EXPECT_EQ(lobby->Session().UseDirectX, kFalse);
    EXPECT_EQ(listServer.requests.size(), 1u);  // Join does not ask the list server
    EXPECT_NE(ReadSettings().find("UseDirectX=0"), std::string::npos);
}

TEST_F(LobbyHostingTest, JoinWithoutASelectedGameAsksForOne) {
    Ready("Bob", "");
    Act(LobbyEvent::btnJoin_Click);
    EXPECT_EQ(BoxTexts(), (Texts{kSelectGameText}));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(lobby->Outcome(), LobbyOutcome::Open);
    EXPECT_FALSE(ReadSettings().empty());

    boxes.boxes.clear();
    Controls()[C::txtPlayer].text = " ";
    Act(LobbyEvent::listServers_DblClick);
    EXPECT_EQ(BoxTexts(), (Texts{"Enter a player name."}));
    EXPECT_EQ(Controls().focus, C::txtPlayer);
}

TEST_F(LobbyHostingTest, DoubleClickWhileLaterRowsArePingedJoinsAtOnce) {
    AddHost(2);
    AddHost(3).reply = "";
    AddHost(4);
    WriteSettings("Player=Ann\n");
    onTurn = [&] {
        if (hosts[1]->pings == 3) {
            Controls().selectedKey = Controls().rows.at(0).key;
            lobby->OnLobbyEvent(LobbyEvent::listServers_DblClick);
        }
    };
    Load("127.0.0.2|Alpha!=127.0.0.3|Slow!=127.0.0.4|Gamma!");
    ASSERT_EQ(lobby->Outcome(), LobbyOutcome::HandOver);
    EXPECT_EQ(lobby->Session().HostAddress, "127.0.0.2");
    // The rest of the refresh is not carried out: no more "P", no remove request.
    for (int i = 0; i < 400; ++i) events.DoEvents();
    EXPECT_EQ(hosts[1]->pings, 3);
    EXPECT_EQ(listServer.requests.size(), 1u);
}

TEST(LocalAddressTest, LoopbackAnswersAreRecognisedAndInterfacesAreNotLoopback) {
    EXPECT_EQ(DottedIPv4(LookUpIPv4("127.0.1.1").value()), "127.0.1.1");
    // Other addresses that begin with 127 count as loopback too, not just 127.0.0.1.
    EXPECT_TRUE(IsLoopbackIPv4(LookUpIPv4("127.0.1.1").value()));
    EXPECT_FALSE(IsLoopbackIPv4(LookUpIPv4("10.0.0.5").value()));
    // A machine may have no other interface up, so the result can be empty and is checked only
    // when there is one.
    if (const auto outside = FirstInterfaceIPv4()) {
        EXPECT_FALSE(IsLoopbackIPv4(*outside));
    }
    const std::optional<std::string> local = LocalIPv4Address();
    // An address is expected even then, as loopback is the last resort.
    ASSERT_TRUE(local.has_value());
    // Only a machine without any other interface up registers a loopback address.
    if (FirstInterfaceIPv4()) {
        EXPECT_FALSE(local->starts_with("127."));
    }
}

}  // namespace
}  // namespace voidrun::testing
