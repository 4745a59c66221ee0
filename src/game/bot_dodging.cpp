// A bot's look ahead at the bullets in flight: every process moves them alike, so the host knows
// where each will be until it expires, and which way of flying runs into fewer of them.
#include "game/bot_dodging.h"

#include <cmath>

#include "base/tick.h"
#include "game/combat.h"
#include "game/geometry.h"
#include "game/simulation.h"

namespace voidrun {

ForeseenBullets::ForeseenBullets(const GameState& state, int16_t owner, int32_t now)
    : fieldWidth_(state.FieldWidth), fieldHeight_(state.FieldHeight) {
    spots_.reserve(state.Bullets.size() * kBotDodgePasses);
    for (const BulletRecord& bullet : state.Bullets) {
        if (bullet.Owner == owner) continue;
        BulletRecord ahead = bullet;
        int lives = 0;
        for (int t = 1; t <= kBotDodgePasses; ++t) {
            // The bullet step first drops what has expired by its pass.
            if (TicksSince(TickAfter(now, t * kMsPerFrame), ahead.Expires) <= 0) {
                MoveBullet(state, ahead);
                lives = t;
            }
            spots_.push_back({ahead.X, ahead.Y});
        }
        lives_.push_back(lives);
        births_.push_back(0);
    }
    // The volleys that ships holding the trigger will fire meanwhile, flown on their controls.
    for (const PlayerRecord& shooter : state.Players) {
        if (shooter.Id == owner || !(shooter.Controls & CtlFire)) continue;
        PlayerRecord ship = shooter;
        int32_t lastShot = ship.LastShot;
        for (int t = 1; t <= kBotDodgePasses; ++t) {
            const int32_t at = TickAfter(now, t * kMsPerFrame);
            if (TicksSince(at, lastShot) >= kVolleySpacingMs) {
                lastShot = at;
                for (const double spread : {-kVolleySpread, kVolleySpread, 0.0}) {
                    BulletRecord bullet;
                    bullet.X = ship.X;
                    bullet.Y = ship.Y;
                    AddPolar(ship.Speed, ship.Course + spread, kMuzzleSpeed, ship.Heading + spread,
                             bullet.Speed, bullet.Course);
                    for (int u = 1; u <= kBotDodgePasses; ++u) {
                        if (u >= t) MoveBullet(state, bullet);
                        spots_.push_back({bullet.X, bullet.Y});
                    }
                    lives_.push_back(kBotDodgePasses);
                    births_.push_back(t - 1);
                }
            }
            MoveShip(ship, fieldWidth_, fieldHeight_);
        }
    }
}

int ForeseenBullets::HitsOn(PlayerRecord ship, const FlightPlan& plan) const {
    constexpr double reach = kHitDistance + kBotDodgeMargin;
    const std::size_t count = lives_.size();
    std::vector<char> hit(count, 0);
    int hits = 0;
    for (int t = 0; t < kBotDodgePasses; ++t) {
        ship.Controls = plan[t];
        MoveShip(ship, fieldWidth_, fieldHeight_);
        for (std::size_t b = 0; b < count; ++b) {
            if (hit[b] || t >= lives_[b] || t < births_[b]) continue;
            const Spot& at = spots_[b * kBotDodgePasses + t];
            const double dx = at.X - ship.X;
            const double dy = at.Y - ship.Y;
            // The hit test is on the field as it lies: no distance around the wrap-around.
            if (std::fabs(dx) < reach && std::fabs(dy) < reach &&
                dx * dx + dy * dy < reach * reach) {
                hit[b] = 1;
                ++hits;
            }
        }
    }
    return hits;
}

}  // namespace voidrun
