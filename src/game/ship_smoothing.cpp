// Drawn positions of remote ships: corrections glide, wraps and respawns are taken at once.
#include "game/ship_smoothing.h"

#include <algorithm>
#include <cmath>

#include "base/tick.h"
#include "game/geometry.h"

namespace voidrun {
namespace {

constexpr float kLeastCorrection = 0.01F;

// `d` brought to the shorter way round a wrapping axis of length `size`.
float ShorterWay(float d, int32_t size) {
    const float half = static_cast<float>(size) / 2;
    if (d > half) return d - static_cast<float>(size);
    if (d < -half) return d + static_cast<float>(size);
    return d;
}

// Glides one remote ship; the drawn jump of this pass, or a negative number when there is none
// to count: a first sighting, a respawn, or a correction taken at once across an edge, which no
// glide is meant to hide.
float GlideShip(const GameState& state, PlayerRecord& ship) {
    ShipGlide& glide = ship.Glide;
    bool atOnce = !glide.Seen || ship.Deaths != glide.LastDeaths;
    // Where its own speed took it this pass, from where it was drawn at the end of the last.
    float motionX = 0;
    float motionY = 0;
    Advance(motionX, motionY, ship.Speed, ship.Course);
    const float headedX = glide.LastX + glide.OffsetX + motionX;
    const float headedY = glide.LastY + glide.OffsetY + motionY;
    if (atOnce) {
        glide.OffsetX = 0;
        glide.OffsetY = 0;
        glide.PassesLeft = 0;
    } else {
        const float correctionX = ship.X - (glide.LastX + motionX);
        const float correctionY = ship.Y - (glide.LastY + motionY);
        const bool overHalf = std::fabs(correctionX) > static_cast<float>(state.FieldWidth) / 2 ||
                              std::fabs(correctionY) > static_cast<float>(state.FieldHeight) / 2;
        // A wrap (or a ship found far from where it was) is followed at once: the offset left
        // over from earlier corrections goes on gliding from the new place.
        // Below kLeastCorrection it is only the rounding of the two ways of adding the motion.
        const bool corrected =
            std::fabs(correctionX) > kLeastCorrection || std::fabs(correctionY) > kLeastCorrection;
        atOnce = overHalf;
        if (!overHalf && corrected) {
            glide.OffsetX -= correctionX;
            glide.OffsetY -= correctionY;
            glide.PassesLeft = kGlidePasses;
        }
        if (glide.PassesLeft > 0) {
            glide.OffsetX -= glide.OffsetX / glide.PassesLeft;
            glide.OffsetY -= glide.OffsetY / glide.PassesLeft;
            --glide.PassesLeft;
            if (glide.PassesLeft == 0) {
                glide.OffsetX = 0;
                glide.OffsetY = 0;
            }
        }
    }
    glide.LastX = ship.X;
    glide.LastY = ship.Y;
    glide.LastDeaths = ship.Deaths;
    glide.Seen = true;
    if (atOnce) return -1;
    const float jumpX = ShorterWay(DrawnX(ship) - headedX, state.FieldWidth);
    const float jumpY = ShorterWay(DrawnY(ship) - headedY, state.FieldHeight);
    return std::hypot(jumpX, jumpY);
}

}  // namespace

void GlideShips(GameState& state, int32_t now) {
    float largest = 0;
    for (PlayerRecord& ship : state.Players) {
        if (ship.Id == state.MyId) {
            ship.Glide = ShipGlide{};
            continue;
        }
        largest = std::max(largest, GlideShip(state, ship));
    }
    auto& jumps = state.RecentJumps;
    std::erase_if(jumps, [now](const GameState::PassJump& jump) {
        const int32_t age = TicksSince(now, jump.Tick);
        return age >= kJumpWindowMs || age < 0;
    });
    if (largest > 0) jumps.push_back({now, largest});
}

int LargestRecentJump(const GameState& state, int32_t now) {
    float largest = 0;
    for (const GameState::PassJump& jump : state.RecentJumps) {
        const int32_t age = TicksSince(now, jump.Tick);
        if (age < kJumpWindowMs && age >= 0) largest = std::max(largest, jump.Jump);
    }
    return static_cast<int>(std::lround(largest));
}

}  // namespace voidrun
