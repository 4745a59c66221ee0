// A lobby window wired to scripted peers: list server, game hosts, clock, boxes, settings file.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "lobby/server_list_window.h"
#include "lobby_window_peers.h"
#include "temp_folder.h"

namespace voidrun::testing {

// Records boxes and runs a hook as each one is shown.
class HookedBoxes : public RecordingBoxes {
  public:
    std::function<void()> onShow;
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon icon) override {
        RecordingBoxes::ShowMessage(title, text, icon);
        if (onShow) onShow();
    }
};

class LobbyWindowTest : public ::testing::Test {
  protected:
    using C = LobbyControl;
    // More turns than any scripted refresh or request can take.
    static constexpr int kMaxTurns = 100000;

    ScriptedClock clock;
    HookedBoxes boxes;
    ScriptedEventLoop events{clock};
    TempFolder folder{"lobby"};
    std::string settingsFile = folder.File("settings.ini");
    ScriptedListServer listServer;
    std::vector<std::unique_ptr<ScriptedGameHost>> hosts;
    uint16_t gamePort = 0;
    bool accelerated = true;
    uint16_t listPort = 0;  // when not 0, the lobby asks this port instead of the list server's
    std::optional<std::string> localAddress = "192.0.2.7";
    // Where the lobby's search of the local network sends its "P" (network order): loopback
    // stand-ins for broadcast addresses, so that nothing leaves the machine.
    std::vector<LanTarget> lanTargets;
    // Status texts as the window showed them at each turn of the window system, in order.
    std::vector<std::string> statuses;
    // Every status text the lobby set, in order.
    std::vector<std::string> statusLog;
    // Status text at the moment each box was shown.
    std::vector<std::string> statusAtBox;
    // Runs at each turn: what the user does meanwhile.
    std::function<void()> onTurn;
    std::unique_ptr<ServerListWindow> lobby;

    // A host on 127.0.0.`n`; all hosts share one free port, the lobby's game port.
    ScriptedGameHost& AddHost(int n) {
        const std::string address = "127.0.0." + std::to_string(n);
        hosts.push_back(std::make_unique<ScriptedGameHost>(address.c_str(), gamePort));
        gamePort = hosts.back()->port;
        return *hosts.back();
    }

    // A settings file pointing the lobby at the scripted list server, plus `more` lines.
    void WriteSettings(const std::string& user = "", const std::string& more = "") {
        std::ofstream(settingsFile) << "[User]\nListServer=127.0.0.1/listserver.php\n"
                                    << user << more;
    }

    std::string ReadSettings() const {
        std::ifstream in(settingsFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    ServerListWindow& MakeLobby() {
        LobbyEnvironment env{
            .clock = clock,
            .boxes = boxes,
            .settingsFile = settingsFile,
            .acceleratedEngineAvailable = [this] { return accelerated; },
            .screenWidth = 1024 * 15,
            .screenHeight = 768 * 15,
            .localAddress = [this] { return localAddress; },
            .listServerPort = listPort != 0 ? listPort : listServer.port,
            .gamePort = gamePort,
            .lanTargets = [this] { return lanTargets; },
            .onStatus = [this](const std::string& text) { statusLog.push_back(text); }};
        lobby = std::make_unique<ServerListWindow>(std::move(env));
        boxes.onShow = [this] { statusAtBox.push_back(Controls()[C::lblStatus].text); };
        events.onTurn = [this] {
            listServer.Serve();
            for (auto& host : hosts) host->Serve();
            const std::string& status = lobby->Controls()[C::lblStatus].text;
            if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
            if (onTurn) onTurn();
            // Then the lobby's own update of the frame.
            if (lobby) lobby->Update(clock.now);
        };
        return *lobby;
    }

    // Turns of the window system until the lobby has nothing under way and no request open (or
    // has ended).
    void Pump() {
        auto going = [this] {
            return (lobby->Busy() || lobby->AwaitsAnswers()) &&
                   lobby->Outcome() == LobbyOutcome::Open;
        };
        for (int turns = 0; turns < kMaxTurns && going(); ++turns) events.DoEvents();
        ASSERT_FALSE(going()) << "the lobby is still busy after " << kMaxTurns << " turns";
    }

    // The user does `event`, then the lobby's frames run until what it started has ended.
    void Act(LobbyEvent event) {
        lobby->OnLobbyEvent(event);
        Pump();
    }

    // The lobby loaded (which refreshes once) with `body` as the list server's first answer.
    ServerListWindow& Load(const std::optional<std::string>& body) {
        listServer.bodies.push_back(body);
        MakeLobby().Form_Load();
        Pump();
        return *lobby;
    }

    LobbyControls& Controls() { return lobby->Controls(); }

    // A stand-in for one interface's broadcast address: "P" go to `dotted`, and the hosts of
    // 127.0.0.0/24 count as its subnet.
    static LanTarget LanAt(const char* dotted) {
        LanTarget target;
        inet_pton(AF_INET, dotted, &target.broadcast);
        inet_pton(AF_INET, "127.0.0.1", &target.address);
        inet_pton(AF_INET, "255.255.255.0", &target.netmask);
        return target;
    }

    std::vector<std::string> RowTexts() {
        std::vector<std::string> texts;
        for (const ListRow& row : Controls().rows) texts.push_back(row.text);
        return texts;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const RecordedBox& box : boxes.boxes) texts.push_back(box.text);
        return texts;
    }

    // True when the four buttons are in the idle state.
    bool Idle() {
        return Controls()[C::btnRefresh].enabled && Controls()[C::btnJoin].enabled &&
               Controls()[C::btnHost].enabled && !Controls()[C::cmdStop].enabled;
    }

    // The body of request `n` of the list server.
    std::string RequestBody(std::size_t n) const {
        const std::string& request = listServer.requests.at(n);
        return request.substr(request.find("\r\n\r\n") + 4);
    }
};

}  // namespace voidrun::testing
