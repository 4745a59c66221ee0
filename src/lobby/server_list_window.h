// frmServerList, the lobby: its load, the refresh with its pings, and hosting and joining.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/game_state.h"
#include "lobby/list_server_protocol.h"
#include "lobby/lobby_controls.h"
#include "lobby/lobby_layout.h"
#include "net/message_catalogue.h"
#include "platform/services.h"

namespace voidrun {

// What the window reaches outside itself.
struct LobbyEnvironment {
    TickCounter& clock;
    MessageBoxes& boxes;
    EventLoop& events;  // every wait lets the window system run through this
    std::string settingsFile;
    // Whether the accelerated (sprite) engine can be used on this display.
    std::function<bool()> acceleratedEngineAvailable;
    // The screen's size in twips, to centre the window on.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    // The local address a hosting game registers; nullopt when it cannot be found.
    std::function<std::optional<std::string>()> localAddress;
    uint16_t listServerPort = 80;  // tests use a free loopback port
    uint16_t gamePort = GamePort;
    // The longest sleep on the socket between two turns of the ping wait, in milliseconds.
    int waitTurnMs = 10;
};

// How the lobby ended, or that it has not.
enum class LobbyOutcome {
    Open,      // still running
    Closed,    // the user closed it: the settings are saved, the program ends normally
    HandOver,  // a game starts with Session()
    MustEnd,   // a failure that ends the program (its box has been shown)
};

// A ping waits this long for a "V" before the host counts as silent.
constexpr int32_t kPingTimeoutMs = 1500;
// A "P" goes out again once more than this has passed since the last one.
constexpr int32_t kPingResendMs = 100;
// Shown when a refresh got no list to read: the list server could not be reached or sent
// nothing readable.
inline constexpr const char* kNoListStatus = "No games list received.";
// Shown by Host and Join, and for a blank player name on the command line.
inline constexpr const char* kEnterPlayerNameText = "Enter a player name.";
// Shown when Join finds no row selected.
inline constexpr const char* kSelectGameText = "Select a game to join.";

class ServerListWindow : public LobbyEventSink {
  public:
    explicit ServerListWindow(LobbyEnvironment env);

    // The controls as they stand; the window system draws them and writes the user's edits.
    LobbyControls& Controls() { return controls_; }
    LobbyOutcome Outcome() const { return outcome_; }
    // The session settings that Host or Join wrote; valid once Outcome() is HandOver.
    const SessionSettings& Session() const { return session_; }
    // The process-wide flag with which Stop ends a list-server request's wait.
    bool StopRequested = false;

    // Measures the layout, applies the stored settings, checks the accelerated engine, shows
    // the window and refreshes the list.
    void Form_Load();
    // The layout rule for the window's current size.
    void Form_Resize();
    // Saves the settings and ends the lobby; at any time, also in the middle of a refresh.
    void Form_Unload();
    void btnRefresh_Click();
    void cmdStop_Click();
    void optDX8_Click();
    void optClassic_Click();
    void optFullScreen_Click();
    void optWindowed_Click();
    void chkForceIP_Click();
    void btnHost_Click();
    void btnJoin_Click();
    void listServers_DblClick();

    // Writes all fifteen settings from the controls.
    void SaveSettings();
    // The local IPv4 address in dotted decimal, or "ERR" after telling the user.
    std::string GetLocalIP();
    // Sets the window's size (twips) and applies the layout rule.
    void SetWindowSize(int32_t width, int32_t height);
    // The screen the window opens centred on, twips; known once the window system is up.
    void SetScreenSize(int32_t width, int32_t height) {
        env_.screenWidth = width;
        env_.screenHeight = height;
    }

    void OnLobbyEvent(LobbyEvent event) override;

  private:
    void RefreshServerList();
    // The text after the "V" of the host's reply, or the empty text when none came in time.
    std::string PingServer(const ServerEntry& entry, int32_t socket);
    // Adds the row of an answering host; false when its reply could not be read.
    bool AddServerRow(const ServerEntry& entry, const std::string& reply, int32_t ping);
    // The join sequence shared by the button and the double-click.
    void Join();

    void SetStatus(const std::string& text);
    void SetIdle();
    void SetBusy();
    void Message(const std::string& text);
    void ChooseEngine(bool directX);
    void ChooseView(bool fullScreen);
    // Lets the window system run once; a closed or handed-over lobby also stops the request in
    // progress, so every wait returns at once.
    void YieldToWindow();
    bool Finished() const { return outcome_ != LobbyOutcome::Open; }
    HttpClientContext HttpContext();
    void Finish(LobbyOutcome outcome);

    LobbyEnvironment env_;
    LobbyControls controls_;
    LayoutDistances distances_;
    SessionSettings session_;
    LobbyOutcome outcome_ = LobbyOutcome::Open;
};

}  // namespace voidrun
