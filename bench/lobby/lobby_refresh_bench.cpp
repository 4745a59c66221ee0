// Times the lobby's refresh: a list server at 127.0.0.1:PORT lists N answering and M silent game
// hosts (registered here first), and the lobby pings them all; real UDP hosts on loopback answer.
// Prints, per refresh, the time from the list's arrival ("Data received.") to "Done." and the
// whole refresh from its click.
// Usage: lobby_refresh_bench PORT ANSWERING SILENT [ROUNDS [check]]
// With "check" it also fails (exit 1) unless the first refresh ended in "Done." with exactly the
// answering games listed, in the list server's order, and no box: the end-to-end tests run it so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lobby/list_server_protocol.h"
#include "lobby/server_list_window.h"
#include "net/message_catalogue.h"
#include "platform/system_clock.h"

namespace {

using namespace voidrun;
using Clock = std::chrono::steady_clock;

// A game name made only of letters, as the list server wants.
std::string GameName(int i) {
    std::string name = "Bench ";
    // Base 26, lowest digit first, so each index gets its own name: 0 gives "Bench A", 26 gives
    // "Bench AB", 27 gives "Bench BB". The body runs before the test so that 0 still yields a
    // letter.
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

class StderrBoxes : public MessageBoxes {
  public:
    void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        ++shown;
    }
    int shown = 0;
};

// What the first refresh must have shown: every answering game, in the order they were listed
// (the answering ones were registered first), and nothing else; "Done." and no box.
bool FirstRefreshAsListed(const LobbyControls& controls, int answering, int boxes) {
    bool ok = controls[LobbyControl::lblStatus].text == "Done." && boxes == 0 &&
              controls.rows.size() == static_cast<std::size_t>(answering);
    for (std::size_t i = 0; ok && i < controls.rows.size(); ++i) {
        ok = controls.rows[i].text == GameName(static_cast<int>(i)) &&
             controls.rows[i].key == Address(10, static_cast<int>(i));
    }
    if (!ok) std::fprintf(stderr, "check: the first refresh did not list the answering games\n");
    return ok;
}

// User plus system time of the whole process, so the thread that plays the game hosts is counted
// along with the lobby.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
    const bool check = argc > 5 && std::string(argv[5]) == "check";

    // One socket per answering host.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // The answering hosts, one socket each on its own loopback address, all on one free port.
    std::vector<int> sockets;
    uint16_t gamePort = 0;
    for (int i = 0; i < answering; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(gamePort);
        inet_pton(AF_INET, Address(10, i).c_str(), &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::perror("game host socket");
            return 1;
        }
        socklen_t length = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        gamePort = ntohs(a.sin_port);
        sockets.push_back(fd);
    }
    if (gamePort == 0) gamePort = 28808;
    const int poller = epoll_create1(0);
    for (int fd : sockets) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(poller, EPOLL_CTL_ADD, fd, &e);
    }
    std::atomic<bool> running = true;
    std::thread hosts([&] {
        const std::string reply = BuildPingReply(1, "Bencher");
        std::vector<epoll_event> ready(1024);
        while (running) {
            const int n = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), 50);
            for (int i = 0; i < n; ++i) {
                const int fd = ready[i].data.fd;
                char buffer[64];
                sockaddr_in from{};
                socklen_t length = sizeof from;
                for (ssize_t got; (got = recvfrom(fd, buffer, sizeof buffer, 0,
                                                  reinterpret_cast<sockaddr*>(&from), &length)) > 0;
                     length = sizeof from) {
                    if (got == 1 && buffer[0] == 'P') {
                        sendto(fd, reply.data(), reply.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), length);
                    }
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
    HttpClientContext http{clock, [] {}, stop, port};
    const ListServerTarget target = ResolveListServer(http, boxes, "127.0.0.1/listserver.php");
    int registered = 0;
    for (int i = 0; i < answering + silent; ++i) {
        const bool answers = i < answering;
        const std::string address = answers ? Address(10, i) : Address(20, i);
        const std::string body = RequestAddGame(http, boxes, target, GameName(i), address);
        registered += ReadAddReply(body) == AddReply::Success;
    }
    std::printf("registered %d games (%d answering, %d silent), game port %u\n", registered,
                answering, silent, gamePort);

    std::optional<Clock::time_point> listArrived;
    std::optional<Clock::time_point> done;
    ServerListWindow lobby(LobbyEnvironment{.clock = clock,
                                            .boxes = boxes,
                                            .settingsFile = settings,
                                            .acceleratedEngineAvailable = [] { return false; },
                                            .localAddress = {},
                                            .listServerPort = port,
                                            .gamePort = gamePort,
                                            .lanTargets = {},
                                            .onStatus =
                                                [&](const std::string& text) {
                                                    if (text == "Data received.")
                                                        listArrived = Clock::now();
                                                    if (text == "Done.") done = Clock::now();
                                                }});
    double total = 0;
    double worst = 0;
    for (int round = 0; round <= rounds; ++round) {
        listArrived.reset();
        done.reset();
        const auto start = Clock::now();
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
        const double ms = MsSince(start);
        const double cpu = (CpuSeconds() - cpu0) * 1000;
        const double afterList =
            listArrived && done
                ? std::chrono::duration<double, std::milli>(*done - *listArrived).count()
                : -1;
        if (check && round == 0 &&
            !FirstRefreshAsListed(lobby.Controls(), answering, boxes.shown)) {
            running = false;
            hosts.join();
            std::remove(settings.c_str());
            return 1;
        }
        if (round > 0) {
            total += afterList;
            worst = std::max(worst, afterList);
        }
        std::printf(
            "refresh %d: \"Done.\" %.1f ms after the list arrived (%.1f ms from the click), %zu "
            "rows, status \"%s\", CPU %.1f ms\n",
            round, afterList, ms, lobby.Controls().rows.size(),
            lobby.Controls()[LobbyControl::lblStatus].text.c_str(), cpu);
    }
    if (rounds > 0) {
        std::printf(
            "%d listed games (%d answering, %d silent): \"Done.\" %.1f ms after the list's "
            "arrival on average, %.1f ms at worst, over %d refreshes\n",
            answering + silent, answering, silent, total / rounds, worst, rounds);
    }
    running = false;
    hosts.join();
    for (int fd : sockets) close(fd);
    close(poller);
    std::remove(settings.c_str());
    return 0;
}
