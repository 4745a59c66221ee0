// The game window: start-up, the frame loop with its pass, keys, and the unload.
#pragma once

#include <functional>

#include "base/services.h"
#include "game/game_state.h"
#include "net/message_catalogue.h"
#include "net/net_session.h"
#include "render/drawing_operations.h"

namespace voidrun {

// Exit codes of the game window.
constexpr int kExitClosed = 0;         // the user closed the game
constexpr int kExitCouldNotStart = 1;  // the network, the join or the engine failed
constexpr int kExitDrawingFailed = 3;  // a frame could not be drawn

class GameWindow : public InputSink {
  public:
    GameWindow(GameContext& ctx, DrawingOperations& draw);

    // Start-up, then the frame loop until the window is unloaded; returns the exit code.
    int Form_Load();
    // Closes the network and ends the frame loop; later calls do nothing.
    void Form_Unload();
    // One pass of the frame loop: count, receive, pilot, bots, simulate, glide the remote ships,
    // send, check the sprite engine's renderer, draw (when the window can be seen).
    void RunPass();
    // Called after every pass with the state, e.g. for a status line; may be empty.
    std::function<void(const GameState&)> afterPass;
    // Called once a client's join has ended, joined or not; may be empty.
    std::function<void()> afterJoin;
    // The port a host binds and a client joins; tests use 0 (any free port) for a host.
    uint16_t gamePort = GamePort;
    // The game's network side: its socket, the host's address and its limits.
    NetSession& Net() { return net_; }
    // A host's socket already bound by the lobby, which the game takes over; -1 for none.
    int32_t boundSocket = -1;

    void OnKeyDown(int key) override;
    void OnKeyUp(int key) override;
    void OnCharacter(uint8_t character) override;
    void OnClose() override;

  private:
    // True when the next pass may start: kMsPerFrame since the last one began.
    bool PassDue();

    GameContext& ctx_;
    NetSession net_;
    DrawingOperations& draw_;
    bool unloaded_ = false;
    int exitCode_ = kExitClosed;
};

}  // namespace voidrun
