// IPv4 sockets over the POSIX calls; failures are returned for the caller to tell.
#include "net/socket_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace voidrun {
namespace {

sockaddr_in ToPlatform(const SocketAddress& address) {
    sockaddr_in platform{};
    platform.sin_family = address.Family;
    platform.sin_port = address.Port;
    platform.sin_addr.s_addr = address.Address;
    return platform;
}

SocketAddress FromPlatform(const sockaddr_in& platform) {
    SocketAddress address;
    address.Family = platform.sin_family;
    address.Port = platform.sin_port;
    address.Address = platform.sin_addr.s_addr;
    return address;
}

}  // namespace

int32_t OpenSocket(SocketType type) {
    const int kind = type == SocketType::Datagram ? SOCK_DGRAM : SOCK_STREAM;
    const int handle = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
    bool ok = handle >= 0;
    if (ok && type == SocketType::Datagram) {
        // The frame loop must never wait on the network.
        const int flags = fcntl(handle, F_GETFL, 0);
        ok = flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
        if (!ok) close(handle);
    }
    return ok ? handle : kNoSocket;
}

std::optional<uint32_t> ParseDottedIPv4(std::string_view text) {
    std::array<uint8_t, 4> parts{};
    std::size_t at = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - first;
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0')) return std::nullopt;
        parts[part] = static_cast<uint8_t>(value);
    }
    if (at != text.size()) return std::nullopt;
    uint32_t address = 0;
    std::memcpy(&address, parts.data(), parts.size());  // bytes in wire order: network order
    return address;
}

NetOutcome MakeAddress(SocketAddress& address, uint16_t port, const std::string& host,
                       uint32_t readyAddress) {
    address = SocketAddress{};
    address.Family = AF_INET;
    address.Port = htons(port);
    address.Address = readyAddress;
    if (readyAddress == kNoAddress) address.Address = ParseDottedIPv4(host).value_or(kNoAddress);
    if (address.Address == kNoAddress) return NetError{NetFailure::NoDottedAddress, host};
    return std::nullopt;
}

NetOutcome BindSocket(int32_t socket, uint16_t port) {
    // No SO_REUSEADDR: a port that another program holds must make this bind fail.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return NetError{NetFailure::PortTaken, {}, port};
    }
    return std::nullopt;
}

SendOutcome OutcomeOfSendError(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case ENOBUFS:
        case EINTR:
            return SendOutcome::Refused;
        default:
            return SendOutcome::Failed;
    }
}

SendOutcome SendDatagram(int32_t socket, const SocketAddress& to, const std::string& text) {
    // Linux delivers a datagram sent to 0.0.0.0 to this machine; an unset address must fail.
    if (to.Address == 0) return SendOutcome::Failed;
    const sockaddr_in destination = ToPlatform(to);
    const ssize_t sent =
        sendto(socket, text.data(), text.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    return sent >= 0 ? SendOutcome::Sent : OutcomeOfSendError(errno);
}

bool SendText(int32_t socket, const SocketAddress& to, const std::string& text) {
    return SendDatagram(socket, to, text) == SendOutcome::Sent;
}

std::string ReceiveText(int32_t socket, SocketAddress& from) {
    std::array<char, kReceiveBufferSize> buffer;
    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // MSG_TRUNC makes recvfrom report a datagram's full length: Linux would otherwise hand over
    // the first 1300 bytes of a longer one, which must count as a failed receive instead.
    const ssize_t length = recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC,
                                    reinterpret_cast<sockaddr*>(&sender), &senderLength);
    if (length < 0) return {};
    from = FromPlatform(sender);
    if (static_cast<std::size_t>(length) > buffer.size()) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

bool KeepKindsFrom(int32_t socket, std::string_view anyone, std::string_view players,
                   std::span<const SocketAddress> from) {
    // A classic socket filter. On a datagram socket it sees the 8-byte UDP header first, so the
    // datagram's own bytes start at offset 8 and its length is the packet's length less 8; the
    // sender's port is the header's first two bytes, and its address lies in the IP header,
    // reached through the network-header offset. It returns the number of bytes to keep: all of
    // them, or none (the system drops the datagram). Jumps count the instructions they skip.
    constexpr uint32_t kUdpHeader = 8;
    constexpr uint32_t kSourceAddress = static_cast<uint32_t>(SKF_NET_OFF) + 12;
    const std::size_t kinds = anyone.size() + players.size();
    // Each address takes four instructions; every jump must reach the end within 255.
    if (kinds + 4 * from.size() > 240) return false;
    std::vector<sock_filter> code;
    const auto op = [&code](uint16_t code_, uint32_t k, uint8_t jt = 0, uint8_t jf = 0) {
        code.push_back(sock_filter{code_, jt, jf, k});
    };
    // Layout: length test, kind load, kind tests, drop, address tests, drop, keep.
    const std::size_t checks = 4 * from.size();
    const std::size_t kindTests = kinds;
    // Distance from the instruction after a kind test to the keep (past the drop, the address
    // tests and their drop) and to the address tests.
    op(BPF_LD | BPF_W | BPF_LEN, 0);
    op(BPF_JMP | BPF_JEQ | BPF_K, kUdpHeader, static_cast<uint8_t>(1 + kindTests + 1 + checks + 1));
    op(BPF_LD | BPF_B | BPF_ABS, kUdpHeader);
    for (std::size_t i = 0; i < kinds; ++i) {
        const bool fromAnyone = i < anyone.size();
        const char kind = fromAnyone ? anyone[i] : players[i - anyone.size()];
        const std::size_t after = kinds - i - 1;  // kind tests left after this one
        const std::size_t toChecks = after + 1;
        const std::size_t toKeep = after + 1 + checks + 1;
        op(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint8_t>(kind),
           static_cast<uint8_t>(fromAnyone ? toKeep : toChecks));
    }
    op(BPF_RET | BPF_K, 0);
    for (std::size_t e = 0; e < from.size(); ++e) {
        const std::size_t left = from.size() - e - 1;  // address tests after this one
        op(BPF_LD | BPF_W | BPF_ABS, kSourceAddress);
        op(BPF_JMP | BPF_JEQ | BPF_K, ntohl(from[e].Address), 0, 2);
        op(BPF_LD | BPF_H | BPF_ABS, 0);
        op(BPF_JMP | BPF_JEQ | BPF_K, ntohs(from[e].Port), static_cast<uint8_t>(4 * left + 1));
    }
    op(BPF_RET | BPF_K, 0);
    op(BPF_RET | BPF_K, 0xFFFFFFFFu);
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

bool KeepOnlyKinds(int32_t socket, std::string_view kinds) {
    return KeepKindsFrom(socket, kinds, {}, {});
}

bool RaiseReceiveBuffer(int32_t socket, int bytes) {
    // Past the system's limit only a privileged process may go; everyone else gets the limit.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return true;
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

void CloseSocket(int32_t socket) {
    if (socket != kNoSocket) close(socket);
}

SocketAddress LocalAddress(int32_t socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    return FromPlatform(local);
}

}  // namespace voidrun
