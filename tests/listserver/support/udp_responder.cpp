// Plays a live game host: answers "P" on UDP port 28808 of a loopback address of the test's own.
#include "udp_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voidrun::listserver::testing {

// Binds a UDP socket and answers pings from a background thread until destroyed. The public
// constructors reduce their arguments to a reply and a predicate on the ping's number, then
// delegate to the private one, which starts Run only once the bind has worked. With ignore_first
// 2, pings 0 and 1 go unanswered and ping 2 gets the reply. The test thread and Run share the
// atomic counter and stop flag.
UdpResponder::UdpResponder(const std::string& address, std::string reply, int ignore_first)
    : UdpResponder(address, std::move(reply), [ignore_first](int n) { return n >= ignore_first; }) {
}

UdpResponder::UdpResponder(const std::string& address, std::function<bool(int)> answers)
    : UdpResponder(address, "V1|Ace                 ", std::move(answers)) {}

UdpResponder::UdpResponder(const std::string& address, std::string reply,
                           std::function<bool(int)> answers)
    : reply_(std::move(reply)), answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(28808);
    if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        // Built before close, which could overwrite errno.
        error_ = "cannot bind " + address + ":28808: " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

// The thread is joined before the socket closes, so Run never polls a closed descriptor.
UdpResponder::~UdpResponder() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void UdpResponder::Run() {
    char buffer[1500];
    while (!stop_.load()) {
        pollfd pfd{fd_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ when no datagram comes.
        if (::poll(&pfd, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_len);
        if (got != 1 || buffer[0] != 'P') continue;
        // fetch_add returns the old value, so numbering starts at 0. Counting precedes the reply:
        // whoever has received an answer finds its ping already in pings().
        if (!answers_(pings_.fetch_add(1))) continue;
        ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from),
                 from_len);
    }
}

}  // namespace voidrun::listserver::testing
