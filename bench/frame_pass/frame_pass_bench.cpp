// Benchmark of one frame pass with 23 ships holding fire: Simulate, then the whole Classic frame.
//
// Run headless: SDL_VIDEODRIVER=dummy build/bin/frame_pass_bench
// "Battle" gives the ships distinct ids, so bullets that reach another ship are spent on it.
// "FullTable" lets no bullet hit (all ships share one id), so the table holds every bullet the
// volleys make over their 3000 ms lifetime, about 4,100: the heaviest load the rules allow.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "game/simulation.h"
#include "game/tables.h"
#include "platform/classic_engine.h"
#include "render/frame_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

constexpr int kShips = 23;

struct Battle : ScriptedGame {
    explicit Battle(bool sharedId) {
        random.fallback = 0.5;
        for (int i = 0; i < kShips; ++i) {
            PlayerRecord ship;
            ship.Id = static_cast<int16_t>(sharedId ? 0 : i);
            ship.KilledBy = ship.Id;
            ship.Name = HoldName("Pilot " + std::to_string(i));
            ship.X = static_cast<float>(35 + (i % 6) * 140);
            ship.Y = static_cast<float>(60 + (i / 6) * 140);
            ship.Heading = static_cast<float>(i * 0.27);
            ship.Shields = 200;
            ship.Controls = CtlFire | (i % 2 ? CtlLeft : CtlRight) | CtlThrust;
            ship.LastHeard = clock.now;
            state.Players.push_back(ship);
        }
        for (int i = 0; i < 12; ++i) AddMessage(state, "Pilot 3 killed by Pilot 7.", clock.now);
    }
    void Pass(DrawingOperations& draw) {
        clock.Advance(10);
        for (auto& p : state.Players) p.LastHeard = clock.now;  // every ship keeps sending
        for (auto& m : state.MessageLines) m.Expires = clock.now + 15000;
        state.Players[0].Shields = 200;  // keep the local ship alive: no death sound in a frame
        Simulate(ctx);
        DrawFrame(state, draw);
    }
};

void RunBattle(benchmark::State& bench, bool sharedId) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
    auto engine = CreateClassicEngine(window);
    if (!engine) {
        bench.SkipWithError("no Classic engine");
        return;
    }
    Battle battle(sharedId);
    for (int i = 0; i < 400; ++i) battle.Pass(*engine);  // four seconds: bullets at steady state
    int64_t bullets = 0;
    for (auto _ : bench) {
        battle.Pass(*engine);
        bullets += battle.state.BulletCount();
    }
    bench.counters["bullets"] =
        benchmark::Counter(static_cast<double>(bullets) / bench.iterations());
    engine.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
}

void BM_FramePass_Battle(benchmark::State& bench) {
    RunBattle(bench, false);
}
void BM_FramePass_FullTable(benchmark::State& bench) {
    RunBattle(bench, true);
}

BENCHMARK(BM_FramePass_Battle)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FramePass_FullTable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace voidrun

BENCHMARK_MAIN();
