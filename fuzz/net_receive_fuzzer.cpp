// libFuzzer target: arbitrary datagrams from arbitrary senders into a host's and a client's passes.
//
// The input is a script of steps, each starting with one byte `op`:
//   op 0x00-0x3F  datagram to the host    sender = op & 7, then length (2 bytes, little-endian,
//   op 0x40-0x7F  datagram to the client  at most 1400) and that many bytes
//   op 0x80-0xBF  a pass of both games, (op & 63) * 7 ms after the last: receive, simulate, send
//   op 0xC0-0xFF  a local event: a chat line (length byte, bytes), a death naming the next byte
//                 as killer, or a player leaving the host's table
// Senders 0 to 3 are real loopback sockets (sender 0 is the client's host); sender 4 hands the
// datagram straight to the receive handling as if from the all-zero address, 5 to 7 likewise
// from the address of sender op & 3. Nothing leaves the loopback interface.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/simulation.h"
#include "game/tables.h"
#include "net/game_network.h"
#include "net/message_exchange.h"
#include "net/socket_layer.h"
#include "scripted_services.h"

namespace {

using namespace voidrun;

constexpr std::size_t kMaxDatagram = 1400;

// A non-blocking datagram socket on 127.0.0.`last`, at a port the system picks.
int32_t LoopbackSocket(uint8_t last) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + last);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) abort();
    return fd;
}

SocketAddress AddressOf(int32_t fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    SocketAddress address;
    address.Family = AF_INET;
    address.Port = local.sin_port;
    address.Address = local.sin_addr.s_addr;
    return address;
}

void Drain(int32_t fd) {
    SocketAddress from;
    std::array<char, 1> byte;
    while (recv(fd, byte.data(), byte.size(), MSG_PEEK | MSG_TRUNC) >= 0) ReceiveText(fd, from);
}

// The sockets live for the whole run; each input gets fresh games on them.
struct Sockets {
    int32_t host = LoopbackSocket(1);
    int32_t client = LoopbackSocket(1);
    std::array<int32_t, 4> senders = {LoopbackSocket(1), LoopbackSocket(2), LoopbackSocket(3),
                                      LoopbackSocket(1)};
    void DrainAll() {
        Drain(host);
        Drain(client);
        for (int32_t s : senders) Drain(s);
    }
};

struct Game : testing::ScriptedGame {
    Game(bool hosting, int32_t socket, const SocketAddress& hostAddr, int16_t id) {
        session.HostAddress = hosting ? "" : "127.0.0.1";
        state.GameSocket = socket;
        CreateLocalPlayer(ctx);
        if (!hosting) {
            state.HostAddr = hostAddr;
            state.MyId = id;
            state.Players[0].Id = id;
        }
        state.Players[0].KilledBy = state.MyId;
    }
};

class Script {
  public:
    Script(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Bytes(std::size_t length) {
        length = std::min(length, size_ - at_);
        std::string text(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return text;
    }

  private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Pass(Game& game) {
    ReceivePass(game.ctx);
    Simulate(game.ctx);
    SendPass(game.ctx);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Sockets sockets;
    sockets.DrainAll();
    Script script(data, size);
    const SocketAddress hostAddress = AddressOf(sockets.host);
    const SocketAddress clientAddress = AddressOf(sockets.client);
    const int16_t clientId = static_cast<int16_t>(script.Byte() % 8 + 1);
    Game host(true, sockets.host, {}, 0);
    Game client(false, sockets.client, AddressOf(sockets.senders[0]), clientId);

    while (script.More()) {
        const uint8_t op = script.Byte();
        if (op < 0x80) {
            Game& to = op < 0x40 ? host : client;
            const SocketAddress& toAddress = op < 0x40 ? hostAddress : clientAddress;
            const int sender = op & 7;
            const std::size_t length = (script.Byte() | (script.Byte() << 8)) % (kMaxDatagram + 1);
            const std::string text = script.Bytes(length);
            if (sender < 4) {
                SendText(sockets.senders[sender], toAddress, text);
            } else if (sender == 4) {
                HandleDatagram(to.ctx, text, SocketAddress{});
            } else {
                HandleDatagram(to.ctx, text, AddressOf(sockets.senders[op & 3]));
            }
        } else if (op < 0xC0) {
            for (Game* game : {&host, &client}) {
                game->clock.Advance((op & 63) * 7);
                Pass(*game);
            }
        } else {
            Game& game = op & 1 ? client : host;
            switch ((op >> 1) & 3) {
                case 0:
                    SendChat(game.ctx, script.Bytes(script.Byte()));
                    break;
                case 1: {
                    PlayerRecord& own = game.state.Players[0];
                    own.KilledBy = static_cast<int16_t>(script.Byte());
                    const int killer = FindPlayer(game.state, own.KilledBy);
                    own.KillerKills = killer >= 0 ? game.state.Players[killer].Kills : 0;
                    break;
                }
                default:
                    if (host.state.PlayerCount() > 1) {
                        RemovePlayer(host.state,
                                     1 + script.Byte() % (host.state.PlayerCount() - 1));
                    }
                    break;
            }
        }
    }
    Pass(host);
    Pass(client);
    return 0;
}
