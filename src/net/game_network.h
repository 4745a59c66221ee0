// The game window's network side: socket lifetime, join, receive and send passes, chat.
#pragma once

#include <string>

#include "game/game_state.h"

namespace voidrun {

// Opens the game socket; a host binds the game port. False when the game cannot start.
bool OpenNetwork(GameContext& ctx);
// Closes the game socket and ends the socket library.
void CloseNetwork(GameContext& ctx);
// Client only: joins the host named by HostAddress; sets MyId. False when the game cannot start.
bool JoinHost(GameContext& ctx);
// Receives and handles the waiting datagrams of the game socket, within the bounds of one pass
// (net/receive_pass.h).
void ReceivePass(GameContext& ctx);
// At most every 100 ms: kill acknowledgement, then the role's state send.
void SendPass(GameContext& ctx);
// A completed chat line: the host broadcasts it, a client sends it to the host.
void SendChat(GameContext& ctx, const std::string& text);
// Host: sends "C" + text to every client and adds the text to the host's own feed.
void BroadcastChat(GameContext& ctx, const std::string& text);

}  // namespace voidrun
