// DrawFrame with 23 ships holding fire and ~4,100 bullets in flight, on the off-screen Classic
// engine, in a window of the field's size and in larger ones that get the field scaled.
#include <benchmark/benchmark.h>

#include <random>

#include "battle_ships.h"
#include "game/tables.h"
#include "platform/classic_engine.h"
#include "render/frame_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

// Builds one crowded battle and times how long drawing it takes, frame after frame. FillGame sets
// up the scene once, outside the timed loop, and the loop neither moves anything nor advances the
// clock, so every frame draws the same ships and bullets.
void FillGame(testing::ScriptedGame& game) {
    // The fixed seed repeats the scene from run to run. Ships draw from the generator before the
    // bullets, so changing how they are set up also moves every bullet.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(0, 800), y(0, 600), turn(0, 6.28318f);
    bench::AddBattleShips(game, random);
    for (int i = 0; i < 4100; ++i) {
        game.state.Bullets.push_back(BulletRecord{x(random), y(random), 5, turn(random),
                                                  game.clock.now + 3000,
                                                  static_cast<int16_t>(i % 23)});
    }
    for (int i = 0; i < 6; ++i) {
        AddMessage(game.state,
                   "Pilot " + std::to_string(i) + " killed Pilot " + std::to_string(i + 1),
                   game.clock.now);
    }
    game.state.FramesPerSecond = 99;
}

// The window's width and height are the benchmark's two arguments.
void BM_DrawFrame(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(state.range(0)),
                                                          static_cast<int>(state.range(1)), 32,
                                                          SDL_PIXELFORMAT_XRGB8888);
    auto engine = CreateClassicEngine(surface);
    testing::ScriptedGame game;
    FillGame(game);
    for (auto _ : state) {
        // Every ship is hit every frame: the worst case adds a ring per ship.
        for (PlayerRecord& p : game.state.Players) p.HitFlash = kTrue;
        DrawFrame(game.state, *engine);  // EndFrame scales the field into a larger surface
        benchmark::DoNotOptimize(surface->pixels);
    }
    state.counters["bullets"] = game.state.BulletCount();
    engine.reset();
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_DrawFrame)
    ->Args({800, 600})
    ->Args({1600, 1200})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace voidrun
