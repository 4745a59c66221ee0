// The receive pass: waiting datagrams to their handlers, within a fixed share of the frame pass.
#pragma once

#include <cstdint>
#include <string>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "net/net_session.h"

namespace voidrun {

// Most datagrams one receive pass handles. 22 clients send 220 state messages a second, a few
// per 10 ms pass; even a pass that comes 250 ms late (a death sound) finds only about 60 of them
// with the chat lines. The rest of the bound is for floods: whatever a pass leaves waits for the
// next one, and what does not fit the socket's buffer is dropped by the system, the clients'
// state among it, so the more of a flood each pass reads, the more of the clients' state gets
// through (at about 1 us a junk datagram this is about 1 ms of the pass).
constexpr int kMaxDatagramsPerPass = 1024;
// A receive pass takes no further datagram once the tick counter has moved this many
// milliseconds since the pass began. The counter is in whole milliseconds, so that is after more
// than 2 and less than 4 ms of real time: enough for every client's state and chat (a chat line
// costs one send to each of 22 clients, some 50 us), and the pass keeps well over half of its
// 10 ms for the simulation and drawing when handling is costly (a flood of relayed chat).
constexpr int32_t kReceiveSliceMs = 3;

// Where a receive pass takes its datagrams: the game socket, or memory in tests and fuzzing.
class DatagramSource {
  public:
    virtual ~DatagramSource() = default;
    // The next waiting datagram, its sender in `from`; the empty text when nothing is waiting, on
    // a failed receive, and for a zero-length datagram.
    virtual std::string Next(SocketAddress& from) = 0;
};

// Handles the datagrams of `source` in arrival order until it gives an empty text, or
// kMaxDatagramsPerPass have been handled, or kReceiveSliceMs have passed on the tick counter,
// whichever comes first. What is left waits for the next pass.
void ReceivePass(NetSession& net, DatagramSource& source);
// The datagrams that arrived on the game socket between two passes, handled as they come (a
// ping is answered at once) within the receive pass's bounds, without the host's upkeep, which
// the next pass does: a datagram that needs it (a join) does its own.
void ReceiveArrivals(NetSession& net);

}  // namespace voidrun
