// libFuzzer target: arbitrary datagrams from arbitrary senders into a host's and a client's passes.
//
// The input is a script of steps, each starting with one byte `op`:
//   op 0x00-0x3F  datagram to the host    sender = op & 7, then length (2 bytes, little-endian,
//   op 0x40-0x7F  datagram to the client  at most 1400) and that many bytes
//   op 0x80-0xBF  a pass of both games, (op & 63) * 7 ms after the last: receive, simulate, send
//   op 0xC0-0xFF  a local event: a chat line (length byte, bytes), a death naming the next byte
//                 as killer, or a player leaving the host's table
// Senders 0 to 3 have addresses of their own (sender 0 is the client's host, 3 shares sender 0's
// IPv4 address): their datagrams wait in memory for the game's next receive pass, as they would
// in its socket. Sender 4 hands the datagram straight to the receive handling as if from the
// all-zero address, 5 to 7 likewise from the address of sender op & 3. Nothing is read from a
// kernel socket; what the games send goes to loopback sockets that nobody reads.
//
// After every step the games must still hold what always holds: the local player first with
// the game's own id, at most 23 players on the host, every id within 0 to 255, every position
// and speed (of ships and of bullets) a finite number. A breach aborts: the fuzzer reports it
// as a crash with the input that led there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/simulation.h"
#include "game/tables.h"
#include "net/game_network.h"
#include "net/host_role.h"
#include "net/message_catalogue.h"
#include "net/message_exchange.h"
#include "net/net_session.h"
#include "net/receive_pass.h"
#include "net/socket_layer.h"
#include "queued_datagrams.h"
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
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) abort();
    return fd;
}

// Where the games' sends go: sockets that exist only to take them, and are never read (once
// their buffers are full the system drops the rest), so a send to a sender succeeds as it would
// in a game.
struct Sinks {
    int32_t host = LoopbackSocket(1);
    int32_t client = LoopbackSocket(1);
    std::array<int32_t, 4> senders = {LoopbackSocket(1), LoopbackSocket(2), LoopbackSocket(3),
                                      LoopbackSocket(1)};
    std::array<SocketAddress, 4> addresses{};
    Sinks() {
        for (std::size_t i = 0; i < senders.size(); ++i) addresses[i] = LocalAddress(senders[i]);
    }
};

struct Game : testing::ScriptedGame {
    testing::QueuedDatagrams arrivals;
    NetSession net{ctx};
    Game(bool hosting, int32_t socket, const SocketAddress& hostAddr, int16_t id) {
        session.HostAddress = hosting ? "" : "127.0.0.1";
        net.GameSocket = socket;
        CreateLocalPlayer(ctx);
        if (!hosting) {
            net.HostAddr = hostAddr;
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
    ReceivePass(game.net, game.arrivals);
    Simulate(game.ctx);
    SendPass(game.net);
}

[[noreturn]] void Breach(const char* game, const char* what, int index) {
    std::fprintf(stderr, "net_receive_fuzzer: %s: %s (entry %d)\n", game, what, index);
    std::abort();
}

void CheckInvariants(const Game& game, const char* name) {
    const GameState& state = game.state;
    if (state.Players.empty() || state.Players[0].Id != state.MyId)
        Breach(name, "the local player is not the first entry", 0);
    if (game.ctx.IsHost() && state.PlayerCount() > kMaxStateRecords)
        Breach(name, "more players than one state message carries", state.PlayerCount());
    for (int i = 0; i < state.PlayerCount(); ++i) {
        const PlayerRecord& p = state.Players[i];
        if (p.Id < 0 || p.Id > kLargestPlayerId) Breach(name, "an id out of range", i);
        if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Speed))
            Breach(name, "a ship's position or speed is not finite", i);
    }
    for (int i = 0; i < state.BulletCount(); ++i) {
        const BulletRecord& b = state.Bullets[i];
        if (!std::isfinite(b.X) || !std::isfinite(b.Y) || !std::isfinite(b.Speed))
            Breach(name, "a bullet's position or speed is not finite", i);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Sinks sinks;
    Script script(data, size);
    const int16_t clientId = static_cast<int16_t>(script.Byte() % 8 + 1);
    Game host(true, sinks.host, {}, 0);
    Game client(false, sinks.client, sinks.addresses[0], clientId);
    const auto check = [&] {
        CheckInvariants(host, "host");
        CheckInvariants(client, "client");
    };
    check();

    while (script.More()) {
        const uint8_t op = script.Byte();
        if (op < 0x80) {
            Game& to = op < 0x40 ? host : client;
            const int sender = op & 7;
            const std::size_t length = (script.Byte() | (script.Byte() << 8)) % (kMaxDatagram + 1);
            std::string text = script.Bytes(length);
            // Longer than the receive buffer: the socket's receive would have failed.
            if (text.size() > kReceiveBufferSize) text.clear();
            if (sender < 4) {
                to.arrivals.Push(text, sinks.addresses[sender]);
            } else if (sender == 4) {
                HandleDatagram(to.net, text, SocketAddress{});
            } else {
                HandleDatagram(to.net, text, sinks.addresses[op & 3]);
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
                    SendChat(game.net, script.Bytes(script.Byte()));
                    break;
                case 1: {
                    game.state.Players[0].KilledBy = static_cast<int16_t>(script.Byte());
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
        check();
    }
    Pass(host);
    Pass(client);
    check();
    return 0;
}
