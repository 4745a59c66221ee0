// One frame pass of the accelerated engine (23 ships holding fire, ~4,100 bullets, the HUD)
// against a bare loop that clears, draws as many textured quads and presents, on one renderer.
// Needs a display with an accelerated renderer: run it through bench/accelerated_frame.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "game/tables.h"
#include "platform/accelerated_engine.h"
#include "platform/program_folder.h"
#include "render/frame_drawing.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

// One window and one accelerated renderer for every benchmark of the run.
struct Stage {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    Stage() {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800,
                                  600, 0);
        if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        SDL_RendererInfo info{};
        if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
            std::fprintf(stderr, "renderer: %s\n", info.name);
        }
    }
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

// The game of 23 ships holding fire: three bullets a ship every 50 ms for 3 s.
void FillGame(testing::ScriptedGame& game) {
    std::mt19937 random(23);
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
    // Volleys in the order the simulation adds them: each ship's three bullets together.
    for (int volley = 0; volley < 60; ++volley) {
        for (int16_t owner = 0; owner < 23; ++owner) {
            const float course = turn(random);
            for (int k = 0; k < 3; ++k) {
                game.state.Bullets.push_back(
                    BulletRecord{x(random), y(random), 5, course, game.clock.now + 3000, owner});
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        AddMessage(game.state,
                   "Pilot " + std::to_string(i) + " killed Pilot " + std::to_string(i + 1),
                   game.clock.now);
    }
    game.state.FramesPerSecond = 99;
}

void BM_AcceleratedEngineFramePass(benchmark::State& state) {
    Stage& stage = TheStage();
    if (stage.renderer == nullptr) {
        state.SkipWithError("no accelerated renderer on this display");
        return;
    }
    testing::ScriptedGame game;
    AcceleratedEngine engine(game.session, ProgramFolder());
    if (engine.InitDirectX(800, 600, stage.renderer) != 0 || !engine.LoadTextures()) {
        state.SkipWithError(engine.LastError().c_str());
        return;
    }
    FillGame(game);
    for (auto _ : state) {
        engine.CheckDevice();
        DrawFrame(game.ctx, engine);
    }
    state.counters["quads"] = game.state.BulletCount() + game.state.PlayerCount();
}

void BM_BareClearQuadsPresent(benchmark::State& state) {
    Stage& stage = TheStage();
    if (stage.renderer == nullptr) {
        state.SkipWithError("no accelerated renderer on this display");
        return;
    }
    SDL_RenderSetLogicalSize(stage.renderer, 800, 600);
    SDL_Texture* texture =
        SDL_CreateTexture(stage.renderer, SDL_PIXELFORMAT_ARGB1555, SDL_TEXTUREACCESS_STATIC, 8, 8);
    std::vector<uint16_t> pixels(64, 0xFFFF);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 16);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // The same number of squares of the same sizes: 4,140 bullets and 23 ships.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> x(0, 800), y(0, 600);
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (int i = 0; i < 4140 + 23; ++i) {
        const float half = i < 4140 ? 2.83f : 11.31f;
        const float cx = x(random), cy = y(random);
        const int first = static_cast<int>(vertices.size());
        const SDL_Color white{255, 255, 255, 255};
        vertices.push_back({{cx - half, cy + half}, white, {0, 1}});
        vertices.push_back({{cx - half, cy - half}, white, {0, 0}});
        vertices.push_back({{cx + half, cy + half}, white, {1, 1}});
        vertices.push_back({{cx + half, cy - half}, white, {1, 0}});
        for (const int k : {0, 1, 2, 1, 2, 3}) indices.push_back(first + k);
    }
    for (auto _ : state) {
        SDL_SetRenderDrawColor(stage.renderer, 0, 0, 0, 255);
        SDL_RenderClear(stage.renderer);
        SDL_RenderGeometry(stage.renderer, texture, vertices.data(),
                           static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        SDL_RenderPresent(stage.renderer);
    }
    state.counters["quads"] = static_cast<double>(vertices.size() / 4);
    SDL_DestroyTexture(texture);
}

// Alternating repetitions would be fairer still; five of each, medians compared, is enough to
// see the engine's own cost over the rasterizer's.
BENCHMARK(BM_BareClearQuadsPresent)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AcceleratedEngineFramePass)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace voidrun

BENCHMARK_MAIN();
