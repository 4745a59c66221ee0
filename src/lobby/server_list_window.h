// frmServerList, the lobby: its load, the refresh with its pings, and hosting and joining.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/socket_address.h"
#include "lobby/list_server_protocol.h"
#include "lobby/lobby_controls.h"
#include "lobby/lobby_layout.h"
#include "lobby/lobby_settings.h"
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
    // Where a refresh also sends "P" to find the games of the local network (the broadcast
    // address of every interface that is up, and 255.255.255.255); none when not set.
    std::function<std::vector<uint32_t>()> lanTargets;
    // Told every new text of the status line; may be empty.
    std::function<void(const std::string&)> onStatus;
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
// What Host says when the list server refused the game.
inline constexpr const char* kGameExistsText =
    "A game by that name already exists.  Choose another.";
inline constexpr const char* kListServerErrorText = "ListServer Error";
// Shown once Stop has ended a list-server request.
inline constexpr const char* kStoppedStatus = "Stopped.";
// Shown while the list server is asked to drop the game this lobby hosted.
inline constexpr const char* kRemovingOwnGameStatus = "Removing game from list...";
// The name column of a game found on the local network rather than through the list server.
inline constexpr const char* kLanGameName = "(LAN)";
// The longest wait for the list server's answer to the removal of the game this lobby hosted,
// when the program is ending.
constexpr int32_t kOwnRemovalLimitMs = 3000;
// The LAN search's "P" go out again this often within its kPingTimeoutMs, so that one lost
// datagram does not hide a game.
constexpr int32_t kLanResendMs = 500;

class ServerListWindow : public LobbyEventSink {
  public:
    explicit ServerListWindow(LobbyEnvironment env);

    // The controls as they stand; the window system draws them and writes the user's edits.
    LobbyControls& Controls() { return controls_; }
    LobbyOutcome Outcome() const { return outcome_; }
    // The session settings that Host or Join wrote; valid once Outcome() is HandOver.
    const SessionSettings& Session() const { return session_; }
    // The bound game socket that Host opened for the game it hands over; the caller owns it from
    // now on. kNoSocket when the hand-over is a join.
    int32_t TakeHostSocket();
    // The game socket Host holds at the moment; kNoSocket when it holds none.
    int32_t HostSocket() const { return hostSocket_; }
    // The game that the lobby handed over has ended: the lobby is idle and visible again with
    // its choices as they were, the game it hosted (if any) is taken off the list, and the list
    // is refreshed.
    void ReturnFromGame();
    // The game that the lobby handed over has ended and the program is to end too (a signal):
    // the game it hosted is taken off the list (waiting kOwnRemovalLimitMs at most), the
    // settings are saved and the lobby is closed.
    void EndAfterGame();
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

    // Writes all fifteen settings from the controls; says whether they were saved, and why not
    // (which also goes to stderr).
    LobbySettingsSave SaveSettings();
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
    // Both ways start here: the trimmed player name into the session; false (after its message)
    // when it is blank.
    bool TakePlayerName();
    // The chosen engine and view mode into the session.
    void TakeGraphicsChoice();
    // Asks the list server to drop the game this lobby hosted; with `limitMs` above 0 the wait
    // for its answer ends after that long.
    void RemoveHostedGame(int32_t limitMs);
    void CloseHostSocket();
    // Starts the search of the local network: a "P" to each of `targets` (none: no search).
    void StartLanSearch(int32_t socket, std::vector<uint32_t> targets);
    // Sends the search's "P" again when kLanResendMs have passed since the last ones.
    void LanTurn(int32_t socket, int32_t now);
    // A "V" from `from` other than the pinged host's: listed as a LAN game when it answers the
    // search in time and its address is neither listed by the list server nor already shown.
    void TakeLanReply(const std::string& text, const SocketAddress& from, int32_t now);
    // Waits, reading LAN replies, until kPingTimeoutMs have passed since the search began.
    void CollectLanReplies(int32_t socket);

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
    int32_t hostSocket_ = -1;  // kNoSocket, or the socket Host bound for its game
    bool hosted_ = false;      // the game handed over was registered by this lobby
    // The refresh in progress: the addresses the list server named, and its LAN search: where
    // the "P" go, when the first and the last ones left, how many went.
    std::vector<std::string> listedHosts_;
    std::vector<uint32_t> lanTargets_;
    std::optional<int32_t> lanStart_;
    int32_t lanLastSend_ = 0;
    int lanSends_ = 0;
};

}  // namespace voidrun
