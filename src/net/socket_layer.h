// Thin layer over IPv4 sockets: sockets, addresses, one text per datagram.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/socket_address.h"
#include "net/net_error.h"

namespace voidrun {

// A socket handle; kNoSocket when there is none.
constexpr int32_t kNoSocket = -1;
// The all-ones IPv4 address: "no address" for MakeAddress's ready address and its result.
constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
// A received datagram longer than this is lost: the receive fails.
constexpr std::size_t kReceiveBufferSize = 1300;

enum class SocketType { Datagram, Stream };

// Opens an IPv4 socket; a datagram socket is made non-blocking. kNoSocket on failure, which is
// NetFailure::NoSocket to the player.
int32_t OpenSocket(SocketType type);
// Fills `address` with `port` and either `readyAddress` (network order) or, when that is
// kNoAddress, the dotted IPv4 text `host`. NoDottedAddress when there is none.
NetOutcome MakeAddress(SocketAddress& address, uint16_t port, const std::string& host,
                       uint32_t readyAddress);
// Binds `socket` to `port` on all local interfaces. PortTaken when that fails.
NetOutcome BindSocket(int32_t socket, uint16_t port);
// What became of a datagram handed to the platform.
enum class SendOutcome {
    Sent,
    Refused,  // refused for the moment (send queue or buffers full): a later send may go
    Failed,   // failed for good, or `to` has no address
};
// Whether a send that failed with `error` (an errno value) may go at a later try.
SendOutcome OutcomeOfSendError(int error);
// Sends all bytes of `text` as one datagram to `to` (a send to the all-zero address fails: it
// would never leave the machine as a datagram to nowhere).
SendOutcome SendDatagram(int32_t socket, const SocketAddress& to, const std::string& text);
// SendDatagram reduced to "was it sent": false when it was refused or failed.
bool SendText(int32_t socket, const SocketAddress& to, const std::string& text);
// Receives one datagram as text, one character per byte, and fills `from` with its sender. The
// empty text when nothing is waiting, on any error, and for a datagram over kReceiveBufferSize.
std::string ReceiveText(int32_t socket, SocketAddress& from);
// Has the system drop every datagram for `socket` whose first byte is none of `kinds` before it
// takes room in the socket's receive buffer; zero-length datagrams still arrive. False when the
// system refused (the socket then receives everything, as before).
bool KeepOnlyKinds(int32_t socket, std::string_view kinds);
// Has the system keep, for `socket`, only the datagrams whose first byte is one of `anyone`, and
// those whose first byte is one of `players` sent from one of the addresses and ports `from`;
// the rest is dropped before it takes room in the receive buffer. Zero-length datagrams still
// arrive. Attaching again replaces the last filter. False when the system refused, or `from`
// is longer than a filter can hold (the socket then keeps its last filter).
bool KeepKindsFrom(int32_t socket, std::string_view anyone, std::string_view players,
                   std::span<const SocketAddress> from);
// Asks for a receive buffer of `bytes` for `socket`, past the system's usual limit where this
// process may; the system keeps what it grants. False when it refused outright.
bool RaiseReceiveBuffer(int32_t socket, int bytes);
// Closes `socket`; kNoSocket and errors are ignored.
void CloseSocket(int32_t socket);

// The address and port `socket` is bound to (all zero when it is not bound).
SocketAddress LocalAddress(int32_t socket);
// The IPv4 address (network order) of dotted decimal text "a.b.c.d", each part 0 to 255 written
// without leading zeros; nullopt for any other text. No name is ever looked up.
std::optional<uint32_t> ParseDottedIPv4(std::string_view text);

}  // namespace voidrun
