// The real host under a stranger's floods: "J" from many ports of one address (from a network
// namespace joined by a veth pair, since loopback senders are spared the per-address caps), chat
// from a joined client, and "U" junk from an address that is no player's.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e_game.h"
#include "net/chat_budget.h"
#include "net/host_watch.h"
#include "net/join_limits.h"

namespace voidrun::e2e {
namespace {

// The status lines the game has printed so far.
std::vector<std::string> StatusLines(testing::ChildProcess& game) {
    std::vector<std::string> lines;
    const std::string& out = game.Output();
    std::size_t at = 0;
    while ((at = out.find("status ", at)) != std::string::npos) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(out.substr(at, end - at));
        at = end;
    }
    return lines;
}

int Field(const std::string& line, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(" " + name + "=(-?[0-9]+)"))) return -1;
    return std::stoi(match[1]);
}

// True when the status line's board holds player `id`.
bool OnBoard(const std::string& line, int id) {
    return std::regex_search(line, std::regex("board=(.*,)?" + std::to_string(id) + ":"));
}

// Two network namespaces of this test's own joined by a veth pair: the host's (10.217.0.1) and
// the outsiders' (10.217.0.2 and 10.217.0.3). Nothing in them has a route anywhere else; both go
// when the test ends, pass or fail.
class Namespaces {
  public:
    Namespaces() {
        const std::string id = std::to_string(getpid());
        host_ = "vr17h" + id;
        out_ = "vr17o" + id;
        const std::string a = "v17a" + id;
        const std::string b = "v17b" + id;
        ok_ = Run("ip netns add " + host_) && Run("ip netns add " + out_) &&
              Run("ip link add " + a + " netns " + host_ + " type veth peer name " + b + " netns " +
                  out_) &&
              Run(In(host_) + "ip addr add 10.217.0.1/24 dev " + a) &&
              Run(In(out_) + "ip addr add 10.217.0.2/24 dev " + b) &&
              Run(In(out_) + "ip addr add 10.217.0.3/24 dev " + b) &&
              Run(In(host_) + "ip link set " + a + " up") &&
              Run(In(out_) + "ip link set " + b + " up") && Run(In(host_) + "ip link set lo up") &&
              Run(In(out_) + "ip link set lo up");
    }
    ~Namespaces() {
        Run("ip netns del " + host_ + " 2>/dev/null");
        Run("ip netns del " + out_ + " 2>/dev/null");
    }
    bool Ok() const { return ok_; }
    const std::string& host() const { return host_; }
    // A datagram socket made in the outsiders' namespace, bound to 10.217.0.`last`.
    int OutsiderSocket(uint8_t last) const {
        const int here = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there = open(("/run/netns/" + out_).c_str(), O_RDONLY | O_CLOEXEC);
        int fd = -1;
        if (here >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0) {
            fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(0x0AD90000u + last);
            if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                close(fd);
                fd = -1;
            }
            setns(here, CLONE_NEWNET);
        }
        if (here >= 0) close(here);
        if (there >= 0) close(there);
        return fd;
    }

  private:
    static std::string In(const std::string& ns) { return "ip netns exec " + ns + " "; }
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
    std::string host_;
    std::string out_;
    bool ok_ = false;
};

// The `ip` program, wherever the system keeps it.
std::string IpProgram() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "ip";
}

SocketAddress HostInItsNamespace() {
    SocketAddress to;
    to.Family = AF_INET;
    to.Port = htons(GamePort);
    to.Address = htonl(0x0AD90001u);  // 10.217.0.1
    return to;
}

// One address sends "J" from a thousand ports a second: it gets one "A" per "J" it is let in
// for and nothing else, and a player from another address is let in at its first "J".
TEST(HostLimitsE2e, ManyPortsOfOneAddressCannotFillTheGame) {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    Namespaces ns;
    ASSERT_TRUE(ns.Ok());
    testing::ChildProcess host(
        IpProgram(), {"netns", "exec", ns.host(), VOIDRUN_BINARY, "--host", "--player", "Host"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VOIDRUN_STATUS=1"});
    ASSERT_TRUE(host.Started());
    // The host's first status line: it is up.
    ASSERT_TRUE(host.WaitForOutput(
        [](const std::string& out) { return out.find("status ") != std::string::npos; },
        milliseconds(kStartDeadlineMs)));

    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(ns.OutsiderSocket(2));
        ASSERT_GE(flood.back(), 0);
    }
    const int player = ns.OutsiderSocket(3);
    ASSERT_GE(player, 0);
    const SocketAddress to = HostInItsNamespace();
    long long sentBytes = 0;
    long long gotBytes = 0;
    int otherKinds = 0;
    const auto drain = [&] {
        SocketAddress from;
        for (const int fd : flood) {
            for (std::string text = ReceiveText(fd, from); !text.empty();
                 text = ReceiveText(fd, from)) {
                gotBytes += static_cast<long long>(text.size());
                if (text[0] != kAcceptKind) ++otherKinds;
            }
        }
    };
    // Three seconds: every port sends "J" five times a second, so 1,000 "J" a second in all.
    std::optional<int16_t> playerId;
    for (int round = 0; round < 15; ++round) {
        for (const int fd : flood) sentBytes += SendText(fd, to, "J") ? 1 : 0;
        if (round == 5) {
            // The player's first and only "J": its "A" must come.
            ASSERT_TRUE(SendText(player, to, "J"));
            ASSERT_TRUE(testing::WaitReadable(player, 2000));
            SocketAddress from;
            playerId = ParseJoinReply(ReceiveText(player, from));
        }
        if (playerId) {
            PlayerRecord own = testing::MakeRecord(*playerId, round, "Real");
            WireScratch scratch{};
            SendText(player, to, BuildStateMessage(std::span(&own, 1), scratch));
        }
        poll(nullptr, 0, 200);
        drain();
    }
    ASSERT_TRUE(playerId) << "the player from another address got no answer";
    poll(nullptr, 0, 300);
    drain();
    EXPECT_EQ(otherKinds, 0) << "nothing but \"A\" goes to an entry without a first \"U\"";
    EXPECT_GT(gotBytes, 0);
    EXPECT_LE(gotBytes, 2 * sentBytes) << gotBytes << " bytes for " << sentBytes << " sent";
    const std::vector<std::string> lines = StatusLines(host);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_LE(Field(line, "players"), 2 + kUnconfirmedJoinsPerAddress) << line;
    }
    EXPECT_TRUE(OnBoard(lines.back(), *playerId)) << lines.back();
    for (const int fd : flood) close(fd);
    close(player);
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(milliseconds(5000)), 0);
}

// A joined client floods chat lines of nearly 1,000 bytes: the host relays them at its budget's
// pace and its feed stays at 64 lines, and every player stays in the game.
TEST(HostLimitsE2e, AChatFloodIsRelayedAtTheBudgetsPace) {
    GameProcess host(HostArgs("Host"), true);
    Probe flooder("Loud");
    Probe watcher("Quiet");
    ASSERT_TRUE(flooder.Ping());
    const auto loudId = flooder.Join();
    const auto quietId = watcher.Join();
    ASSERT_TRUE(loudId && quietId);
    flooder.SendState();
    watcher.SendState();
    const std::string line = "CLoud: " + std::string(990, 'x');
    // What comes back of it: its first 200 bytes, the most of a line the host relays.
    const std::string relayedLine = line.substr(0, 1 + kLongestRelayedLine);
    int relayed = 0;
    const auto start = Clock::now();
    auto nextState = Clock::now();
    // Two seconds of as many lines as the socket takes, the flooder's state still every 100 ms.
    while (Clock::now() < start + milliseconds(2000)) {
        for (int i = 0; i < 200; ++i) flooder.peer().Send(kGameHost, line);
        if (Clock::now() >= nextState) {
            flooder.SendState();
            watcher.SendState();
            nextState = In(100);
        }
        for (auto text = watcher.peer().Receive(nullptr, 0); text;
             text = watcher.peer().Receive(nullptr, 0)) {
            if (*text == relayedLine) ++relayed;
        }
    }
    watcher.Watch(1000, [&](const std::string& text) {
        if (text == relayedLine) ++relayed;
        return false;
    });
    const double seconds =
        std::chrono::duration<double>(Clock::now() - start).count();  // at most the budget's pace
    EXPECT_GE(relayed, kChatBurst);
    EXPECT_LE(relayed, kChatBurst + static_cast<int>(kChatLinesPerSecond * seconds) + 1);
    const std::vector<std::string> lines = StatusLines(host);
    ASSERT_FALSE(lines.empty());
    for (const std::string& status : lines) EXPECT_LE(Field(status, "messages"), kMaxMessageLines);
    EXPECT_TRUE(OnBoard(lines.back(), *loudId) && OnBoard(lines.back(), *quietId)) << lines.back();
    EXPECT_EQ(host.Terminate(), 0);
}

// Junk that starts with "U", from an address that is no player's, as fast as it goes: the players
// stay in the table and keep getting the host's state.
TEST(HostLimitsE2e, StateJunkFromAStrangerCostsThePlayersNothing) {
    GameProcess host(HostArgs("Host"), true);
    Probe player("Steady");
    ASSERT_TRUE(player.Ping());
    const auto id = player.Join();
    ASSERT_TRUE(id);
    const int junk = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000002);  // 127.0.0.2: no player's
    ASSERT_EQ(bind(junk, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    std::string datagram(100, '\x7f');
    datagram[0] = kStateKind;
    int states = 0;
    const auto start = Clock::now();
    auto nextState = Clock::now();
    while (Clock::now() < start + milliseconds(2000)) {
        for (int i = 0; i < 2000; ++i) SendText(junk, kGameHost, datagram);
        if (Clock::now() >= nextState) {
            player.SendState();
            nextState = In(100);
        }
        for (auto text = player.peer().Receive(nullptr, 0); text;
             text = player.peer().Receive(nullptr, 0)) {
            if (!text->empty() && (*text)[0] == kStateKind) ++states;
        }
    }
    close(junk);
    EXPECT_GT(states, 5) << "the host's state kept coming through the flood";
    const std::vector<std::string> lines = StatusLines(host);
    ASSERT_FALSE(lines.empty());
    for (const std::string& status : lines) {
        if (Field(status, "players") >= 2) {
            EXPECT_TRUE(OnBoard(status, *id)) << status;
        }
    }
    EXPECT_TRUE(OnBoard(lines.back(), *id)) << lines.back();
    EXPECT_EQ(host.Terminate(), 0);
}

}  // namespace
}  // namespace voidrun::e2e
