// The session's sends on the game socket, counted when refused, and its status counters.
#include "net/net_session.h"

#include "net/socket_layer.h"

namespace voidrun {

bool SendOnGameSocket(NetSession& net, const SocketAddress& to, const std::string& text) {
    if (SendDatagram(net.GameSocket, to, text) == SendOutcome::Sent) return true;
    ++net.SendFailures;
    return false;
}

std::string NetStatusFields(const NetSession& net) {
    return "sendfail=" + std::to_string(net.SendFailures) +
           " futureseq=" + std::to_string(net.FutureRecords) +
           " rejoins=" + std::to_string(net.Rejoins) +
           " ignored=" + std::to_string(net.IgnoredRecords) +
           " removed=" + std::to_string(net.Removals) +
           " uncredited=" + std::to_string(net.UncreditedDeaths);
}

}  // namespace voidrun
