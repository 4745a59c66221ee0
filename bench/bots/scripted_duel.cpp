// The duel of one bot and one client on the demonstration pilot, on scripted clocks over loopback:
// the same passes as the game's, many seeds in seconds, for tuning the bots between real runs.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "game/bot_pilot.h"
#include "game/keyboard.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "loopback.h"
#include "net/game_network.h"

namespace voidrun {
namespace {

using testing::ClientGame;
using testing::HostGame;
using testing::NetGame;

constexpr int16_t kHostId = 0;
constexpr int16_t kBotId = 1;
constexpr int16_t kPilotId = 2;

// Keeps the scripted random source of `game` stocked from `random`.
void Stock(NetGame& game, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    while (game.random.queued.size() < 64) game.random.queued.push_back(unit(random));
}

struct Outcome {
    int botKills = 0;
    int pilotKills = 0;
    int botOverPilot = 0;
    int pilotOverBot = 0;
    int hostDeaths = 0;
    double meanBullets = 0;
};

int16_t KillsOf(const GameState& state, int16_t id) {
    return state.Players[FindPlayer(state, id)].Kills;
}
int16_t DeathsOf(const GameState& state, int16_t id) {
    return state.Players[FindPlayer(state, id)].Deaths;
}

Outcome Duel(unsigned seed, int seconds) {
    std::mt19937 random(seed);
    HostGame host;
    Stock(host, random);
    PlaceAtRandom(host.ctx, host.state.Players[0]);
    AddBot(host.ctx, kBotId, 0);
    ClientGame pilot(host.address(), kPilotId, "Pilot");
    Stock(pilot, random);
    PlaceAtRandom(pilot.ctx, pilot.state.Players[0]);
    pilot.state.AutoPilot = kTrue;
    SendText(pilot.net.GameSocket, host.address(), "J");
    for (NetGame* game : {static_cast<NetGame*>(&host), static_cast<NetGame*>(&pilot)}) {
        StartClocks(game->state, game->clock.now);
        game->state.FieldWidth = kFieldWidth;
        game->state.FieldHeight = kFieldHeight;
    }
    const int passes = seconds * 1000 / kMsPerFrame;
    long bulletSum = 0;
    int samples = 0;
    for (int pass = 0; pass < passes; ++pass) {
        Stock(host, random);
        Stock(pilot, random);
        host.state.LastPassTick = host.clock.now;
        ReceivePass(host.net);
        FlyBots(host.ctx);
        Simulate(host.ctx);
        PlanBotPeriods(host.ctx);
        SendPass(host.net);
        pilot.state.LastPassTick = pilot.clock.now;
        ReceivePass(pilot.net);
        AutoPilotStep(pilot.ctx);
        Simulate(pilot.ctx);
        SendPass(pilot.net);
        if (pass % 100 == 0) {
            bulletSum += BotBulletCount(host.state);
            ++samples;
        }
        host.clock.Advance(kMsPerFrame);
        pilot.clock.Advance(kMsPerFrame);
    }
    Outcome o;
    const GameState& s = host.state;
    if (FindPlayer(s, kPilotId) < 0) {
        std::fprintf(stderr, "seed %u: the pilot never joined\n", seed);
        std::exit(2);
    }
    o.botKills = KillsOf(s, kBotId);
    o.pilotKills = KillsOf(s, kPilotId);
    o.botOverPilot = DeathsOf(s, kPilotId);
    o.pilotOverBot = DeathsOf(s, kBotId);
    o.hostDeaths = DeathsOf(s, kHostId);
    o.meanBullets = samples > 0 ? static_cast<double>(bulletSum) / samples : 0;
    return o;
}

}  // namespace
}  // namespace voidrun

namespace {

int RunDuels(int argc, char** argv) {
    const int duels = argc > 1 ? std::atoi(argv[1]) : 20;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    // Tuning on one set of seeds only fits the bot to those duels: check on others.
    const int firstSeed = argc > 3 ? std::atoi(argv[3]) : 1;
    int met = 0;
    double ratios = 0;
    for (int d = 0; d < duels; ++d) {
        const voidrun::Outcome o = voidrun::Duel(static_cast<unsigned>(firstSeed + d), seconds);
        const bool goal = o.botKills >= 2 * o.pilotKills && o.meanBullets <= 60;
        met += goal ? 1 : 0;
        ratios += o.pilotKills > 0 ? static_cast<double>(o.botKills) / o.pilotKills : o.botKills;
        std::printf(
            "duel %2d: kills bot %3d, pilot %3d; bot over pilot %3d, pilot over bot %3d, host died "
            "%3d; bullets %.1f%s\n",
            firstSeed + d, o.botKills, o.pilotKills, o.botOverPilot, o.pilotOverBot, o.hostDeaths,
            o.meanBullets, goal ? "" : "  MISSED");
    }
    std::printf("goal met in %d of %d duels; mean ratio %.2f\n", met, duels, ratios / duels);
    return met == duels ? 0 : 1;
}

}  // namespace

// Usage: scripted_duel [duels] [seconds] [first seed]
int main(int argc, char** argv) {
    try {
        return RunDuels(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "scripted_duel: %s\n", e.what());
        return 1;
    }
}
