// Stand-in network for a game alone on this machine; replaced by the UDP implementation.
#include "game/tables.h"
#include "net/game_network.h"
#include "net/socket_layer.h"

namespace voidrun {

bool SendText(int32_t, const SocketAddress&, const std::string&) { return false; }
bool OpenNetwork(GameContext&) { return true; }
void CloseNetwork(GameContext&) {}
bool JoinHost(GameContext&) { return false; }
void ReceivePass(GameContext&) {}
void SendPass(GameContext&) {}
void SendChat(GameContext& ctx, const std::string& text) { BroadcastChat(ctx, text); }
void BroadcastChat(GameContext& ctx, const std::string& text) {
    AddMessage(ctx.state, text, ctx.Now());
}

}  // namespace voidrun
