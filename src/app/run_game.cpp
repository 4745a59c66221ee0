// Wires the SDL game window, the drawing engine and the game state into one running game.
#include "app/run_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/game_window.h"
#include "base/tick.h"
#include "base/version.h"
#include "game/bot_pilot.h"
#include "game/ship_smoothing.h"
#include "game/status_line.h"
#include "lobby/game_window_size_file.h"
#include "lobby/program_files.h"
#include "lobby/settings_location.h"
#include "net/net_session.h"
#include "net/socket_layer.h"
#include "platform/accelerated_engine.h"
#include "platform/accelerated_engine_check.h"
#include "platform/classic_engine.h"
#include "platform/sdl_game_window.h"
#include "platform/sdl_library.h"

namespace voidrun {

namespace {

// The game window's caption: two spaces before the version.
std::string Caption() {
    return std::string("Starbrawl  v") + kShortVersion;
}

// Starts the engine the session asks for on `window`; nullptr when it cannot start. An
// accelerated engine that cannot be used, or cannot start, leaves UseDirectX cleared with its
// stderr line: the caller then starts Classic on a fresh window.
std::unique_ptr<DrawingOperations> StartEngine(SessionSettings& session, SdlGameWindow& window) {
    if (session.UseDirectX != kFalse && !AcceleratedEngineAvailable()) {
        std::fprintf(stderr,
                     "voidrun: no accelerated renderer on this display, so the Classic engine "
                     "draws instead\n");
        session.UseDirectX = kFalse;
    }
    if (session.UseDirectX == kFalse) {
        auto engine = CreateClassicEngine(window.Handle());
        if (!engine) {
            std::fprintf(stderr, "voidrun: cannot start the Classic engine: %s\n",
                         LastPlatformError().c_str());
            return nullptr;
        }
        std::fprintf(stderr, "voidrun: drawing with the Classic engine\n");
        return engine;
    }
    auto engine = std::make_unique<AcceleratedEngine>(ImageFolder(ProgramFolder()));
    if (engine->InitDirectX(kFieldWidth, kFieldHeight, window.Handle(),
                            session.Windowed != kFalse) != 0 ||
        !engine->LoadTextures()) {
        std::fprintf(stderr,
                     "voidrun: the accelerated engine cannot start (%s), so the Classic engine "
                     "draws instead\n",
                     engine->LastError().c_str());
        session.UseDirectX = kFalse;
        return nullptr;
    }
    std::fprintf(stderr, "voidrun: drawing with the accelerated engine (%s)\n",
                 engine->RendererName().c_str());
    return engine;
}

// The size the game window was left at last time; the field's own size when none was kept.
GameWindowSize KeptWindowSize(const std::string& path) {
    return ReadGameWindowSize(path).value_or(GameWindowSize{kFieldWidth, kFieldHeight, false});
}

// Keeps the window's size for the next game when the player changed it.
void KeepWindowSize(const std::string& path, const GameWindowSize& opened,
                    const SdlGameWindow& window) {
    const PlainWindowSize plain = window.PlainSize();
    const GameWindowSize left{plain.width, plain.height, plain.maximised};
    if (left == opened || left.width <= 0 || left.height <= 0) return;
    if (!WriteGameWindowSize(path, left)) {
        std::fprintf(stderr, "voidrun: cannot keep the window's size in %s: %s\n", path.c_str(),
                     std::strerror(errno));
    }
}

// A window of the kept size, maximised when it was left so.
std::unique_ptr<SdlGameWindow> OpenWindow(const GameWindowSize& size) {
    auto window = std::make_unique<SdlGameWindow>(Caption(), size.width, size.height, false);
    if (size.maximised) window->MaximiseWhenShown();
    return window;
}

}  // namespace

int RunGame(SessionSettings session, const GameOptions& options, Platform& platform,
            int32_t boundSocket, JoinWatch* watch) {
    const std::string sizePath = GameWindowSizePath(SettingsFilePath(CurrentSettingsPlace()));
    const GameWindowSize opened = KeptWindowSize(sizePath);
    auto window = OpenWindow(opened);
    std::unique_ptr<DrawingOperations> engine;
    if (window->Ok()) {
        const bool accelerated = session.UseDirectX != kFalse;
        engine = StartEngine(session, *window);
        // The failed renderer may have remade the window for OpenGL: Classic gets a new one.
        if (!engine && accelerated && session.UseDirectX == kFalse) {
            engine.reset();
            window = OpenWindow(opened);
            if (window->Ok()) engine = StartEngine(session, *window);
        }
    }
    if (!window->Ok() || !engine) {
        if (!window->Ok()) {
            std::fprintf(stderr, "voidrun: cannot open the game window: %s\n",
                         window->Error().c_str());
        }
        if (boundSocket >= 0) CloseSocket(boundSocket);
        return kExitCouldNotStart;
    }
    Services services{platform.clock, platform.random, platform.tone,
                      platform.boxes, platform.events, *window};
    GameState state;
    GameContext ctx{state, session, services};
    // The window shows the field scaled: in the field's own pixels its client area is the field,
    // whatever size the window has.
    state.ClientWidth = kFieldWidth;
    state.ClientHeight = kFieldHeight;
    state.AutoPilot = options.autopilot ? kTrue : kFalse;

    GameWindow game(ctx, *engine);
    game.boundSocket = boundSocket;
    // The status line is for scripts and tests that watch the game from outside.
    int32_t lastStatus = platform.clock.GetTickCount();
    std::string lastBoard;
    if (options.statusLine && !session.StartNotice.empty()) {
        std::fprintf(stderr, "game notice: %s\n", session.StartNotice.c_str());
        std::fflush(stderr);
    }
    if (options.statusLine) {
        game.afterPass = [&](const GameState& s) {
            const std::string status = StatusLine(s);
            // A new score is printed at once; the network's counters wait for the next second.
            const std::string board = status.substr(status.find(" board="));
            if (board == lastBoard && TicksSince(s.LastPassTick, lastStatus) < 1000) return;
            lastBoard = board;
            lastStatus = s.LastPassTick;
            // A host with bots says how many of their bullets fly, for the bots' benchmark.
            const std::string bots =
                session.Bots > 0 ? " botbullets=" + std::to_string(BotBulletCount(s)) : "";
            std::fprintf(stderr, "%s %s%s jump=%d\n", status.c_str(),
                         NetStatusFields(game.Net()).c_str(), bots.c_str(),
                         LargestRecentJump(s, s.LastPassTick));
            std::fflush(stderr);
        };
    }
    if (watch != nullptr) {
        watch->cancel = [&game] { game.OnClose(); };
        game.afterJoin = [watch] {
            watch->cancel = nullptr;
            if (watch->ended) watch->ended();
        };
    }
    window->SetInputSink(&game);
    platform.events.Attach(window->Handle(), window.get());
    const int code = game.Form_Load();
    if (watch != nullptr) watch->cancel = nullptr;
    platform.events.Detach(window->Handle());
    window->SetInputSink(nullptr);
    KeepWindowSize(sizePath, opened, *window);
    return code;
}

}  // namespace voidrun
