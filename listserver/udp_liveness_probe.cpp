// UDP liveness probe: sends the game's "P" to each host's game port and waits for its "V".
#include "udp_liveness_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace voidrun::listserver {

namespace {

using Clock = std::chrono::steady_clock;

// Closes the socket on every way out.
class UdpSocket {
  public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Short waits, so a cancellation is seen at once.
constexpr int kLongestWaitMs = 20;

int MillisecondsUntil(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kLongestWaitMs));
}

// The system could not take the datagram for now (full buffers); another try may go out.
bool IsPassing(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == EINTR;
}

}  // namespace

bool IsLivenessReply(std::string_view datagram) {
    return ParsePingReply(datagram).has_value();
}

std::vector<Liveness> UdpLivenessProbe::Check(const std::vector<uint32_t>& addresses) {
    const size_t n = addresses.size();
    if (n == 0) return {};
    UdpSocket sock;
    // Without a socket nothing was asked: the server's trouble, not the hosts'.
    if (sock.fd() < 0 || cancelled_.load()) return std::vector<Liveness>(n, Liveness::Alive);

    // Several entries may share one address; one answer serves them all.
    std::unordered_map<uint32_t, size_t> slot_of;
    std::vector<uint32_t> hosts;
    for (uint32_t a : addresses) {
        if (slot_of.emplace(a, hosts.size()).second) hosts.push_back(a);
    }
    std::vector<bool> answered(hosts.size(), false);
    std::vector<bool> sent(hosts.size(), false);
    std::vector<bool> refused(hosts.size(), false);  // a send failed for good
    size_t waiting = hosts.size();

    const int tries = std::max(1, settings_.tries);
    const auto start = Clock::now();
    const auto deadline = start + settings_.window;
    const auto gap = settings_.window / tries;
    int tries_sent = 0;
    char buffer[1500];

    while (waiting > 0) {
        const auto now = Clock::now();
        if (tries_sent < tries && now >= start + gap * tries_sent) {
            for (size_t i = 0; i < hosts.size(); ++i) {
                if (answered[i]) continue;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(settings_.port);
                to.sin_addr.s_addr = htonl(hosts[i]);
                if (::sendto(sock.fd(), "P", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    1) {
                    sent[i] = true;
                } else if (!IsPassing(errno)) {
                    refused[i] = true;
                }
            }
            ++tries_sent;
        }
        if (now >= deadline) break;
        if (cancelled_.load()) return std::vector<Liveness>(n, Liveness::Alive);

        auto wake = deadline;
        if (tries_sent < tries) wake = std::min(wake, start + gap * tries_sent);
        pollfd pfd{sock.fd(), POLLIN, 0};
        if (::poll(&pfd, 1, MillisecondsUntil(wake)) <= 0) continue;

        while (true) {
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            // MSG_TRUNC: the real length, so an oversized datagram is recognised and ignored.
            const ssize_t got = ::recvfrom(sock.fd(), buffer, sizeof buffer, MSG_TRUNC,
                                           reinterpret_cast<sockaddr*>(&from), &from_len);
            if (got < 0) break;
            if (static_cast<size_t>(got) > sizeof buffer) continue;
            if (from.sin_family != AF_INET || ntohs(from.sin_port) != settings_.port) continue;
            const auto it = slot_of.find(ntohl(from.sin_addr.s_addr));
            if (it == slot_of.end() || answered[it->second]) continue;
            if (!IsLivenessReply(std::string_view(buffer, static_cast<size_t>(got)))) continue;
            answered[it->second] = true;
            --waiting;
        }
    }

    std::vector<Liveness> result;
    result.reserve(n);
    for (uint32_t a : addresses) {
        const size_t i = slot_of[a];
        // Only a host that was never asked, for passing reasons alone, gets the benefit of the
        // doubt; one that cannot be sent to at all is as good as silent.
        const bool asked = sent[i] || refused[i];
        result.push_back(answered[i] || !asked ? Liveness::Alive : Liveness::Silent);
    }
    return result;
}

}  // namespace voidrun::listserver
