// frmServerList, the lobby: its load, the refresh with its pings, and hosting and joining.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/services.h"
#include "base/socket_address.h"
#include "game/game_state.h"
#include "lobby/host_pings.h"
#include "lobby/lan_games.h"
#include "lobby/list_server_call.h"
#include "lobby/list_server_protocol.h"
#include "lobby/lobby_controls.h"
#include "lobby/lobby_layout.h"
#include "lobby/lobby_settings.h"
#include "lobby/local_address.h"
#include "net/message_catalogue.h"

namespace voidrun {

// What the window reaches outside itself.
struct LobbyEnvironment {
    TickCounter& clock;
    MessageBoxes& boxes;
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
    // Where a refresh also sends "P" to find the games of the local network (the broadcast
    // address and subnet of every interface that is up, and 255.255.255.255); none when not set.
    std::function<std::vector<LanTarget>()> lanTargets;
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
// Said by the lobby's status line and the game's feed when a game is hosted although the list
// server could not be reached or answered an error: the LAN search still finds it.
inline constexpr const char* kNotListedText = "Not listed: players on this network can still join.";
// Said by the status line, before why, when Host or Join could not save the settings.
inline constexpr const char* kSettingsNotSavedText = "Settings not saved: ";
// Shown once Stop has ended a list-server request.
inline constexpr const char* kStoppedStatus = "Stopped.";
// Shown while the list server is asked to drop the game this lobby hosted.
inline constexpr const char* kRemovingOwnGameStatus = "Removing game from list...";
// The longest wait for the list server's answer to the removal of the game this lobby hosted,
// when the program is ending.
constexpr int32_t kOwnRemovalLimitMs = 3000;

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
    // the game it hosted is taken off the list (waiting kOwnRemovalLimitMs at most), then the
    // settings are saved and the lobby is closed, as the following updates get there.
    void EndAfterGame();

    // Moves on whatever the lobby is doing (a refresh, its pings and LAN search, a list-server
    // request, a host's start) as far as it can go without waiting. Called once per frame.
    void Update(int32_t now);
    // True while a refresh, a host's start or a removal is under way.
    bool Busy() const { return task_ != Task::None; }
    // True while a request that nothing waits for still has its connection open.
    bool AwaitsAnswers() const { return !unanswered_.empty(); }
    // Sleeps until one of the sockets the lobby waits on has something, the next step is due, or
    // `limitMs` have passed.
    void WaitForActivity(int limitMs);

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
    // Sets the window's size (twips) and applies the layout rule.
    void SetWindowSize(int32_t width, int32_t height);
    // The screen the window opens centred on, twips; known once the window system is up.
    void SetScreenSize(int32_t width, int32_t height) {
        env_.screenWidth = width;
        env_.screenHeight = height;
    }

    void OnLobbyEvent(LobbyEvent event) override;

  private:
    enum class Task { None, Refresh, Host, RemoveOwn };
    enum class Step { Listing, Pinging, Removing, LookingUpAddress, Adding };

    void RefreshServerList();
    // The steps of a refresh, each entered once its predecessor has ended.
    void ListArrived(int32_t now);
    void UpdatePings(int32_t now);
    void PingsEnded(int32_t now);
    void RefreshEnded();
    // Adds the rows of the hosts that answered, each in list order among the rows shown; an
    // answer without a player count and "|" is no game this program can join and is not listed.
    void AddServerRows(std::vector<PingAnswer>& answers);
    // The host sequence after its address is known.
    void StartAdding(const std::string& address, int32_t now);
    void AddEnded();
    // The join sequence shared by the button and the double-click.
    void Join();
    // Both ways start here: the trimmed player name into the session; false (after its message)
    // when it is blank.
    bool TakePlayerName();
    // The chosen engine and view mode into the session.
    void TakeGraphicsChoice();
    // Asks the list server to drop the game this lobby hosted; with `limitMs` above 0 the wait
    // for its answer ends after that long. What comes after is `afterRemoval_`.
    void RemoveHostedGame(int32_t limitMs);
    void CloseHostSocket();
    // Ends whatever runs: requests, pings and the search are dropped and their sockets closed.
    void AbandonTask();
    // The list-server address of the controls, split, not yet resolved.
    ListServerAddress ListServerFromControls() const;

    void SetStatus(const std::string& text);
    // Saves the settings as Host and Join do: a failure shows on the status line until a later
    // save succeeds, unless the window is hidden or a refresh or a host's start has the line.
    void SaveSettingsSayingFailure();
    void SetIdle();
    void SetBusy();
    // Shows `text` in the program's message box (titled "Voidrun", no icon).
    void ShowBox(const std::string& text);
    // Selects the sprite engine's option (`sprites`) or the Classic one, as a click on it does.
    void ChooseEngine(bool sprites);
    void ChooseView(bool fullScreen);
    bool Finished() const { return outcome_ != LobbyOutcome::Open; }
    void Finish(LobbyOutcome outcome);
    int32_t Now() { return env_.clock.GetTickCount(); }

    LobbyEnvironment env_;
    LobbyControls controls_;
    LayoutDistances distances_;
    SessionSettings session_;
    LobbyOutcome outcome_ = LobbyOutcome::Open;
    int32_t hostSocket_ = -1;  // kNoSocket, or the socket Host bound for its game
    bool hosted_ = false;      // the game handed over was registered by this lobby
    // What the status line said before it showed that the settings were not saved.
    std::string statusBeforeSaveFailure_;
    // What runs, and which of its steps.
    Task task_ = Task::None;
    Step step_ = Step::Listing;
    std::unique_ptr<ListServerCall> call_;
    // Removal requests whose answer, which nothing reads, is still coming; each ends when the
    // server closes the connection or at its deadline.
    std::vector<std::unique_ptr<ListServerCall>> unanswered_;
    // The refresh in progress: its list server, what the list named, the pings and the search.
    ListServerAddress listServer_;
    std::vector<ServerEntry> entries_;
    std::unordered_set<std::string> listedHosts_;
    // For each row shown, the list place of its entry (rows of the local network come last).
    std::vector<std::size_t> rowPlaces_;
    const char* nothingListed_ = nullptr;
    bool listHadEntries_ = false;
    int32_t pingSocket_ = -1;
    std::unique_ptr<PingRound> pings_;
    std::unique_ptr<LanSearch> lan_;
    // Host: the local address lookup, and the address the add request registers.
    std::unique_ptr<LocalAddressLookup> localLookup_;
    // The removal of the hosted game: until when it may wait, and what follows it.
    std::optional<int32_t> removalDeadline_;
    enum class AfterRemoval { Refresh, Close } afterRemoval_ = AfterRemoval::Refresh;
};

}  // namespace voidrun
