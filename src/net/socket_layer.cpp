// IPv4 sockets over the POSIX calls, with the layer's fixed error boxes.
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

int16_t StartWinsock() {
    return 0;
}

int32_t OpenSocket(MessageBoxes& boxes, SocketType type) {
    const int kind = type == SocketType::Datagram ? SOCK_DGRAM : SOCK_STREAM;
    const int handle = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
    bool ok = handle >= 0;
    if (ok && type == SocketType::Datagram) {
        // The frame loop must never wait on the network.
        const int flags = fcntl(handle, F_GETFL, 0);
        ok = flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
        if (!ok) close(handle);
    }
    if (!ok) {
        boxes.ShowMessage("Socket Init Error", "Unable to open a socket.", MessageIcon::Critical);
        return kNoSocket;
    }
    return handle;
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

int16_t MakeAddress(MessageBoxes& boxes, SocketAddress& address, uint16_t port,
                    const std::string& host, uint32_t readyAddress) {
    address = SocketAddress{};
    address.Family = AF_INET;
    address.Port = htons(port);
    address.Address = readyAddress;
    if (readyAddress == kNoAddress) address.Address = ParseDottedIPv4(host).value_or(kNoAddress);
    if (address.Address == kNoAddress) {
        boxes.ShowMessage("Unable To Resolve IP", "Unable to resolve IP address from " + host + ".",
                          MessageIcon::Critical);
        return -1;
    }
    return 0;
}

int16_t BindSocket(MessageBoxes& boxes, int32_t socket, uint16_t port) {
    // No SO_REUSEADDR: a port that another program holds must make this bind fail.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        boxes.ShowMessage("Socket Bind Error",
                          "Unable to bind socket on port " + std::to_string(port) +
                              ".  Clear the port, change ports, or reboot!",
                          MessageIcon::Critical);
        return -1;
    }
    return 0;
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

bool KeepOnlyKinds(int32_t socket, std::string_view kinds) {
    // A classic socket filter. On a datagram socket it sees the 8-byte UDP header first, so the
    // datagram's own bytes start at offset 8 and its length is the packet's length less 8. It
    // returns the number of bytes to keep: all of them, or none (the system drops the datagram).
    constexpr uint32_t kUdpHeader = 8;
    const auto jump = [](uint32_t k, std::size_t ifEqual) {
        return sock_filter{BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint8_t>(ifEqual), 0, k};
    };
    if (kinds.size() > 250) return false;  // jumps are one byte
    std::vector<sock_filter> code;
    code.push_back({BPF_LD | BPF_W | BPF_LEN, 0, 0, 0});
    code.push_back(jump(kUdpHeader, kinds.size() + 2));  // empty: past the load, tests and drop
    code.push_back({BPF_LD | BPF_B | BPF_ABS, 0, 0, kUdpHeader});
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        code.push_back(jump(static_cast<uint8_t>(kinds[i]), kinds.size() - i));
    }
    code.push_back({BPF_RET | BPF_K, 0, 0, 0});
    code.push_back({BPF_RET | BPF_K, 0, 0, 0xFFFFFFFFu});
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return setsockopt(socket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

void CloseSocket(int32_t socket) {
    if (socket != kNoSocket) close(socket);
}

void StopWinsock() {}

SocketAddress LocalAddress(int32_t socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return {};
    return FromPlatform(local);
}

}  // namespace voidrun
