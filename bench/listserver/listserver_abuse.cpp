// Abusive clients for the list server's robustness figures (run by bench/listserver_abuse.sh).
//
//   listserver_abuse --port N --flood-mb 300 [--threads 8]
//       sends endless header lines over fresh connections until that many MB went out in all;
//       prints the most bytes one connection got out before the server refused it, and how.
//   listserver_abuse --port N --trickle 500 [--interval 4] [--seconds 30]
//       holds that many connections open, each from its own loopback address, each sending one
//       header byte per interval; a connection the server ends is opened again at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/lobby_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    int port = 80;
    double flood_mb = 0;
    int threads = 8;
    int trickle = 0;
    double interval = 4;
    double seconds = 30;
};

// A loopback connection from `from` (0: the system's choice) with a small send buffer, so "sent"
// is close to what reached the server.
int Connect(int port, uint32_t from) {
    const int fd = voidrun::listserver::testing::ConnectTo(port, from);
    if (fd < 0) return -1;
    int small = 16384;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    return fd;
}

const char kRequestStart[] = "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\n";

int Flood(const Settings& s) {
    const long long total = static_cast<long long>(s.flood_mb * 1024 * 1024);
    std::string line = "X-Pad: " + std::string(1000, 'a') + "\r\n";
    std::string chunk;
    while (chunk.size() < 64 * 1024) chunk += line;
    std::atomic<long long> sent_all{0};
    std::atomic<long long> most_on_one{0};
    std::atomic<long> connections{0};
    std::atomic<long> answered{0};  // refusals that came as an HTTP reply rather than a reset
    std::vector<std::thread> threads;
    for (int t = 0; t < s.threads; ++t) {
        threads.emplace_back([&] {
            while (sent_all.load() < total) {
                const int fd = Connect(s.port, 0);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                connections.fetch_add(1);
                long long mine = ::send(fd, kRequestStart, sizeof kRequestStart - 1, MSG_NOSIGNAL);
                while (sent_all.load() < total) {
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0) break;
                    mine += n;
                    sent_all.fetch_add(n);
                }
                char reply[64] = {};
                if (::recv(fd, reply, sizeof reply - 1, MSG_DONTWAIT) > 0 &&
                    std::strncmp(reply, "HTTP/1.1 4", 10) == 0) {
                    answered.fetch_add(1);
                }
                long long best = most_on_one.load();
                while (mine > best && !most_on_one.compare_exchange_weak(best, mine)) {
                }
                ::close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::printf("flood: %.1f MB of header lines over %ld connections\n",
                static_cast<double>(sent_all.load()) / (1024 * 1024), connections.load());
    std::printf(
        "flood: at most %.1f KB went out on one connection before it was refused "
        "(including what the sockets' buffers held)\n",
        static_cast<double>(most_on_one.load()) / 1024);
    std::printf("flood: %ld refusals read as an HTTP 4xx reply, the rest as a reset\n",
                answered.load());
    return 0;
}

int Trickle(const Settings& s) {
    const int n = s.trickle;
    // 127.2.x.y: one address per connection, as from that many clients.
    const auto address_of = [](int i) {
        return (127u << 24) | (2u << 16) | (static_cast<uint32_t>(i / 250) << 8) |
               static_cast<uint32_t>(i % 250 + 1);
    };
    std::vector<int> fds(static_cast<size_t>(n), -1);
    long opened = 0;
    const auto open = [&](int i) {
        fds[static_cast<size_t>(i)] = Connect(s.port, address_of(i));
        if (fds[static_cast<size_t>(i)] >= 0) {
            ++opened;
            ::send(fds[static_cast<size_t>(i)], "POST /listserver.php HTTP/1.1\r\nX-Slow: ", 39,
                   MSG_NOSIGNAL);
        }
    };
    for (int i = 0; i < n; ++i) open(i);
    std::printf("trickle: %ld of %d connections open\n", opened, n);
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::duration<double>(s.seconds);
    auto next_byte = Clock::now() + std::chrono::duration<double>(s.interval);
    long ended_by_server = 0;
    while (Clock::now() < end) {
        std::vector<pollfd> watch;
        for (int fd : fds) watch.push_back({fd, POLLIN, 0});
        ::poll(watch.data(), watch.size(), 50);
        for (int i = 0; i < n; ++i) {
            if (fds[static_cast<size_t>(i)] < 0 || (watch[static_cast<size_t>(i)].revents != 0)) {
                if (fds[static_cast<size_t>(i)] >= 0) {
                    ::close(fds[static_cast<size_t>(i)]);
                    ++ended_by_server;
                }
                open(i);
            }
        }
        if (Clock::now() >= next_byte) {
            for (int fd : fds) {
                if (fd >= 0) ::send(fd, "a", 1, MSG_NOSIGNAL);
            }
            next_byte += std::chrono::duration<double>(s.interval);
        }
    }
    long still = 0;
    for (int fd : fds) {
        if (fd >= 0) {
            ++still;
            ::close(fd);
        }
    }
    std::printf(
        "trickle: %ld connections ended by the server and opened again, %ld open at the "
        "end\n",
        ended_by_server, still);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (flag == "--port") {
            s.port = static_cast<int>(value);
        } else if (flag == "--flood-mb") {
            s.flood_mb = value;
        } else if (flag == "--threads") {
            s.threads = std::max(1, static_cast<int>(value));
        } else if (flag == "--trickle") {
            s.trickle = static_cast<int>(value);
        } else if (flag == "--interval") {
            s.interval = value;
        } else if (flag == "--seconds") {
            s.seconds = value;
        } else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (s.flood_mb > 0) return Flood(s);
    if (s.trickle > 0) return Trickle(s);
    std::fprintf(stderr, "give --flood-mb or --trickle\n");
    return 2;
}
