// The 23 ships of the benchmarks' battle: named, scattered and turned by `random`, with scores.
#pragma once

#include <random>
#include <string>

#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun::bench {

inline void AddBattleShips(testing::ScriptedGame& game, std::mt19937& random) {
    std::uniform_real_distribution<float> x(0, 800), y(0, 600), turn(0, 6.28318f);
    for (int16_t id = 0; id < 23; ++id) {
        const int index = AddPlayer(game.state, game.clock.now);
        PlayerRecord& p = game.state.Players[index];
        p.Id = id;
        p.Name = HoldName("Pilot " + std::to_string(id));
        p.X = x(random);
        p.Y = y(random);
        p.Heading = turn(random);
        p.Shields = 150.5f;
        p.Kills = id;
        p.Deaths = static_cast<int16_t>(id % 5);
    }
}

}  // namespace voidrun::bench
