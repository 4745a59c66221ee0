// Drawn positions of remote ships: corrections glide over 100 ms, wraps and respawns are taken at
// once, the local ship is never smoothed, and the jump figure the status line prints.
#include "game/ship_smoothing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/tick.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

constexpr double kRight = kHalfTurn / 2;  // the course along +x

// The local ship at rest in a corner and one remote ship (id 7) flying right at 2 px a pass,
// heard at every pass so that its controls stand.
struct RemoteShip : ScriptedGame {
    RemoteShip() {
        PlayerRecord& me = state.Players[AddPlayer(state, clock.now)];
        me.X = 20;
        me.Y = 20;
        me.Shields = 200;
        PlayerRecord& other = state.Players[AddPlayer(state, clock.now)];
        other.Id = 7;
        other.X = 300;
        other.Y = 300;
        other.Speed = 2;
        other.Course = static_cast<float>(kRight);
        other.Heading = static_cast<float>(kRight);
        other.StateSeen = true;
        Pass();  // first sighting
    }
    PlayerRecord& Other() { return state.Players[1]; }
    PlayerRecord& Me() { return state.Players[0]; }
    // One pass: the clock moves on 10 ms, the simulation steps, the ships glide. Returns how far
    // the remote ship's drawn position moved since the last pass beyond its own 2 px.
    float Pass() {
        clock.Advance(kMsPerFrame);
        Other().LastHeard = clock.now;
        Simulate(ctx);
        GlideShips(state, clock.now);
        const float jump = std::hypot(DrawnX(Other()) - drawnX - 2, DrawnY(Other()) - drawnY);
        drawnX = DrawnX(Other());
        drawnY = DrawnY(Other());
        return jump;
    }
    float drawnX = 0;  // where the remote ship was drawn after the last pass
    float drawnY = 0;
};

TEST(ShipSmoothing, ARemoteShipIsDrawnWhereItIsUntilCorrected) {
    RemoteShip g;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(g.Pass(), 0, 1e-3);
    EXPECT_FLOAT_EQ(DrawnX(g.Other()), g.Other().X);
    EXPECT_FLOAT_EQ(DrawnY(g.Other()), g.Other().Y);
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 0);
}

TEST(ShipSmoothing, ACorrectionGlidesInEqualStepsOverTenPasses) {
    RemoteShip g;
    g.Pass();
    // A newer record puts the ship 20 px ahead and 10 px down of where it was reckoned to be.
    const float drawnBefore = g.drawnX;
    g.Other().X += 20;
    g.Other().Y += 10;
    const float jump = g.Pass();
    // Drawn where it was headed, less the first tenth of the way to the correction.
    EXPECT_NEAR(DrawnX(g.Other()), drawnBefore + 2 + 2, 1e-3);
    EXPECT_NEAR(jump, std::hypot(2.0, 1.0), 1e-3);
    for (int i = 1; i < kGlidePasses; ++i) {
        EXPECT_NEAR(g.Pass(), std::hypot(2.0, 1.0), 1e-3) << "pass " << i;
    }
    // Arrived: from here on it is drawn where it is simulated.
    EXPECT_FLOAT_EQ(DrawnX(g.Other()), g.Other().X);
    EXPECT_FLOAT_EQ(DrawnY(g.Other()), g.Other().Y);
    EXPECT_NEAR(g.Pass(), 0, 1e-3);
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 2);  // 2.24 px, rounded
}

TEST(ShipSmoothing, ASecondCorrectionMidGlideStartsAFreshGlideOfWhatIsLeft) {
    RemoteShip g;
    g.Other().X += 30;
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(g.Pass(), 3, 1e-3);
    // 15 px left; 15 more the same way: 30 px over the next ten passes.
    g.Other().X += 15;
    for (int i = 0; i < kGlidePasses; ++i) EXPECT_NEAR(g.Pass(), 3, 1e-3) << "pass " << i;
    EXPECT_FLOAT_EQ(DrawnX(g.Other()), g.Other().X);
}

TEST(ShipSmoothing, ARespawnIsTakenAtOnceAndIsNoJump) {
    RemoteShip g;
    g.Other().X += 20;  // gliding when it dies
    g.Pass();
    g.Other().X = 700;
    g.Other().Y = 100;
    g.Other().Deaths = 1;
    g.Pass();
    EXPECT_FLOAT_EQ(DrawnX(g.Other()), g.Other().X);
    EXPECT_FLOAT_EQ(DrawnY(g.Other()), g.Other().Y);
    // Only the glide's first step counted.
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 2);
}

TEST(ShipSmoothing, AWrapAcrossAnEdgeIsTakenAtOnceWhereverItComesFrom) {
    struct Case {
        const char* what;
        float x;
        float correction;  // added to X after the pass that brings the ship to `x`
    };
    const Case cases[] = {
        // Its own flight takes it over the right edge: the simulation puts it at 0.
        {"own flight", 797, 0},
        // A record puts it back across the left edge, 8 px behind where it was reckoned.
        {"a record", 2, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoteShip g;
        g.Other().X = c.x;
        g.Other().Glide = ShipGlide{};  // seen there first
        g.Pass();
        // A correction over half the field: taken at once, and no jump.
        g.Other().X += c.correction;
        g.Pass();
        EXPECT_FLOAT_EQ(DrawnX(g.Other()), g.Other().X);
        EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 0);
    }
}

TEST(ShipSmoothing, TheLocalShipIsNeverSmoothed) {
    RemoteShip g;
    g.Me().X += 50;
    g.Pass();
    EXPECT_FLOAT_EQ(DrawnX(g.Me()), g.Me().X);
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 0);
}

TEST(ShipSmoothing, TheJumpFigureLooksBackOneSecond) {
    RemoteShip g;
    g.Other().X += 100;  // 10 px a pass for ten passes
    for (int i = 0; i < kGlidePasses; ++i) g.Pass();
    g.Other().X += 40;  // 4 px a pass
    for (int i = 0; i < kGlidePasses; ++i) g.Pass();
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 10);
    // 1 s after the last 10 px step the figure is the 4 px glide's alone.
    const int32_t lastBig = TickAfter(g.clock.now, -kGlidePasses * kMsPerFrame);
    while (TicksSince(g.clock.now, lastBig) < kJumpWindowMs) g.Pass();
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 4);
    while (TicksSince(g.clock.now, lastBig) < kJumpWindowMs + 10 * kMsPerFrame) g.Pass();
    EXPECT_EQ(LargestRecentJump(g.state, g.clock.now), 0);
}

}  // namespace
}  // namespace voidrun
