// End to end: a victim that quits right after its death gives its killer one kill on every board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "e2e_game.h"

namespace voidrun {
namespace {

using namespace e2e;

// On every status line of `output`, oldest first: the kills of player `id` less the deaths of
// every player but `id` and `victim` (only `id` fires, so those are kills of its too); -1 where
// the line's board does not list the player.
std::vector<int> KillsOnEveryBoard(const std::string& output, int id, int victim) {
    std::vector<int> kills;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t board = line.find(" board=");
        if (line.rfind("status ", 0) != 0 || board == std::string::npos) continue;
        int found = -1;
        int others = 0;
        std::stringstream entries(line.substr(board + 7, line.find(' ', board + 7) - board - 7));
        for (std::string entry; std::getline(entries, entry, ',');) {
            int pid = 0, k = 0, d = 0;
            if (std::sscanf(entry.c_str(), "%d:%d:%d", &pid, &k, &d) != 3) continue;
            if (pid == id) found = k;
            if (pid != id && pid != victim) others += d;
        }
        kills.push_back(found < 0 ? -1 : found - others);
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
    // Only Bo flies the pilot, firing all the time: the probe flies into its fire and dies.
    GameProcess host({"--host", "--player", "Ace", "--classic"}, true);
    Probe victim("Victim");
    ASSERT_TRUE(victim.Ping()) << host.Stderr();
    GameProcess bo({"--join", "127.0.0.1", "--player", "Bo", "--classic", "--autopilot"}, true);
    GameProcess cy({"--join", "127.0.0.1", "--player", "Cy", "--classic"}, true);
    const auto victimId = victim.Join();
    ASSERT_TRUE(victimId);
    // Bo's id and ship, as the host's state shows them once both clients are in.
    int16_t boId = -1;
    WireFields boShip;
    const auto watchBo = [&](const std::string& text) {
        const auto records = RecordsOf(text);
        for (const WireFields& r : records) {
            if (TrimSpaces(r.Name) == "Bo") {
                boId = r.Id;
                boShip = r;
            }
        }
        return records.size() == 4 && boId > 0;
    };
    ASSERT_TRUE(victim.Watch(kStartDeadlineMs, watchBo)) << host.Stderr();

    // The probe stays two seconds right in front of Bo's nose, then dies of Bo's bullets (the
    // host's own simulation must have seen them hit) and names Bo for ten sends, as a victim
    // does while its acknowledgement is on the way. Should the host have seen too few of the
    // hits, the probe tries again.
    int16_t boKills = 0;
    for (int attempt = 0; attempt < 8 && boKills == 0; ++attempt) {
        // Where Bo's nose will be by the time the probe, flying as a real ship does, can be
        // there (half a second ahead at most), should Bo keep its speed and course.
        const auto inFront = [&] {
            const float noseX = boShip.X + 10 * std::sin(boShip.Heading);
            const float noseY = boShip.Y - 10 * std::cos(boShip.Heading);
            const float far = std::hypot(std::remainder(noseX - victim.self().X, 800.0f),
                                         std::remainder(noseY - victim.self().Y, 600.0f));
            const float lead = boShip.Speed * std::min(50.0f, far / 4);
            return victim.WalkTo(std::clamp(noseX + lead * std::sin(boShip.Course), 0.0f, 800.0f),
                                 std::clamp(noseY - lead * std::cos(boShip.Course), 0.0f, 600.0f));
        };
        const auto reached = In(20000);
        // A step at each of the host's messages, which come about every 100 ms: a Watch that
        // gave up at 100 ms would end just before one and take two steps for it.
        while (Clock::now() < reached && !inFront()) victim.Watch(150, watchBo);
        for (const auto stay = In(2000); Clock::now() < stay;) {
            inFront();
            victim.Watch(150, watchBo);
        }
        victim.self().Deaths = static_cast<int16_t>(victim.self().Deaths + 1);
        victim.self().KilledBy = boId;
        victim.self().X = std::fmod(victim.self().X + 400, 800.0f);
        victim.self().Y = std::fmod(victim.self().Y + 300, 600.0f);
        victim.self().Speed = 0;
        for (int send = 0; send < 10; ++send) {
            victim.SendState();
            if (const auto text = victim.peer().Receive(nullptr, 100)) {
                // Bo's fire may meet Ace or Cy too: only the kills beyond their deaths are the
                // probe's.
                const auto records = RecordsOf(*text);
                int kills = 0;
                for (const WireFields& r : records) {
                    if (r.Id == boId) kills += r.Kills;
                    if (r.Id != boId && r.Id != *victimId) kills -= r.Deaths;
                }
                if (!records.empty()) boKills = static_cast<int16_t>(std::max(0, kills));
            }
            victim.peer().Drain();
        }
        if (boKills == 0) victim.self().KilledBy = *victimId;
    }
    ASSERT_GT(boKills, 0) << "the host never credited Bo: " << host.Stderr().substr(0, 3000);

    // Every game drops the silent victim after 5 s; until then and after, Bo has one kill.
    for (GameProcess* game : {&host, &bo, &cy}) {
        EXPECT_TRUE(game->WaitForOutput(
            [&](const std::string& out) {
                const auto kills = KillsOnEveryBoard(out, boId, *victimId);
                return PlayersNow(out) == 3 && !kills.empty() && kills.back() == 1 &&
                       out.find("players=4") != std::string::npos;
            },
            milliseconds(kStartDeadlineMs)))
            << game->Stderr().substr(0, 3000);
    }
    // A second more of state sends after the drop changes nothing.
    victim.peer().Receive(nullptr, 1000);
    for (GameProcess* game : {&host, &bo, &cy}) {
        const auto kills = KillsOnEveryBoard(game->Stderr(), boId, *victimId);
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
