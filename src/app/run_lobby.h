// The lobby's whole life: the server list window until it closes or hands over to a game.
#pragma once

#include "app/platform.h"
#include "app/run_game.h"

namespace voidrun {

// Opens the server list window and runs it; when Host or Join starts a game, the lobby hides and
// the game runs until the program ends. Returns the program's exit code.
int RunLobby(const GameOptions& options, Platform& platform);

}  // namespace voidrun
