// The frame loop with a scripted clock: pass spacing, frame-rate count, drawing, unload.
#include "app/game_window.h"

#include <gtest/gtest.h>

#include "game/frame_rate.h"
#include "game/keyboard.h"
#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// Counts frames; draws nothing.
class CountingDraw : public DrawingOperations {
  public:
    int begun = 0;
    int ended = 0;
    bool IsClassic() const override { return true; }
    void BeginFrame() override { ++begun; }
    void DrawTextAt(const std::string&, int16_t, int16_t, uint32_t) override {}
    float MeasureText(const std::string& text) override {
        return 7.0f * static_cast<float>(text.size());
    }
    void SetDrawColour(uint32_t) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawEllipse(int32_t, int32_t, int32_t, int32_t) override {}
    void EndFrame() override { ++ended; }
};

// A hosting game whose loop sleeps by moving the scripted clock to the wake-up tick.
struct Loop : ScriptedGame {
    CountingDraw draw;
    GameWindow window{ctx, draw};
    std::vector<int32_t> passTicks;
    Loop() {
        window.gamePort = 0;  // a free port of the system's choice: never the real game port
        ScriptedGame::window.onWait = [this](int32_t tick) { clock.now = tick; };
        window.afterPass = [this](const GameState& s) { passTicks.push_back(s.LastPassTick); };
    }
    // Runs the loop until `passes` passes have run, then closes the window.
    int RunPasses(size_t passes) {
        ScriptedGame::window.onDoEvents = [this, passes] {
            if (passTicks.size() >= passes) window.OnClose();
        };
        return window.Form_Load();
    }
};

TEST(FrameLoop, PassesAreTenMillisecondsApartAndEachDraws) {
    Loop loop;
    EXPECT_EQ(loop.RunPasses(50), kExitClosed);
    ASSERT_EQ(loop.passTicks.size(), 50u);
    for (size_t i = 1; i < loop.passTicks.size(); ++i) {
        EXPECT_EQ(loop.passTicks[i] - loop.passTicks[i - 1], 10);
    }
    EXPECT_EQ(loop.draw.begun, 50);
    EXPECT_EQ(loop.draw.ended, 50);
    EXPECT_EQ(loop.ScriptedGame::window.shown, 1);
    EXPECT_EQ(loop.state.Running, kFalse);
    EXPECT_EQ(loop.state.Players[0].KilledBy, 0) << "no kill pending at the start";
}

TEST(FrameLoop, MinimisedClassicWindowSimulatesButNeitherDrawsNorExpires) {
    Loop loop;
    loop.ScriptedGame::window.minimised = true;
    loop.state.AutoPilot = kTrue;
    loop.RunPasses(400);  // four seconds of flying and firing
    EXPECT_EQ(loop.draw.begun, 0);
    EXPECT_GT(loop.state.Players[0].Speed, 0);
    // Bullets fired in the first pass are past their 3000 ms, yet only drawing expires them.
    EXPECT_GT(loop.state.BulletCount(), 3 * 60);
}

TEST(FrameLoop, EscEndsTheLoopWithExitZero) {
    Loop loop;
    loop.ScriptedGame::window.onDoEvents = [&loop] {
        if (loop.passTicks.size() == 3) loop.window.OnKeyDown(kKeyEsc);
    };
    EXPECT_EQ(loop.window.Form_Load(), kExitClosed);
    EXPECT_EQ(loop.passTicks.size(), 3u);
    EXPECT_EQ(loop.ScriptedGame::window.cursorCount, 1);
}

TEST(FrameRate, FirstSecondShowsOneThenTheCount) {
    ScriptedGame g;
    g.clock.now = 5000;
    CountFPS(g.ctx);  // the window that began at tick 0 closes at the first pass
    EXPECT_EQ(g.state.FramesPerSecond, 1);
    for (int i = 0; i < 99; ++i) {
        g.clock.Advance(10);
        CountFPS(g.ctx);
        EXPECT_EQ(g.state.FramesPerSecond, 1);
    }
    g.clock.Advance(10);  // 1000 ms after the window began
    CountFPS(g.ctx);
    EXPECT_EQ(g.state.FramesPerSecond, 100);
}

TEST(FrameRate, CountsAcrossTheTickCounterWrap) {
    ScriptedGame g;
    g.clock.now = INT32_MAX - 500;
    g.state.FpsWindowStart = g.clock.now;
    for (int i = 0; i < 100; ++i) {
        g.clock.Advance(10);
        CountFPS(g.ctx);
    }
    EXPECT_EQ(g.state.FramesPerSecond, 100);
    EXPECT_LT(g.clock.now, 0);
}

TEST(FrameLoop, KeepsPacingWhenTheCounterWraps) {
    Loop loop;
    loop.clock.now = -5;  // 0xFFFFFFFB: the unsigned counter wraps to 0 in 5 ms
    loop.state.LastPassTick = -20;
    loop.RunPasses(5);
    ASSERT_EQ(loop.passTicks.size(), 5u);
    EXPECT_EQ(loop.passTicks[0], -5);
    EXPECT_EQ(loop.passTicks[1], 5);
    EXPECT_EQ(loop.passTicks[4], 35);
}

}  // namespace
}  // namespace voidrun
