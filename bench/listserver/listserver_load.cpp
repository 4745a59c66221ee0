// Load client for the list server: many lobbies at once, one POST per connection, read until close.
//
//   listserver_load --port N [--connections 16] [--seconds 10] [--warmup 1] [--body TEXT]
//   listserver_load --port N --seed 1000      (adds that many games first, then exits)
//
// Prints requests per second and latency percentiles of whole requests (connect, send, read
// until the server closes), as the lobby experiences them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string host = "127.0.0.1";
    int port = 80;
    int connections = 16;
    double seconds = 10;
    double warmup = 1;
    std::string body = "action=listgames";
    int seed = 0;
};

struct Reply {
    bool ok = false;
    std::string body;
};

// One request exactly as the lobby sends it.
Reply PostOnce(const sockaddr_in& server, const std::string& request) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return reply;
    }
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return reply;
    }
    std::string raw;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            ::close(fd);
            return reply;
        }
        raw.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.1 200 ", 0) != 0 || end == std::string::npos) return reply;
    // The reply must be whole: as long as its Content-Length says.
    const char* length = std::strstr(raw.c_str(), "Content-Length: ");
    reply.body = raw.substr(end + 4);
    reply.ok = length && std::strtoul(length + 16, nullptr, 10) == reply.body.size();
    return reply;
}

std::string Request(const std::string& body) {
    return "POST /listserver.php HTTP/1.1\r\nHost: localhost\r\n"
           "Content-type: application/x-www-form-urlencoded\r\nContent-length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Game names hold letters and spaces only: "Bench " and the number written in letters.
std::string SeedName(int i) {
    std::string letters;
    do {
        letters.insert(letters.begin(), static_cast<char>('A' + i % 26));
        i /= 26;
    } while (i > 0);
    return "Bench+" + letters;
}

int Seed(const sockaddr_in& server, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string ip =
            "127%2E1%2E" + std::to_string(i / 250) + "%2E" + std::to_string(i % 250 + 1);
        const Reply r =
            PostOnce(server, Request("action=addgame&gamename=" + SeedName(i) + "&gameip=" + ip));
        if (!r.ok || (r.body != "SUCCESS" && r.body != "EXISTS")) {
            std::fprintf(stderr, "seeding failed at game %d: %s\n", i, r.body.c_str());
            return 1;
        }
    }
    const Reply list = PostOnce(server, Request("action=listgames"));
    const auto records = list.ok && list.body != "EMPTY"
                             ? std::count(list.body.begin(), list.body.end(), '=') + 1
                             : 0;
    std::printf("listed games: %ld (list reply %zu bytes)\n", static_cast<long>(records),
                list.body.size());
    return 0;
}

int Load(const sockaddr_in& server, const Settings& s) {
    const std::string request = Request(s.body);
    const Reply probe = PostOnce(server, request);
    if (!probe.ok) {
        std::fprintf(stderr, "no valid reply from %s:%d\n", s.host.c_str(), s.port);
        return 1;
    }
    const size_t expected_size = probe.body.size();

    const auto start = Clock::now();
    const auto measure_from = start + std::chrono::duration<double>(s.warmup);
    const auto stop = measure_from + std::chrono::duration<double>(s.seconds);
    std::vector<std::vector<double>> latencies(static_cast<size_t>(s.connections));
    std::atomic<long> errors{0};
    std::vector<std::thread> workers;
    for (int c = 0; c < s.connections; ++c) {
        workers.emplace_back([&, c] {
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(200000);
            while (true) {
                const auto t0 = Clock::now();
                if (t0 >= stop) break;
                const Reply r = PostOnce(server, request);
                const auto t1 = Clock::now();
                if (t0 < measure_from) continue;
                if (!r.ok || r.body.size() != expected_size) {
                    errors.fetch_add(1);
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    for (auto& w : workers) w.join();

    std::vector<double> all;
    for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    const auto pct = [&](double p) {
        if (all.empty()) return 0.0;
        const size_t i = std::min(all.size() - 1, static_cast<size_t>(p / 100.0 * all.size()));
        return all[i];
    };
    std::printf("body: %s (reply %zu bytes)\n", s.body.c_str(), expected_size);
    std::printf("connections: %d, measured: %.1f s after %.1f s warm-up\n", s.connections,
                s.seconds, s.warmup);
    std::printf("requests: %zu ok, %ld failed\n", all.size(), errors.load());
    std::printf("requests/s: %.0f\n", static_cast<double>(all.size()) / s.seconds);
    std::printf("latency ms: p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", pct(50),
                pct(90), pct(99), pct(99.9), all.empty() ? 0.0 : all.back());
    return errors.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--host")
            s.host = value;
        else if (flag == "--port")
            s.port = std::atoi(value.c_str());
        else if (flag == "--connections")
            s.connections = std::max(1, std::atoi(value.c_str()));
        else if (flag == "--seconds")
            s.seconds = std::atof(value.c_str());
        else if (flag == "--warmup")
            s.warmup = std::atof(value.c_str());
        else if (flag == "--body")
            s.body = value;
        else if (flag == "--seed")
            s.seed = std::atoi(value.c_str());
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(s.port));
    if (::inet_pton(AF_INET, s.host.c_str(), &server.sin_addr) != 1) {
        std::fprintf(stderr, "--host takes an IPv4 address\n");
        return 2;
    }
    return s.seed > 0 ? Seed(server, s.seed) : Load(server, s);
}
