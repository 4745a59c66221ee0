// End to end: the real game as host and clients on loopback, watched from outside by a probe
// that joins the host like a client, pings it and reads its state messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "e2e_game.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/message_catalogue.h"
#include "net/wire_record.h"

namespace voidrun {
namespace {

using namespace e2e;

// What the probe saw of one player across many state messages.
struct Sighting {
    std::string name;
    // A set, so a ship that stands still adds one entry however many messages show it.
    std::set<std::pair<float, float>> positions;
    int32_t firstSequence = 0;
    int32_t lastSequence = 0;
};

TEST(EndToEnd, HostAndTwoClientsShareOneBattleSeenFromOutside) {
    GameProcess host(HostArgs("Ace"));
    Probe probe("Probe");
    // The host has to answer before Bo and Cy start, as a client that hears nothing gives up after
    // five seconds and exits.
    ASSERT_TRUE(probe.Ping()) << host.Stderr();
    GameProcess bo(JoinArgs("127.0.0.1", "Bo"));
    GameProcess cy(JoinArgs("127.0.0.1", "Cy"));
    const auto id = probe.Join();
    ASSERT_TRUE(id);

    // Every ship, the clients' included, reaches the probe through the host, moving.
    std::map<int16_t, Sighting> seen;
    const bool allMoving = probe.Watch(kStartDeadlineMs, [&](const std::string& text) {
        for (const WireFields& r : RecordsOf(text)) {
            Sighting& s = seen[r.Id];
            s.name = TrimSpaces(r.Name);
            s.positions.insert({r.X, r.Y});
            if (s.firstSequence == 0) s.firstSequence = r.Sequence;
            s.lastSequence = r.Sequence;
        }
        int moving = 0;
        // The probe is left out, for it sits still in its corner; the three that must move are
        // Ace, Bo and Cy. Five distinct positions and a rising sequence show that fresh states
        // come through, not one repeated.
        for (const auto& [pid, s] : seen) {
            if (pid != *id && s.positions.size() >= 5 && s.lastSequence > s.firstSequence) ++moving;
        }
        // U004 announces four records, so the probe's own state has to be in the host's message
        // too.
        return text.substr(0, 4) == "U004" && moving == 3;
    });
    std::set<std::string> names;
    for (const auto& [pid, s] : seen) names.insert(s.name);
    EXPECT_TRUE(allMoving) << "seen " << seen.size() << " players";
    EXPECT_EQ(names, (std::set<std::string>{"Ace", "Bo", "Cy", "Probe"}));
    EXPECT_EQ(TrimSpaces(seen[0].name), "Ace");

    // The reply holds the number of players and the host's name padded to 20 characters: 3 for Ace
    // and 17 spaces. Ping skips state messages that arrive before it.
    EXPECT_EQ(probe.Ping(), "V4|Ace" + std::string(17, ' '));

    // A chat line is relayed to every client, its author included.
    probe.peer().Send(kGameHost, "CProbe: hello | all: 100%");
    EXPECT_TRUE(probe.Watch(
        3000, [](const std::string& text) { return text == "CProbe: hello | all: 100%"; }));

    EXPECT_TRUE(bo.Running());
    EXPECT_TRUE(cy.Running());
    // Terminate gives nullopt when a game has not ended within 5 seconds, and that fails the
    // comparison with 0 as well.
    EXPECT_EQ(bo.Terminate(), 0) << bo.Stderr();
    EXPECT_EQ(cy.Terminate(), 0) << cy.Stderr();
    EXPECT_EQ(host.Terminate(), 0) << host.Stderr();
}

// The figures of the last status line in `output`: players, messages, kills over the board.
struct Status {
    int players = 0;
    int messages = 0;
    int kills = 0;
};
std::optional<Status> LastStatus(const std::string& output) {
    // Searching from the end finds the newest line. If it has no newline yet, npos - at is more
    // than what is left, and substr takes the rest.
    const std::size_t at = output.rfind("status fps=");
    if (at == std::string::npos) return std::nullopt;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    Status status;
    // Fields marked %*d are skipped and not counted, so 2 means that both players and messages
    // were read; a line cut off before them gives nullopt.
    if (std::sscanf(line.c_str(), "status fps=%*d players=%d bullets=%*d messages=%d",
                    &status.players, &status.messages) != 2) {
        return std::nullopt;
    }
    const std::size_t board = line.find("board=");
    if (board == std::string::npos) return std::nullopt;
    // Entries are split at commas and read as id:kills:deaths. With board=0:2:1,1:0:2 they give 2
    // and 0, so kills becomes 2. Text behind the last entry does not matter, as sscanf stops after
    // the third number.
    std::stringstream entries(line.substr(board + 6));
    for (std::string entry; std::getline(entries, entry, ',');) {
        int id = 0, kills = 0, deaths = 0;
        if (std::sscanf(entry.c_str(), "%d:%d:%d", &id, &kills, &deaths) == 3)
            status.kills += kills;
    }
    return status;
}

TEST(EndToEnd, KillsAndKillLinesReachEveryScoreboardAndFeed) {
    GameProcess host(HostArgs("Ace"), true);
    // This probe pings but never joins, so the player count can settle at exactly three.
    ASSERT_TRUE(Probe("Lobby").Ping()) << host.Stderr();
    GameProcess bo(JoinArgs("127.0.0.1", "Bo"), true);
    GameProcess cy(JoinArgs("127.0.0.1", "Cy"), true);
    // Three pilots fight until each game's own scoreboard shows all three players, a credited
    // kill, and kill lines in its feed (each one came through the host's relay).
    const auto seesABattle = [](const std::string& output) {
        const auto status = LastStatus(output);
        return status && status->players == 3 && status->kills >= 1 && status->messages >= 1;
    };
    for (GameProcess* game : {&host, &bo, &cy}) {
        EXPECT_TRUE(game->WaitForOutput(seesABattle, milliseconds(90000)))
            << game->Stderr().substr(0, 2000);
    }
    EXPECT_EQ(bo.Terminate(), 0);
    EXPECT_EQ(cy.Terminate(), 0);
    EXPECT_EQ(host.Terminate(), 0);
}

TEST(EndToEnd, MalformedDatagramsAndWildFloatsStopNoProcess) {
    GameProcess host(HostArgs("Ace"));
    Probe probe("Wild");
    ASSERT_TRUE(probe.Ping()) << host.Stderr();
    GameProcess bo(JoinArgs("127.0.0.1", "Bo"));
    const auto id = probe.Join();
    ASSERT_TRUE(id);

    const float wild[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e30f};
    const std::string record(55, '\x7F');
    const std::vector<std::string> garbage = {
        "U", "U0",     "U00x", "U002" + record,      "U001" + record.substr(0, 20),
        "A", "A99999", "V1|x", std::string(1, '\0'), std::string("\xFF\xFE\x00U", 4),
        "C", "J?",     "P!"};
    for (int round = 0; round < 20; ++round) {
        PlayerRecord& self = probe.self();
        const float value = wild[round % 5];
        self.X = self.Y = self.Heading = self.Course = self.Speed = value;
        self.Controls = static_cast<int16_t>(CtlThrust | CtlLeft | CtlFire);
        self.KilledBy =
            static_cast<int16_t>(round % 2 == 0 ? 77 : *id);  // a killer who is not there
        probe.SendState();
        for (const std::string& text : garbage) probe.peer().Send(kGameHost, text);
        probe.peer().Drain();
    }
    // Sane again: twenty ignored records are fewer than it takes to be removed. The host still
    // answers and goes on sending everyone's state, the wild player's included.
    PlayerRecord& self = probe.self();
    self.X = self.Y = 5;
    self.Heading = self.Course = self.Speed = 0;
    self.Controls = 0;
    self.KilledBy = *id;
    int stateMessages = 0;
    EXPECT_TRUE(probe.Watch(kStartDeadlineMs, [&](const std::string& text) {
        const auto records = RecordsOf(text);
        const bool withWild = std::any_of(records.begin(), records.end(),
                                          [&](const WireFields& r) { return r.Id == *id; });
        if (records.size() == 3 && withWild) ++stateMessages;
        return stateMessages >= 20;
    }));
    EXPECT_TRUE(probe.Ping(3000));
    EXPECT_TRUE(bo.Running()) << bo.Stderr();
    EXPECT_EQ(bo.Terminate(), 0) << bo.Stderr();
    EXPECT_EQ(host.Terminate(), 0) << host.Stderr();
}

TEST(EndToEnd, TwentyFourthPlayerGetsUnableToConnectAndTheGameGoesOn) {
    GameProcess host(HostArgs("Ace"));
    std::vector<std::unique_ptr<Probe>> probes;
    ASSERT_TRUE(Probe("First").Ping()) << host.Stderr();
    // The host and these 22 make 23 players, so Late is the twenty-fourth; the probe that pinged
    // above never joined and takes no place.
    for (int i = 0; i < 22; ++i) {
        probes.push_back(std::make_unique<Probe>("Probe" + std::to_string(i)));
        ASSERT_TRUE(probes.back()->Join()) << i;
        probes.back()->SendState();
    }
    GameProcess late(JoinArgs("127.0.0.1", "Late"));
    // While the newcomer waits in vain, the 23 stay in the game and their state keeps arriving.
    std::optional<int> lateExit;
    std::size_t largest = 0;
    const auto deadline = In(kStartDeadlineMs);
    // WaitForExit(0) looks without waiting. All probes send in each turn, since a player who falls
    // silent is dropped and would leave a place for Late.
    while (Clock::now() < deadline && !(lateExit = late.WaitForExit(0))) {
        for (auto& probe : probes) {
            probe->SendState();
            for (const std::string& text : probe->peer().Drain()) {
                if (text.substr(0, 4) == "U023") largest = std::max(largest, text.size());
            }
        }
        // Paces the loop: it waits up to 100 ms for a message instead of spinning.
        probes[0]->peer().Receive(nullptr, 100);
    }
    ASSERT_TRUE(lateExit) << late.Stderr();
    EXPECT_NE(*lateExit, 0);
    EXPECT_NE(
        late.Stderr().find("Unable to connect to server.  Try again later, or use another server."),
        std::string::npos)
        << late.Stderr();
    // Four characters of header and 23 records of 55 bytes: 4 + 1265 = 1269.
    EXPECT_EQ(largest, 1269u);
    EXPECT_TRUE(host.Running());
    EXPECT_EQ(probes[0]->Ping(3000), "V23|Ace" + std::string(17, ' '));
    EXPECT_EQ(host.Terminate(), 0) << host.Stderr();
}

TEST(EndToEnd, JoinWithNoHostRepeatsJThenEndsWithTheConnectBox) {
    // The test takes the game port itself and never answers, so it can count each J that the
    // client sends.
    const int listener = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(GamePort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

    GameProcess client(JoinArgs("127.0.0.1", "Bo"));
    int joins = 0;
    std::optional<int> code;
    const auto deadline = In(kStartDeadlineMs);
    while (Clock::now() < deadline && !(code = client.WaitForExit(0))) {
        if (testing::WaitReadable(listener, 50)) {
            SocketAddress from;
            if (ReceiveText(listener, from) == "J") ++joins;
        }
    }
    // Closed before the assertions, since a failing ASSERT returns at once and would leave the
    // port taken for the tests that follow.
    close(listener);
    ASSERT_TRUE(code) << client.Stderr();
    EXPECT_NE(*code, 0);
    // One J about every 100 ms for five seconds makes some 50, so 10 leaves room for a slow
    // machine.
    EXPECT_GE(joins, 10) << "J is repeated while no answer comes";
    const std::string err = client.Stderr();
    EXPECT_NE(err.find("Unable to Connect"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to connect to server.  Try again later, or use another server."),
              std::string::npos)
        << err;
}

TEST(EndToEnd, JoinAddressThatIsNotDottedIPv4EndsWithTheResolveBox) {
    GameProcess client(JoinArgs("1.2.3", "Bo"));
    const auto code = client.WaitForExit(kStartDeadlineMs);
    ASSERT_TRUE(code) << client.Stderr();
    EXPECT_NE(*code, 0);
    const std::string err = client.Stderr();
    EXPECT_NE(err.find("Unable To Resolve IP"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to resolve IP address from 1.2.3."), std::string::npos) << err;
}

TEST(EndToEnd, HostingOnATakenPortEndsWithTheBindBox) {
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(GamePort);
    // Bound to every local IPv4 address and without SO_REUSEADDR, so the game's bind to this port
    // fails whichever address it asks for.
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    GameProcess host(HostArgs("Ace"));
    const auto code = host.WaitForExit(kStartDeadlineMs);
    close(holder);
    ASSERT_TRUE(code) << host.Stderr();
    EXPECT_NE(*code, 0);
    const std::string err = host.Stderr();
    EXPECT_NE(err.find("Socket Bind Error"), std::string::npos) << err;
    EXPECT_NE(err.find("Unable to bind socket on port 28808.  Clear the port, change ports, or "
                       "reboot!"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace voidrun
