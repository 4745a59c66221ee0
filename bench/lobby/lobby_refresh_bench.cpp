// Times the lobby's refresh: a list server at 127.0.0.1:PORT lists N answering and M silent game
// hosts (registered here first), and the lobby pings them one after another.
// Usage: lobby_refresh_bench PORT ANSWERING SILENT [ROUNDS]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lobby/list_server_protocol.h"
#include "lobby/server_list_window.h"
#include "platform/system_clock.h"

namespace {

using namespace voidrun;

class StderrBoxes : public MessageBoxes {
  public:
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    }
};

// A game name made only of letters, as the list server wants.
std::string GameName(int i) {
    std::string name = "Bench ";
    do {
        name.push_back(static_cast<char>('A' + i % 26));
        i /= 26;
    } while (i > 0);
    return name;
}

std::string Address(int block, int i) {
    return "127." + std::to_string(block) + "." + std::to_string(1 + i / 250) + "." +
           std::to_string(1 + i % 250);
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT ANSWERING SILENT [ROUNDS]\n", argv[0]);
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
    const int answering = std::atoi(argv[2]);
    const int silent = std::atoi(argv[3]);
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;

    // The answering hosts, one socket each on its own loopback address, all on one free port.
    std::vector<int> sockets;
    uint16_t gamePort = 0;
    for (int i = 0; i < answering; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(gamePort);
        inet_pton(AF_INET, Address(10, i).c_str(), &a.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::perror("bind");
            return 1;
        }
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        gamePort = ntohs(a.sin_port);
        sockets.push_back(fd);
    }
    std::atomic<bool> running = true;
    std::thread hosts([&] {
        std::vector<pollfd> fds;
        for (int fd : sockets) fds.push_back({fd, POLLIN, 0});
        const std::string reply = BuildPingReply(1, "Bencher");
        while (running) {
            if (poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (const pollfd& p : fds) {
                if ((p.revents & POLLIN) == 0) continue;
                char buffer[64];
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
                if (n == 1 && buffer[0] == 'P') {
                    sendto(p.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           length);
                }
            }
        }
    });

    SystemTickCounter clock;
    StderrBoxes boxes;
    const std::string settings = "/tmp/voidrun-lobby-bench-" + std::to_string(getpid()) + ".ini";
    std::ofstream(settings) << "[User]\nListServer=127.0.0.1/listserver.php\n";

    // Register every game with the list server.
    bool stop = false;
    HttpClientContext http{clock, boxes, [] {}, stop, port};
    const ListServerTarget target = ResolveListServer(http, "127.0.0.1/listserver.php");
    int registered = 0;
    for (int i = 0; i < answering + silent; ++i) {
        const bool answers = i < answering;
        const std::string address = answers ? Address(10, i) : Address(20, i);
        const std::string body = RequestAddGame(http, target, GameName(i), address);
        registered += ReadAddReply(body) == AddReply::Success;
    }
    std::printf("registered %d games (%d answering, %d silent), game port %u\n", registered,
                answering, silent, gamePort);

    ServerListWindow lobby(LobbyEnvironment{.clock = clock,
                                            .boxes = boxes,
                                            .settingsFile = settings,
                                            .acceleratedEngineAvailable = [] { return false; },
                                            .localAddress = {},
                                            .listServerPort = port,
                                            .gamePort = gamePort,
                                            .lanTargets = {},
                                            .onStatus = {}});
    double total = 0;
    for (int round = 0; round <= rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = CpuSeconds();
        if (round == 0) {
            lobby.Form_Load();  // loads the settings and refreshes once
        } else {
            lobby.btnRefresh_Click();
        }
        // The lobby's frames, as the program runs them while it is busy.
        while (lobby.Busy()) {
            lobby.WaitForActivity(10);
            lobby.Update(clock.GetTickCount());
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        const double cpu = (CpuSeconds() - cpu0) * 1000;
        if (round > 0) total += ms;
        std::printf(
            "refresh %d: %.1f ms, %zu rows, status \"%s\", CPU %.1f ms (%.1f%% of one core)\n",
            round, ms, lobby.Controls().rows.size(),
            lobby.Controls()[LobbyControl::lblStatus].text.c_str(), cpu,
            ms > 0 ? 100 * cpu / ms : 0.0);
    }
    if (rounds > 0) {
        std::printf(
            "mean refresh of %d answering + %d silent hosts: %.1f ms (bound from the "
            "sequential pings: %d x 1500 ms for the silent ones plus one round trip "
            "each)\n",
            answering, silent, total / rounds, silent);
    }
    running = false;
    hosts.join();
    for (int fd : sockets) close(fd);
    std::remove(settings.c_str());
    return 0;
}
