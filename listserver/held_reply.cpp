// A reply held back in the system until the connection's end can leave in the same packet.
//
// Each connection carries one reply and then ends. Sent as it is written, the reply's last bytes
// and the end go out as two packets, and each costs the sender its trip through the loopback or
// network stack and the client's handling. The library pushes the reply out at once after its
// last write by turning TCP_NODELAY on (which the socket has from the listening socket already),
// so the cork alone would not hold it: that one call is skipped on a corked connection until the
// server sends the end itself, which pushes the rest of the reply along with it.
#include "held_reply.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace voidrun::listserver {

namespace {

// Connections on descriptors beyond this are sent unheld: the table is small and fixed.
constexpr int kHeldLimit = 1 << 16;

std::array<std::atomic<bool>, kHeldLimit> held{};

bool Held(int fd) {
    return fd >= 0 && fd < kHeldLimit && held[static_cast<size_t>(fd)].load();
}

int SetOption(int fd, int level, int name, const void* value, socklen_t size) {
    return static_cast<int>(::syscall(SYS_setsockopt, fd, level, name, value, size));
}

}  // namespace

bool HoldReply(int fd) {
    if (fd < 0 || fd >= kHeldLimit) return false;
    const int yes = 1;
    if (SetOption(fd, IPPROTO_TCP, TCP_CORK, &yes, sizeof yes) != 0) return false;
    held[static_cast<size_t>(fd)].store(true);
    return true;
}

void EndReply(int fd) {
    if (Held(fd)) held[static_cast<size_t>(fd)].store(false);
    ::shutdown(fd, SHUT_WR);
}

void ReleaseReply(int fd) {
    if (!Held(fd)) return;
    held[static_cast<size_t>(fd)].store(false);
    const int no = 0;
    SetOption(fd, IPPROTO_TCP, TCP_CORK, &no, sizeof no);
}

}  // namespace voidrun::listserver

// Every call of the process, the library's among them, comes here first. Only the push of a held
// reply is left out; everything else goes to the system unchanged.
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t size) noexcept {
    if (level == IPPROTO_TCP && name == TCP_NODELAY && voidrun::listserver::Held(fd)) return 0;
    return voidrun::listserver::SetOption(fd, level, name, value, size);
}
