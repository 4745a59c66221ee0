// Ship simulation: thrust, reverse, cap, turns, wrap-around and volleys, in single passes.
#include "game/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/tick.h"
#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// A game with only the local ship, at rest at (400, 300) pointing up.
struct OneShip : ScriptedGame {
    // AddPlayer appends a zero record, which gives the rest, the upward heading and the empty
    // controls. The table is empty before, so the row lands at index 0, where Me() looks. Shields
    // start at 200, the level at which recharging stops.
    OneShip() {
        PlayerRecord& me = state.Players[AddPlayer(state, clock.now)];
        me.Shields = 200;
        me.X = 400;
        me.Y = 300;
    }
    PlayerRecord& Me() { return state.Players[0]; }
};

TEST(Simulate, ThrustFromRestMovesUpInTheSamePass) {
    OneShip g;
    g.Me().Controls = CtlThrust;
    Simulate(g.ctx);
    EXPECT_NEAR(g.Me().Speed, 0.06, 1e-7);
    EXPECT_NEAR(g.Me().Course, 0, 1e-7);
    // Y already shows the new speed, so the controls are applied before the ship moves; the other
    // order would leave it at 300 for this pass.
    EXPECT_NEAR(g.Me().Y, 300 - 0.06, 1e-4);
    EXPECT_FLOAT_EQ(g.Me().X, 400);
}

TEST(Simulate, ReverseFromRestMovesDown) {
    OneShip g;
    g.Me().Controls = CtlReverse;
    Simulate(g.ctx);
    // Speed stays positive when backing up; the direction goes into Course, half a turn from the
    // nose. Y grows downwards, so the ship ends below 300.
    EXPECT_NEAR(g.Me().Speed, 0.06, 1e-7);
    EXPECT_NEAR(g.Me().Course, 3.14159, 1e-6);
    EXPECT_GT(g.Me().Y, 300);
}

TEST(Simulate, ThrustAndReverseTogetherCancel) {
    OneShip g;
    g.Me().Controls = CtlThrust | CtlReverse;
    // Each pass adds 0.06 and -0.06 along the same heading, so no speed may build up over the ten
    // passes beyond rounding.
    for (int i = 0; i < 10; ++i) Simulate(g.ctx);
    EXPECT_NEAR(g.Me().Speed, 0, 1e-6);
}

TEST(Simulate, SpeedIsCappedAtFive) {
    OneShip g;
    g.Me().Controls = CtlThrust;
    // At 0.06 a pass the cap is reached after about 84 passes (5 / 0.06 = 83.3); the remaining
    // passes show that further thrust does not push past it.
    for (int i = 0; i < 200; ++i) {
        Simulate(g.ctx);
        EXPECT_LE(g.Me().Speed, 5.0f);
    }
    EXPECT_FLOAT_EQ(g.Me().Speed, 5);
}

TEST(Simulate, SeventyTwoLeftTurnsMakeAFullTurnWithinRange) {
    OneShip g;
    g.Me().Controls = CtlLeft;
    Simulate(g.ctx);
    // One turn step is 15.70795 / 180, about 0.08727 radians, and 72 of them make 6.28318. The
    // first step left from 0 would be negative, so it wraps to about 6.19591.
    EXPECT_NEAR(g.Me().Heading, 6.28318 - 15.70795 / 180, 1e-5);
    for (int i = 1; i < 72; ++i) {
        Simulate(g.ctx);
        EXPECT_GE(g.Me().Heading, 0);
        EXPECT_LE(g.Me().Heading, 6.28318f);
    }
    const float h = g.Me().Heading;
    // Rounding may leave the heading just above 0 or just below a full turn, and both mean the
    // start, so the distance to the nearer end is measured.
    EXPECT_LT(std::min(h, 6.28318f - h), 1e-3) << "back to the start after 72 turns: " << h;
    g.Me().Controls = CtlLeft | CtlRight;
    const float before = g.Me().Heading;
    Simulate(g.ctx);
    EXPECT_NEAR(g.Me().Heading, before, 1e-6) << "both turn keys: no net turn";
}

TEST(Simulate, WrapsAtTheEdges) {
    struct Case {
        float x, y, course;  // a ship one half pixel from an edge, moving out of it
        float wantX, wantY;
    };
    const double right = 3.14159265358979 / 2;
    // A ship that leaves is set exactly on the opposite edge and the overshoot is dropped: X -0.5
    // becomes 800, not 799.5.
    const Case cases[] = {
        {0.0f, 300, static_cast<float>(-right), 800, 300},  // ends at X -0.5
        {800.0f, 300, static_cast<float>(right), 0, 300},   // ends at X 800.5
        {400, 0.0f, 0, 400, 600},                           // ends at Y -0.5
        {400, 600.0f, 3.14159265f, 400, 0},                 // ends at Y 600.5
    };
    for (const Case& c : cases) {
        OneShip g;
        g.Me().X = c.x;
        g.Me().Y = c.y;
        g.Me().Speed = 0.5f;
        g.Me().Course = c.course;
        Simulate(g.ctx);
        EXPECT_NEAR(g.Me().X, c.wantX, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(g.Me().Y, c.wantY, 1e-3) << c.x << "," << c.y;
    }
    OneShip g;  // exactly on the right edge stays there
    g.Me().X = 800;
    // Only a position beyond the edge wraps. Since wrapping puts ships exactly on 0 or 800,
    // treating the edge itself as outside would throw them back and forth.
    Simulate(g.ctx);
    EXPECT_EQ(g.Me().X, 800);
}

TEST(Simulate, HoldingFireAtHundredPassesGivesAVolleyEveryFifthPass) {
    OneShip g;
    g.Me().Controls = CtlFire;
    std::vector<int> volleyPasses;
    // The clock moves 10 ms after each pass, so pass 5 runs at 50 ms. A volley is due once 50 ms
    // have gone by; 40 ms, at pass 4, is too soon. The run covers under 200 ms, so no bullet
    // expires and the growth in the count is the number fired.
    for (int pass = 0; pass < 20; ++pass) {
        const int before = g.state.BulletCount();
        Simulate(g.ctx);
        if (g.state.BulletCount() > before) {
            EXPECT_EQ(g.state.BulletCount() - before, 3);
            volleyPasses.push_back(pass);
        }
        g.clock.Advance(10);
    }
    EXPECT_EQ(volleyPasses, (std::vector<int>{0, 5, 10, 15}));
}

TEST(Simulate, VolleyFromRestLeavesAlongTheNoseAndMovesInThatPass) {
    OneShip g;
    g.Me().Controls = CtlFire;
    g.Me().Heading = 0;
    Simulate(g.ctx);
    ASSERT_EQ(g.state.BulletCount(), 3);
    // The volley is stored left, right, centre, with the side bullets 0.1 radians off the nose.
    // The left course stays at -0.1 and is not wrapped into one turn.
    const BulletRecord& left = g.state.Bullets[0];
    const BulletRecord& right = g.state.Bullets[1];
    const BulletRecord& centre = g.state.Bullets[2];
    EXPECT_NEAR(left.Course, -0.1, 1e-6);
    EXPECT_NEAR(right.Course, 0.1, 1e-6);
    EXPECT_NEAR(centre.Course, 0, 1e-6);
    for (const BulletRecord* b : {&left, &right, &centre}) {
        EXPECT_NEAR(b->Speed, 5, 1e-5);
        EXPECT_EQ(b->Owner, 0);
        EXPECT_EQ(b->Expires, TickAfter(g.clock.now, 3000));
    }
    EXPECT_NEAR(centre.X, 400, 1e-4);
    EXPECT_NEAR(centre.Y, 295, 1e-4) << "fired in a pass, a bullet already moves once";
}

TEST(Simulate, LocalShieldsRechargeToTwoHundred) {
    OneShip g;
    g.Me().Shields = 199.995f;
    Simulate(g.ctx);
    // The level is tested before 0.01 is added and the sum is not cut, so 199.995 ends at 200.005.
    // An exact comparison with 200 would miss this.
    EXPECT_NEAR(g.Me().Shields, 200.005, 1e-4);
    Simulate(g.ctx);
    EXPECT_NEAR(g.Me().Shields, 200.005, 1e-4) << "no recharge at or above 200";
}

TEST(Simulate, SilentRemoteShipCoastsWithoutFiringOrTurning) {
    OneShip g;
    PlayerRecord remote;
    remote.Id = 2;
    remote.X = 100;
    remote.Y = 100;
    remote.Speed = 2;
    remote.Course = 0;
    remote.Controls = CtlFire | CtlLeft;
    remote.LastHeard = g.clock.now;
    g.state.Players.push_back(remote);
    // One tick past the 200 ms of silence a remote ship may have before its controls are cleared.
    // The clearing comes before the controls are used, so neither the volley nor the turn happens,
    // while the speed of 2 still carries the ship from Y 100 to 98.
    g.clock.Advance(201);
    Simulate(g.ctx);
    const PlayerRecord& r = g.state.Players[1];
    EXPECT_EQ(r.Controls, 0);
    EXPECT_EQ(g.state.BulletCount(), 0);
    EXPECT_FLOAT_EQ(r.Heading, 0);
    EXPECT_FLOAT_EQ(r.Y, 98);
}

}  // namespace
}  // namespace voidrun
