// Wires the server list window's logic to its SDL window and the process's event loop.
#include "app/run_lobby.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "lobby/lan_games.h"
#include "lobby/server_list_window.h"
#include "lobby/settings_location.h"
#include "platform/accelerated_engine_check.h"
#include "platform/codepage_1252.h"
#include "platform/sdl_connecting_window.h"
#include "platform/sdl_lobby_window.h"

namespace voidrun {

namespace {

// The longest wait of one turn while the lobby is busy, milliseconds.
constexpr int kBusyTurnMs = 10;

// The name of the game a join goes to: the text of the row it was started from.
std::string JoinedGameName(const LobbyControls& controls) {
    for (const ListRow& row : controls.rows) {
        if (row.key == controls.selectedKey) return row.text;
    }
    return controls.selectedKey;
}

}  // namespace

int RunLobby(const GameOptions& options, Platform& platform) {
    LobbyEnvironment env{.clock = platform.clock,
                         .boxes = platform.boxes,
                         .settingsFile = SettingsFilePath(CurrentSettingsPlace()),
                         .acceleratedEngineAvailable = [] { return AcceleratedEngineAvailable(); },
                         .localAddress = {},
                         .lanTargets = [] { return LanBroadcastTargets(); },
                         .onStatus = {}};
    // Scripts and tests that watch the lobby from outside read its status line on stderr.
    if (options.statusLine) {
        env.onStatus = [](const std::string& text) {
            std::fprintf(stderr, "lobby status: %s\n", Cp1252ToUtf8(text).c_str());
            std::fflush(stderr);
        };
    }
    ServerListWindow lobby(std::move(env));

    SdlLobbyWindow window(lobby.Controls(), lobby);
    if (!window.Ok()) {
        std::fprintf(stderr, "voidrun: cannot open the lobby window: %s\n", window.Error().c_str());
        return 1;
    }
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    window.ScreenSize(screenWidth, screenHeight);
    lobby.SetScreenSize(screenWidth, screenHeight);
    platform.events.Attach(window.Handle(), &window);

    lobby.Form_Load();
    for (;;) {
        // One turn per frame: the window's events and handlers, then whatever the lobby is
        // doing moves on. While it is busy the turn waits on its sockets rather than on the
        // window, a few milliseconds at most, so that the window's input is seen as promptly.
        while (lobby.Outcome() == LobbyOutcome::Open) {
            if (lobby.Busy()) {
                lobby.WaitForActivity(kBusyTurnMs);
            } else {
                window.WaitForEvents();
            }
            platform.events.DoEvents();
            lobby.Update(platform.clock.GetTickCount());
        }
        if (lobby.Outcome() != LobbyOutcome::HandOver) break;
        // The lobby hides while the game runs, and comes back where it was when the game ends.
        lobby.Controls().visible = false;
        window.Hide();
        platform.events.Detach(window.Handle());
        // A join shows that it is waiting for the host, and can be cancelled meanwhile.
        JoinWatch watch;
        std::unique_ptr<SdlConnectingWindow> connecting;
        if (!lobby.Session().HostAddress.empty()) {
            connecting =
                std::make_unique<SdlConnectingWindow>(JoinedGameName(lobby.Controls()), [&watch] {
                    if (watch.cancel) watch.cancel();
                });
            if (connecting->Ok()) {
                platform.events.Attach(connecting->Handle(), connecting.get());
                platform.events.SetKeyboardOwner(connecting.get());
                watch.ended = [&connecting, &platform] {
                    platform.events.SetKeyboardOwner(nullptr);
                    connecting->Close();
                    platform.events.Detach(connecting->Handle());
                };
            }
        }
        RunGame(lobby.Session(), options, platform, lobby.TakeHostSocket(),
                connecting ? &watch : nullptr);
        platform.events.SetKeyboardOwner(nullptr);
        if (connecting && connecting->Ok()) platform.events.Detach(connecting->Handle());
        connecting.reset();
        platform.events.Attach(window.Handle(), &window);
        if (platform.events.QuitRequested()) {
            lobby.EndAfterGame();
        } else {
            lobby.ReturnFromGame();
        }
    }

    window.Retire();
    platform.events.Detach(window.Handle());
    return lobby.Outcome() == LobbyOutcome::MustEnd ? 1 : 0;
}

}  // namespace voidrun
