// One frame pass of the accelerated engine (23 ships holding fire, ~4,100 bullets, the HUD)
// against a bare loop that clears, draws the same textured squares in one SDL_RenderGeometry
// call and presents, on one renderer: what the engine adds to what the rasterizer must do.
// Needs a display with an accelerated renderer: run it through bench/accelerated_frame.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "battle_ships.h"
#include "game/tables.h"
#include "lobby/settings_location.h"
#include "platform/accelerated_engine.h"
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
    bench::AddBattleShips(game, random);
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

// The same squares as the game's, every bullet and ship at its place, size and angle, white.
struct BareFrame {
    SDL_Texture* texture = nullptr;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;

    BareFrame(SDL_Renderer* renderer, const GameState& state) {
        texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 32, 32);
        std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFF);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), 32 * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        for (const BulletRecord& b : state.Bullets) Square(b.X, b.Y, 4, b.Course);
        for (const PlayerRecord& p : state.Players) Square(p.X, p.Y, 16, p.Heading);
    }
    ~BareFrame() { SDL_DestroyTexture(texture); }
    void Square(float cx, float cy, float r, float a) {
        const int first = static_cast<int>(vertices.size());
        const float d[4] = {2.3561925f, 0.7853975f, 3.9269875f, 5.4977825f};
        const SDL_FPoint uv[4] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            vertices.push_back({{cx + r * std::sin(a - d[k]), cy - r * std::cos(a - d[k])},
                                {255, 255, 255, 255},
                                uv[k]});
        }
        for (const int k : {0, 1, 2, 1, 2, 3}) indices.push_back(first + k);
    }
    void Draw(SDL_Renderer* renderer) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
        SDL_RenderPresent(renderer);
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Engine frames and bare frames take turns, so that the machine's changing load meets both
// alike; each is timed up to the moment its picture is finished (reading back one pixel waits
// for the rasterizer), and the medians are compared.
void BM_EngineFrameAgainstBareFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (stage.renderer == nullptr) {
        state.SkipWithError("no accelerated renderer on this display");
        return;
    }
    testing::ScriptedGame game;
    AcceleratedEngine engine(ProgramFolder());
    if (engine.InitDirectX(800, 600, stage.renderer) != 0 || !engine.LoadTextures()) {
        state.SkipWithError(engine.LastError().c_str());
        return;
    }
    FillGame(game);
    BareFrame bare(stage.renderer, game.state);
    auto finish = [&] {
        uint32_t pixel = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(stage.renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    };
    using Clock = std::chrono::steady_clock;
    auto millis = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    std::vector<double> engineMs, bareMs;
    for (auto _ : state) {
        auto start = Clock::now();
        engine.CheckDevice();
        DrawFrame(game.state, engine);
        finish();
        engineMs.push_back(millis(Clock::now() - start));
        start = Clock::now();
        bare.Draw(stage.renderer);
        finish();
        bareMs.push_back(millis(Clock::now() - start));
    }
    if (!engine.DrawingFailure().empty()) state.SkipWithError(engine.DrawingFailure().c_str());
    const double engineMedian = Median(engineMs);
    const double bareMedian = Median(bareMs);
    state.counters["quads"] = static_cast<double>(bare.vertices.size() / 4);
    state.counters["engine_ms"] = engineMedian;
    state.counters["bare_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? engineMedian / bareMedian : 0;
}
BENCHMARK(BM_EngineFrameAgainstBareFrame)->Unit(benchmark::kMillisecond)->MinTime(10);

}  // namespace
}  // namespace voidrun

BENCHMARK_MAIN();
