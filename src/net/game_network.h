// The game window's network side: socket lifetime, join, receive and send passes, chat.
#pragma once

#include <string>

#include "game/game_state.h"
#include "net/net_session.h"

namespace voidrun {

// Closes the game socket.
void CloseNetwork(NetSession& net);
// Receives and handles the waiting datagrams of the game socket, within the bounds of one pass
// (net/receive_pass.h).
void ReceivePass(NetSession& net);
// Every pass: the feed lines the game raised (SendFeedEvents); then, at most every 100 ms, the
// kill acknowledgement and the role's state send.
void SendPass(NetSession& net);
// Carries out the feed lines the game raised since the last pass, in order, with SendChat.
void SendFeedEvents(NetSession& net);
// A completed chat line: the host broadcasts it, a client sends it to the host.
void SendChat(NetSession& net, const std::string& text);
// Host: sends "C" + text to every client and adds the text to the host's own feed.
void BroadcastChat(NetSession& net, const std::string& text);

}  // namespace voidrun
