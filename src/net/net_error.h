// NetError: what went wrong in the network layer, handed up for the lobby or the game window to
// tell the player; the network itself never shows anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace voidrun {

enum class NetFailure {
    NoSocket,          // the system gave no socket
    NoDottedAddress,   // `host` is no dotted IPv4 address, so there is nobody to send to
    PortTaken,         // `port` could not be bound: another program holds it
    HostSilent,        // the host never answered the join
    HostNotFound,      // the list server's name is unknown, or no name at all
    NoIPv4Address,     // the list server's name is known but has no IPv4 address
    ServerUnresolved,  // a request to a list server whose address was never found
    CouldNotConnect,   // the list server refused the connection, or never answered it
};

struct NetError {
    NetError(NetFailure failure_, std::string host_ = {}, uint16_t port_ = 0)
        : failure(failure_), host(std::move(host_)), port(port_) {}

    NetFailure failure;
    std::string host;   // NoDottedAddress: the text that was given
    uint16_t port = 0;  // PortTaken: the port
};

// A step that may fail: nullopt when it went well, else why it did not.
using NetOutcome = std::optional<NetError>;

}  // namespace voidrun
