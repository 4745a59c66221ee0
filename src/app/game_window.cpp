// The game window's life: open the network, make the local ship, join, then pass after pass.
#include "app/game_window.h"

#include <algorithm>

#include "base/tick.h"
#include "base/version.h"
#include "game/bot_pilot.h"
#include "game/frame_rate.h"
#include "game/keyboard.h"
#include "game/ship_smoothing.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "lobby/net_error_box.h"
#include "net/client_role.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/message_exchange.h"
#include "net/receive_pass.h"
#include "render/frame_drawing.h"

namespace voidrun {

GameWindow::GameWindow(GameContext& ctx, DrawingOperations& draw)
    : ctx_(ctx), net_(ctx), draw_(draw) {
    ctx_.state.HitTones = !draw_.IsClassic();
}

int GameWindow::Form_Load() {
    GameState& state = ctx_.state;
    if (const NetOutcome failure = OpenNetwork(net_, gamePort, boundSocket)) {
        ShowNetError(ctx_.sys.boxes, *failure);
        return kExitCouldNotStart;
    }
    CreateLocalPlayer(ctx_);
    if (ctx_.IsHost()) {
        const int bots = std::clamp<int>(ctx_.session.Bots, 0, kMaxBots);
        for (int i = 0; i < bots; ++i) AddBot(ctx_, NextPlayerId(state), i);
    }
    bool joined = true;
    if (!ctx_.IsHost()) {
        const JoinResult join = JoinHost(net_, gamePort);
        if (join.failure) ShowNetError(ctx_.sys.boxes, *join.failure);
        joined = join.joined;
    }
    if (!ctx_.IsHost() && afterJoin) afterJoin();
    // Closed (close box, SIGTERM) while the join was still waiting: the user ended it.
    if (unloaded_) return kExitClosed;
    if (!joined) {
        CloseNetwork(net_);
        return kExitCouldNotStart;
    }
    state.Players[0].KilledBy = state.MyId;
    StartClocks(state, ctx_.Now());
    if (!ctx_.session.StartNotice.empty()) AddMessage(state, ctx_.session.StartNotice, ctx_.Now());
    ctx_.sys.window.ShowWindow();
    state.FieldWidth = kFieldWidth;
    state.FieldHeight = kFieldHeight;

    state.Running = kTrue;
    while (state.Running) {
        if (PassDue()) RunPass();
        ctx_.sys.events.DoEvents();
        // Nothing happens before the next pass is due: sleep instead of spinning. Keys that
        // arrive meanwhile are handled right after, and only count at the next pass anyway. The
        // sleep is never longer than one pass, and a signal ends it early. A host wakes for a
        // datagram as well and handles it then, so that a ping is answered as it arrives and
        // its round trip is the network's, not the pass's.
        // The window's events wait for the pass after a datagram, as they did for the sleep.
        while (state.Running && !PassDue()) {
            const int32_t now = ctx_.Now();
            const int32_t left = TicksSince(TickAfter(state.LastPassTick, kMsPerFrame), now);
            const int32_t until = TickAfter(now, std::min(left, kMsPerFrame));
            if (!ctx_.IsHost()) {
                ctx_.sys.events.WaitUntilTick(until);
                break;
            }
            if (!ctx_.sys.events.WaitUntilTickOrReadable(until, net_.GameSocket)) break;
            ReceiveArrivals(net_);
        }
    }
    return exitCode_;
}

bool GameWindow::PassDue() {
    const int32_t since = TicksSince(ctx_.Now(), ctx_.state.LastPassTick);
    // A last pass "in the future" means the counter stepped back: run rather than wait for it.
    return since >= kMsPerFrame || since < 0;
}

void GameWindow::RunPass() {
    GameState& state = ctx_.state;
    state.LastPassTick = ctx_.Now();
    CountFPS(ctx_);
    ReceivePass(net_);
    if (state.AutoPilot) AutoPilotStep(ctx_);
    if (ctx_.IsHost()) FlyBots(ctx_);
    Simulate(ctx_);
    if (ctx_.IsHost()) PlanBotPeriods(ctx_);
    GlideShips(state, ctx_.Now());
    SendPass(net_);
    if (!draw_.IsClassic()) draw_.CheckDevice();
    // A window nobody can see (no display, or hidden) gets no frames: on a machine that only
    // hosts, drawing would be most of the pass's cost for nothing.
    const bool skipDrawing =
        !ctx_.sys.window.CanBeSeen() ||
        (draw_.IsClassic() ? ctx_.sys.window.IsMinimised() : draw_.DeviceLost());
    if (!skipDrawing) {
        DrawFrame(state, draw_);
        const std::string failure = draw_.DrawingFailure();
        if (!failure.empty() && !unloaded_) {
            ctx_.sys.boxes.ShowMessage(kProgramTitle, failure, MessageIcon::None);
            exitCode_ = kExitDrawingFailed;
            Form_Unload();
        }
    }
    if (afterPass) afterPass(state);
}

void GameWindow::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    CloseNetwork(net_);
    ctx_.state.Running = kFalse;
}

void GameWindow::OnKeyDown(int key) {
    if (KeyDown(ctx_, key)) Form_Unload();
}

void GameWindow::OnKeyUp(int key) {
    KeyUp(ctx_, key);
}

void GameWindow::OnCharacter(uint8_t character) {
    KeyPress(ctx_, character);
}

void GameWindow::OnClose() {
    Form_Unload();
}

}  // namespace voidrun
