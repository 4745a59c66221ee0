// Loopback sockets for the network tests: raw peers that send hand-built datagrams and read
// replies.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/socket_address.h"
#include "game/game_state.h"
#include "game/tables.h"
#include "net/host_contact.h"
#include "net/message_catalogue.h"
#include "net/message_exchange.h"
#include "net/net_session.h"
#include "net/socket_layer.h"
#include "scripted_services.h"

namespace voidrun::testing {

// How long a test waits for a datagram that must come over loopback before it fails.
constexpr int kArrivalDeadlineMs = 2000;

// 127.0.0.1 at `port` (network byte order), as the socket layer fills an address.
inline SocketAddress LoopbackAt(uint16_t networkPort) {
    SocketAddress address;
    address.Family = AF_INET;
    address.Port = networkPort;
    address.Address = htonl(INADDR_LOOPBACK);
    return address;
}

// Where datagrams for `socket` can be sent over loopback.
inline SocketAddress LoopbackAddressOf(int32_t socket) {
    return LoopbackAt(LocalAddress(socket).Port);
}

// True once `socket` has a datagram waiting; false when the deadline passed first.
inline bool WaitReadable(int32_t socket, int deadlineMs = kArrivalDeadlineMs) {
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, deadlineMs) == 1;
}

// A socket on 127.0.0.1 at a port of its own that plays a host, a client or a lobby by hand.
class Peer {
  public:
    Peer() {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error("cannot bind a loopback peer");
        }
        address_ = LoopbackAddressOf(fd_);
    }
    ~Peer() { close(fd_); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int32_t fd() const { return fd_; }
    const SocketAddress& address() const { return address_; }

    // Sends `text` as one datagram to `to`.
    bool Send(const SocketAddress& to, const std::string& text) const {
        return SendText(fd_, to, text);
    }
    // The next datagram, waiting for it up to the deadline; nullopt when none came.
    std::optional<std::string> Receive(SocketAddress* from = nullptr,
                                       int deadlineMs = kArrivalDeadlineMs) const {
        if (!WaitReadable(fd_, deadlineMs)) return std::nullopt;
        SocketAddress sender;
        std::string text = ReceiveText(fd_, sender);
        if (from) *from = sender;
        return text;
    }
    // Every datagram already waiting, without waiting for more.
    std::vector<std::string> Drain() const {
        std::vector<std::string> texts;
        for (;;) {
            SocketAddress sender;
            char byte;
            if (recv(fd_, &byte, 1, MSG_PEEK | MSG_TRUNC) < 0) break;
            texts.push_back(ReceiveText(fd_, sender));
        }
        return texts;
    }

  private:
    int32_t fd_ = -1;
    SocketAddress address_;
};

// A scripted game with its network side, its socket not opened.
struct NetGame : ScriptedGame {
    NetSession net{ctx};
};

// A hosting game on a loopback port of its own, with its local player "Ace" made.
struct HostGame : NetGame {
    HostGame() {
        session.HostAddress.clear();
        OpenNetwork(net, 0);
        CreateLocalPlayer(ctx);
        state.Players[0].KilledBy = state.MyId;
    }
    ~HostGame() { CloseSocket(net.GameSocket); }
    // Where clients send to reach this host.
    SocketAddress address() const { return LoopbackAddressOf(net.GameSocket); }
};

// A client game whose socket is bound to loopback, talking to `host` with id `id` already given
// (no handshake: tests of the handshake itself run JoinHost).
struct ClientGame : NetGame {
    ClientGame(const SocketAddress& host, int16_t id, const std::string& name = "Bo") {
        session.HostAddress = "127.0.0.1";
        session.PlayerName = name;
        OpenNetwork(net, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(net.GameSocket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            throw std::runtime_error("cannot bind a client's game socket");
        }
        CreateLocalPlayer(ctx);
        net.HostAddr = host;
        state.MyId = id;
        state.Players[0].Id = id;
        state.Players[0].KilledBy = id;
        HeardFromHost(net);  // as at the end of the handshake
    }
    ~ClientGame() { CloseSocket(net.GameSocket); }
    SocketAddress address() const { return LoopbackAddressOf(net.GameSocket); }
};

// A player entry as another process would send it.
inline PlayerRecord MakeRecord(int16_t id, int32_t sequence, const std::string& name) {
    PlayerRecord player;
    player.Id = id;
    player.Sequence = sequence;
    player.Name = HoldName(name);
    player.KilledBy = id;
    return player;
}

// The host's state message for `players`, as it would send it.
inline std::string StateOf(const std::vector<PlayerRecord>& players) {
    WireScratch scratch{};
    return BuildStateMessage(players, scratch);
}

}  // namespace voidrun::testing
