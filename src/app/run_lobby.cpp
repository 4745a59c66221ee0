// Wires the server list window's logic to its SDL window and the process's event loop.
#include "app/run_lobby.h"

#include <cstdio>
#include <utility>

#include "lobby/server_list_window.h"
#include "lobby/settings_location.h"
#include "platform/accelerated_engine_check.h"
#include "platform/sdl_lobby_window.h"

namespace voidrun {

int RunLobby(const GameOptions& options, Platform& platform) {
    LobbyEnvironment env{.clock = platform.clock,
                         .boxes = platform.boxes,
                         .events = platform.events,
                         .settingsFile = SettingsFilePath(CurrentSettingsPlace()),
                         .acceleratedEngineAvailable = [] { return AcceleratedEngineAvailable(); },
                         .localAddress = {}};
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
    while (lobby.Outcome() == LobbyOutcome::Open) {
        window.WaitForEvents();
        platform.events.DoEvents();
    }

    // The lobby stays loaded but hidden, and takes no further part.
    window.Retire();
    platform.events.Detach(window.Handle());
    switch (lobby.Outcome()) {
        case LobbyOutcome::HandOver:
            return RunGame(lobby.Session(), options, platform);
        case LobbyOutcome::MustEnd:
            return 1;
        default:
            return 0;
    }
}

}  // namespace voidrun
