// End to end: a victim that quits right after its death gives its killer one kill on every board.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "e2e_game.h"

namespace voidrun {
namespace {

using namespace e2e;

// The kills of player `id` on every status line of `output`, oldest first; -1 where the line's
// board does not list the player.
std::vector<int> KillsOnEveryBoard(const std::string& output, int id) {
    std::vector<int> kills;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t board = line.find(" board=");
        if (line.rfind("status ", 0) != 0 || board == std::string::npos) continue;
        int found = -1;
        std::stringstream entries(line.substr(board + 7));
        for (std::string entry; std::getline(entries, entry, ',');) {
            int pid = 0, k = 0, d = 0;
            if (std::sscanf(entry.c_str(), "%d:%d:%d", &pid, &k, &d) == 3 && pid == id) found = k;
        }
        kills.push_back(found);
    }
    return kills;
}

// Players in the last status line of `output`, or -1.
int PlayersNow(const std::string& output) {
    const std::size_t at = output.rfind("status fps=");
    int players = -1;
    if (at != std::string::npos)
        std::sscanf(output.c_str() + at, "status fps=%*d players=%d", &players);
    return players;
}

TEST(EndToEnd, VictimThatQuitsRightAfterItsDeathGivesItsKillerOneKillOnEveryBoard) {
    // Nobody flies the pilot here: the only death is the probe's.
    GameProcess host({"--host", "--player", "Ace", "--classic"}, true);
    Probe victim("Victim");
    ASSERT_TRUE(victim.Ping()) << host.Stderr();
    GameProcess bo({"--join", "127.0.0.1", "--player", "Bo", "--classic"}, true);
    GameProcess cy({"--join", "127.0.0.1", "--player", "Cy", "--classic"}, true);
    ASSERT_TRUE(victim.Join());
    // Bo's id, as the host's state shows it once both clients are in.
    int16_t boId = -1;
    ASSERT_TRUE(victim.Watch(kStartDeadlineMs, [&](const std::string& text) {
        const auto records = RecordsOf(text);
        for (const WireFields& r : records) {
            if (TrimSpaces(r.Name) == "Bo") boId = r.Id;
        }
        return records.size() == 4 && boId > 0;
    })) << host.Stderr();

    // Bo's bullet killed the probe: it names Bo for ten sends, as a victim does while its
    // acknowledgement is on the way, then it quits without a word.
    victim.self().Deaths = 1;
    victim.self().KilledBy = boId;
    for (int send = 0; send < 10; ++send) {
        victim.SendState();
        victim.peer().Receive(nullptr, 100);
        victim.peer().Drain();
    }

    // Every game drops the silent victim after 5 s; until then and after, Bo has one kill.
    for (GameProcess* game : {&host, &bo, &cy}) {
        EXPECT_TRUE(game->WaitForOutput(
            [&](const std::string& out) {
                const auto kills = KillsOnEveryBoard(out, boId);
                return PlayersNow(out) == 3 && !kills.empty() && kills.back() == 1 &&
                       out.find("players=4") != std::string::npos;
            },
            milliseconds(kStartDeadlineMs)))
            << game->Stderr().substr(0, 3000);
    }
    // A second more of state sends after the drop changes nothing.
    victim.peer().Receive(nullptr, 1000);
    for (GameProcess* game : {&host, &bo, &cy}) {
        const auto kills = KillsOnEveryBoard(game->Stderr(), boId);
        ASSERT_FALSE(kills.empty());
        EXPECT_EQ(*std::max_element(kills.begin(), kills.end()), 1) << game->Stderr();
        EXPECT_EQ(kills.back(), 1);
    }
    EXPECT_EQ(bo.Terminate(), 0);
    EXPECT_EQ(cy.Terminate(), 0);
    EXPECT_EQ(host.Terminate(), 0);
}

}  // namespace
}  // namespace voidrun
