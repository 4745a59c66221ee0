// Load client for the list server: many lobbies at once, one POST per connection, read until close.
//
//   listserver_load --port N [--port M ...] [--connections 16] [--seconds 10] [--warmup 1]
//                   [--body TEXT] [--get PATH]
//   listserver_load --port N --seed 1000      (adds that many games first, then exits)
//   listserver_load --port N --adds --attack 32 --attack-names 1000
//   listserver_load --port N --write-rate 500
//   listserver_load --port N --cpu-of PID [--cpu-of PID ...]
//
// Prints requests per second and latency percentiles of whole requests (connect, send, read
// until the server closes), as the lobby experiences them. Connections are spread over the
// ports given (several servers side by side). --get asks for PATH with GET instead (a web
// server's static copy of the reply, for comparison). --adds makes every request an add of a
// new game; --attack N runs N more lobbies, each from an address of its own (127.3.0.x), that ask
// again and again for the removal of seeded games (--attack-names of them), whose hosts are
// silent, and are not counted. --write-rate N adds that many new games a second meanwhile (from
// 16 more lobbies, not counted), so lists are measured while the list changes. --cpu-of PID
// (once per process of the server under test) also prints the CPU time those processes spent per
// request measured, over the same period: the fair figure on a shared machine, where requests a
// second mostly measure the load tool.
#include <arpa/inet.h>
#include <dirent.h>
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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    std::string host = "127.0.0.1";
    std::vector<int> ports;
    std::string get;
    bool adds = false;
    int attack = 0;
    int attack_names = 1000;
    int write_rate = 0;
    int connections = 16;
    double seconds = 10;
    double warmup = 1;
    std::string body = "action=listgames";
    int seed = 0;
    std::vector<int> cpu_of;
};

// CPU time in ns that process `pid` has spent so far, all its threads together (the scheduler's
// own account, finer than the clock ticks of /proc/PID/stat).
double CpuNs(int pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + e->d_name + "/schedstat");
        double ns = 0;
        if (stat >> ns) total += ns;
    }
    ::closedir(dir);
    return total;
}

double CpuNs(const std::vector<int>& pids) {
    double total = 0;
    for (const int pid : pids) total += CpuNs(pid);
    return total;
}

struct Reply {
    bool ok = false;
    std::string body;
};

// One request exactly as the lobby sends it, from `from` (host byte order) when not 0.
Reply PostOnce(const sockaddr_in& server, const std::string& request, uint32_t from = 0) {
    Reply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return reply;
    if (from != 0) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(from);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return reply;
        }
    }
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
    if ((raw.rfind("HTTP/1.1 200 ", 0) != 0 && raw.rfind("HTTP/1.0 200 ", 0) != 0) ||
        end == std::string::npos) {
        return reply;
    }
    // The reply must be whole: as long as its Content-Length says.
    const char* length = std::strstr(raw.c_str(), "Content-Length: ");
    reply.body = raw.substr(end + 4);
    reply.ok = length && std::strtoul(length + 16, nullptr, 10) == reply.body.size();
    return reply;
}

std::string GetRequest(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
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

// An add of a game nobody has listed yet: name and host address from the request's number.
std::string FreshAdd(long n) {
    return "action=addgame&gamename=Plain+" + SeedName(static_cast<int>(n)).substr(6) +
           "&gameip=127%2E2%2E" + std::to_string(n / 250 % 250) + "%2E" +
           std::to_string(n % 250 + 1);
}

int Load(const std::vector<sockaddr_in>& servers, const Settings& s) {
    const std::string request = s.get.empty() ? Request(s.body) : GetRequest(s.get);
    size_t expected_size = 0;
    for (const sockaddr_in& server : servers) {
        const Reply probe = PostOnce(server, request);
        if (!probe.ok && !s.adds) {
            std::fprintf(stderr, "no valid reply from %s:%d\n", s.host.c_str(),
                         ntohs(server.sin_port));
            return 1;
        }
        expected_size = probe.body.size();
    }
    std::atomic<long> next_add{0};
    std::atomic<bool> attacking{true};
    std::atomic<long> attacks{0};
    std::vector<std::thread> attackers;
    for (int a = 0; a < s.attack; ++a) {
        attackers.emplace_back([&, a] {
            const uint32_t from = (127u << 24) | (3u << 16) | static_cast<uint32_t>(a + 1);
            for (int k = a; attacking.load(); k += s.attack) {
                const std::string body =
                    "action=removegames&gamelist=" + SeedName(k % std::max(1, s.attack_names));
                PostOnce(servers[static_cast<size_t>(a) % servers.size()], Request(body), from);
                attacks.fetch_add(1);
            }
        });
    }

    const auto start = Clock::now();
    const auto measure_from = start + std::chrono::duration<double>(s.warmup);
    const auto stop = measure_from + std::chrono::duration<double>(s.seconds);
    std::vector<std::vector<double>> latencies(static_cast<size_t>(s.connections));
    double cpu_from = 0;
    double cpu_to = 0;
    std::thread cpu_clock([&] {
        std::this_thread::sleep_until(measure_from);
        cpu_from = CpuNs(s.cpu_of);
        std::this_thread::sleep_until(stop);
        cpu_to = CpuNs(s.cpu_of);
    });
    std::atomic<long> errors{0};
    std::vector<std::thread> workers;
    for (int c = 0; c < s.connections; ++c) {
        workers.emplace_back([&, c] {
            auto& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(200000);
            const sockaddr_in& server = servers[static_cast<size_t>(c) % servers.size()];
            while (true) {
                const auto t0 = Clock::now();
                if (t0 >= stop) break;
                const Reply r = s.adds ? PostOnce(server, Request(FreshAdd(next_add.fetch_add(1))))
                                       : PostOnce(server, request);
                const auto t1 = Clock::now();
                if (t0 < measure_from) continue;
                // While games are added the list grows: any whole reply counts then.
                const bool whole = s.write_rate > 0 || r.body.size() == expected_size;
                if (!r.ok || (s.adds ? r.body != "SUCCESS" : !whole)) {
                    errors.fetch_add(1);
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    constexpr int kWriters = 16;
    std::atomic<long> written{0};
    for (int w = 0; s.write_rate > 0 && w < kWriters; ++w) {
        attackers.emplace_back([&, w] {
            const auto gap = std::chrono::duration<double>(kWriters / double(s.write_rate));
            auto next = Clock::now();
            // Names and addresses of their own, far from those of --adds.
            for (long n = 100000 + w; attacking.load(); n += kWriters) {
                std::this_thread::sleep_until(next);
                next += std::chrono::duration_cast<Clock::duration>(gap);
                if (PostOnce(servers[0], Request(FreshAdd(n))).body == "SUCCESS") {
                    written.fetch_add(1);
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    cpu_clock.join();
    attacking.store(false);
    for (auto& a : attackers) a.join();

    std::vector<double> all;
    for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    const auto pct = [&](double p) {
        if (all.empty()) return 0.0;
        const size_t i = std::min(all.size() - 1, static_cast<size_t>(p / 100.0 * all.size()));
        return all[i];
    };
    if (s.adds) {
        std::printf("body: an add of a new game each time\n");
    } else {
        std::printf("%s: %s (reply %zu bytes)\n", s.get.empty() ? "body" : "GET",
                    s.get.empty() ? s.body.c_str() : s.get.c_str(), expected_size);
    }
    if (s.attack > 0) {
        std::printf("meanwhile %d lobbies asked %ld removals of silent games\n", s.attack,
                    attacks.load());
    }
    if (s.write_rate > 0) {
        std::printf("meanwhile %ld games added, %.0f a second\n", written.load(),
                    static_cast<double>(written.load()) / (s.seconds + s.warmup));
    }
    std::printf("servers: %zu\n", servers.size());
    std::printf("connections: %d, measured: %.1f s after %.1f s warm-up\n", s.connections,
                s.seconds, s.warmup);
    std::printf("requests: %zu ok, %ld failed\n", all.size(), errors.load());
    std::printf("requests/s: %.0f\n", static_cast<double>(all.size()) / s.seconds);
    std::printf("latency ms: p50 %.3f  p90 %.3f  p99 %.3f  p99.9 %.3f  max %.3f\n", pct(50),
                pct(90), pct(99), pct(99.9), all.empty() ? 0.0 : all.back());
    if (!s.cpu_of.empty() && !all.empty()) {
        const double cpu = cpu_to - cpu_from;
        std::printf("server CPU per request: %.1f us (%.2f s of CPU in %zu process(es))\n",
                    cpu / 1000.0 / static_cast<double>(all.size()), cpu / 1e9, s.cpu_of.size());
    }
    return errors.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--adds") {
            s.adds = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", flag.c_str());
            return 2;
        }
        const std::string value = argv[i + 1];
        if (flag == "--host")
            s.host = value;
        else if (flag == "--port")
            s.ports.push_back(std::atoi(value.c_str()));
        else if (flag == "--get")
            s.get = value;
        else if (flag == "--attack")
            s.attack = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--write-rate")
            s.write_rate = std::max(0, std::atoi(value.c_str()));
        else if (flag == "--attack-names")
            s.attack_names = std::max(1, std::atoi(value.c_str()));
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
        else if (flag == "--cpu-of")
            s.cpu_of.push_back(std::atoi(value.c_str()));
        else {
            std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (s.ports.empty()) s.ports.push_back(80);
    std::vector<sockaddr_in> servers;
    for (const int port : s.ports) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        if (::inet_pton(AF_INET, s.host.c_str(), &server.sin_addr) != 1) {
            std::fprintf(stderr, "--host takes an IPv4 address\n");
            return 2;
        }
        servers.push_back(server);
    }
    return s.seed > 0 ? Seed(servers.front(), s.seed) : Load(servers, s);
}
