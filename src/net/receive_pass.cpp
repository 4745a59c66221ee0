// The bounded receive pass, from the game socket or from any other source of datagrams.
#include "net/receive_pass.h"

#include "base/tick.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/message_exchange.h"
#include "net/socket_layer.h"

namespace voidrun {
namespace {

// The game socket as a source: one ReceiveText per datagram.
class SocketDatagrams : public DatagramSource {
  public:
    explicit SocketDatagrams(int32_t socket) : socket_(socket) {}
    std::string Next(SocketAddress& from) override { return ReceiveText(socket_, from); }

  private:
    int32_t socket_;
};

// Handles the waiting datagrams within the pass's bounds (see ReceivePass).
void HandleWaiting(NetSession& net, DatagramSource& source) {
    const int32_t start = net.Now();
    for (int handled = 0; handled < kMaxDatagramsPerPass; ++handled) {
        // The first datagram is always taken, so every pass makes progress whatever the clock.
        if (handled > 0 && TicksSince(net.Now(), start) >= kReceiveSliceMs) return;
        SocketAddress from;
        const std::string text = source.Next(from);
        // Nothing waiting, an error or an empty datagram: the rest waits for the next pass.
        if (text.empty()) return;
        HandleDatagram(net, text, from);
    }
}

}  // namespace

void ReceivePass(NetSession& net, DatagramSource& source) {
    if (net.IsHost()) HostUpkeep(net);
    HandleWaiting(net, source);
}

void ReceiveArrivals(NetSession& net) {
    SocketDatagrams socket(net.GameSocket);
    HandleWaiting(net, socket);
}

void ReceivePass(NetSession& net) {
    SocketDatagrams socket(net.GameSocket);
    ReceivePass(net, socket);
}

}  // namespace voidrun
