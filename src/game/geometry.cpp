// Vector helpers of the simulation, in double precision, stored back as floats.
#include "game/geometry.h"

#include <cmath>

#include "game/game_state.h"

namespace voidrun {

void AddPolar(double m1, double a1, double m2, double a2, float& m, float& a) {
    const double sx = m1 * std::sin(a1) + m2 * std::sin(a2);
    const double cy = m1 * std::cos(a1) + m2 * std::cos(a2);
    m = static_cast<float>(std::sqrt(sx * sx + cy * cy));
    if (cy > 0) {
        a = static_cast<float>(std::atan(sx / cy));
    } else if (cy < 0) {
        a = static_cast<float>(std::atan(sx / cy) + kHalfTurn);
    }
}

void Advance(float& x, float& y, double distance, double course) {
    x = static_cast<float>(x + distance * std::sin(course));
    y = static_cast<float>(y - distance * std::cos(course));
}

float Distance(double x1, double y1, double x2, double y2) {
    return static_cast<float>(std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)));
}

void WrapToField(float& x, float& y, int toWidth, int toHeight, int pastWidth, int pastHeight) {
    if (x < 0) x = static_cast<float>(toWidth);
    if (x > pastWidth) x = 0;
    if (y < 0) y = static_cast<float>(toHeight);
    if (y > pastHeight) y = 0;
}

float WrapAngle(float a) {
    // Headings arrive from other processes too: an infinite angle would never leave the loops
    // below, and one of many turns would take millions of steps (or none, once a step no longer
    // changes the float), so those are folded first.
    if (!std::isfinite(a)) return 0.0f;
    constexpr float kTurn = static_cast<float>(kFullTurn);
    if (std::fabs(a) > 64 * kTurn)
        a = static_cast<float>(std::fmod(static_cast<double>(a), kFullTurn));
    for (;;) {
        bool changed = false;
        while (a > kTurn) {
            a = static_cast<float>(a - kFullTurn);
            changed = true;
        }
        while (a < 0) {
            a = static_cast<float>(a + kFullTurn);
            changed = true;
        }
        if (!changed) return a;
    }
}

}  // namespace voidrun
