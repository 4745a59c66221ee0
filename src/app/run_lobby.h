// The lobby's whole life: the server list window until it closes or hands over to a game.
#pragma once

#include "app/platform.h"
#include "app/run_game.h"

namespace voidrun {

// Opens the server list window and runs it; when Host or Join starts a game, the lobby hides
// while the game runs and comes back when it ends. Closing the lobby, or a signal, ends it.
// Returns the program's exit code.
int RunLobby(const GameOptions& options, Platform& platform);

}  // namespace voidrun
