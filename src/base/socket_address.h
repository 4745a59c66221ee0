// The IPv4 socket address a player is reached at: family, port and address in network order.
#pragma once

#include <array>
#include <cstdint>

namespace voidrun {

// Mirrors the platform's 16-byte sockaddr_in. Players' addresses and the host's address are stored
// and compared exactly as the socket layer hands them over.
struct SocketAddress {
    uint16_t Family = 0;            // 2 (AF_INET) once filled
    uint16_t Port = 0;              // network byte order
    uint32_t Address = 0;           // network byte order; 0xFFFFFFFF means "no address"
    std::array<uint8_t, 8> Zero{};  // always zero

    // True when no field has been filled in.
    bool IsUnset() const { return Family == 0 && Port == 0 && Address == 0; }
    // Same IPv4 address and same port.
    bool SameEndpoint(const SocketAddress& other) const {
        return Address == other.Address && Port == other.Port;
    }
};

}  // namespace voidrun
