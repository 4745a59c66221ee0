// A ship's track: a pattern flown over and over is found and foreseen better than by flying on,
// a steady flight is left to flying on, and a death starts the track afresh.
#include "game/ship_track.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/game_state.h"
#include "game/simulation.h"

namespace voidrun {
namespace {

// The controls of a ship that repeats a pattern of `period` passes, trigger aside: thrust, a turn
// right, reverse, a turn left, in the shares the demonstration pilot flies.
int16_t PatternControls(int pass, int period) {
    const int r = pass % period;
    if (r < period * 35 / 100) return CtlThrust;
    if (r < period * 50 / 100) return CtlRight;
    if (r < period * 85 / 100) return CtlReverse;
    return CtlLeft;
}

struct Flight {
    PlayerRecord ship;
    ShipTrack track;
    int pass = 0;

    Flight() {
        ship.X = 400;
        ship.Y = 300;
    }
    // One pass on `controls`, noted as a watcher notes it.
    void Pass(int16_t controls) {
        ship.Controls = controls;
        MoveShip(ship, kFieldWidth, kFieldHeight);
        track.Note(ship.X, ship.Y, ship.Speed * std::sin(ship.Course),
                   -ship.Speed * std::cos(ship.Course), ship.Deaths, kFieldWidth, kFieldHeight);
        ++pass;
    }
};

// How far the ship really flies, across the field's edges, in `passes` more of `controls`.
void Flown(PlayerRecord ship, int firstPass, int passes, int period, double& dx, double& dy) {
    dx = 0;
    dy = 0;
    for (int t = 0; t < passes; ++t) {
        ship.Controls = PatternControls(firstPass + t, period);
        const double x = ship.X;
        const double y = ship.Y;
        MoveShip(ship, kFieldWidth, kFieldHeight);
        dx += std::remainder(ship.X - x, kFieldWidth);
        dy += std::remainder(ship.Y - y, kFieldHeight);
    }
}

TEST(ShipTrack, FindsTheRepeatedPatternsPeriodAndForeseesItAcrossTheEdges) {
    for (const int period : {70, 100, 150}) {
        SCOPED_TRACE(period);
        Flight f;
        while (f.pass < 10 * period) f.Pass(PatternControls(f.pass, period));
        f.track.Judge();
        // A multiple of the pattern's, give or take a pass: where the ship wraps at an edge
        // moves by a few pixels from one period to the next.
        ASSERT_GT(f.track.Period(), 0);
        const int off = f.track.Period() % period;
        EXPECT_TRUE(off <= 1 || off >= period - 1) << f.track.Period();
        EXPECT_LT(f.track.PeriodicMiss() * 10, f.track.FlyingOnMiss());
        // Ahead by less than a period, by more, and by two: within a few pixels of where it
        // goes, where its velocity of the moment puts it tens of pixels off.
        for (const int ahead : {period / 2, period + period / 3, 2 * period}) {
            SCOPED_TRACE(ahead);
            double dx = 0;
            double dy = 0;
            f.track.Displacement(ahead, dx, dy);
            double wantX = 0;
            double wantY = 0;
            Flown(f.ship, f.pass, ahead, period, wantX, wantY);
            EXPECT_LT(std::hypot(dx - wantX, dy - wantY), 6.0);
            const double onX = f.ship.Speed * std::sin(f.ship.Course) * ahead;
            const double onY = -f.ship.Speed * std::cos(f.ship.Course) * ahead;
            EXPECT_GT(std::hypot(onX - wantX, onY - wantY), 20.0);
        }
    }
}

TEST(ShipTrack, LeavesASteadyFlightToFlyingOnAndStartsAfreshAtADeath) {
    struct Case {
        const char* what;
        float speed;
        int16_t controls;
    };
    const Case cases[] = {
        {"at rest", 0, 0},
        {"at full speed, straight across the edges", static_cast<float>(kCapSpeed), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Flight f;
        f.ship.Speed = c.speed;
        f.ship.Course = 1;
        for (int i = 0; i < kTrackPasses; ++i) f.Pass(c.controls);
        f.track.Judge();
        EXPECT_EQ(f.track.Period(), 0);
        // Nothing but the few pixels a wrap at an edge takes off.
        EXPECT_LT(f.track.FlyingOnMiss(), 25);
    }
    // A death starts the track afresh: until it is long enough again, nothing is foreseen by a
    // period.
    Flight f;
    while (f.pass < 600) f.Pass(PatternControls(f.pass, 100));
    f.track.Judge();
    ASSERT_GT(f.track.Period(), 0);
    f.ship.Deaths = 1;
    f.ship.X = 100;
    f.Pass(0);
    EXPECT_EQ(f.track.Period(), 0);
    for (int i = 0; i < 100; ++i) f.Pass(PatternControls(f.pass, 100));
    f.track.Judge();
    EXPECT_EQ(f.track.Period(), 0);
}

}  // namespace
}  // namespace voidrun
