// Ship simulation: every ship, local or remote, is flown from its control bits, one step a pass.
#include "game/simulation.h"

#include "base/tick.h"
#include "game/combat.h"
#include "game/geometry.h"
#include "game/tables.h"

namespace voidrun {

namespace {

// Three bullets from the ship's present position: left, right, centre.
void FireVolley(GameContext& ctx, int index, float& bulletSpeed, float& bulletCourse) {
    const int32_t now = ctx.Now();
    PlayerRecord& ship = ctx.state.Players[index];
    // Stamped once for all three bullets, so the spacing runs between volleys.
    ship.LastShot = now;
    const double spreads[3] = {-kVolleySpread, kVolleySpread, 0};
    for (const double spread : spreads) {
        // Each bullet gets the ship's velocity plus 5 along its heading. Shifting both angles by
        // the spread turns the whole sum, so side bullets fly as fast as the centre one, 0.1
        // radians to either side.
        AddPolar(ship.Speed, ship.Course + spread, kMuzzleSpeed, ship.Heading + spread, bulletSpeed,
                 bulletCourse);
        AddBullet(ctx.state, ship.X, ship.Y, bulletSpeed, bulletCourse, ship, now);
    }
}

}  // namespace

void ShipStep(GameContext& ctx, int index, float& bulletSpeed, float& bulletCourse) {
    GameState& state = ctx.state;
    ClearStaleControls(ctx, index);
    PlayerRecord& ship = state.Players[index];
    if (TicksSince(ctx.Now(), ship.LastShot) >= kVolleySpacingMs && (ship.Controls & CtlFire)) {
        FireVolley(ctx, index, bulletSpeed, bulletCourse);
    }
    MoveShip(ship, state.FieldWidth, state.FieldHeight);
}

void MoveShip(PlayerRecord& ship, int32_t fieldWidth, int32_t fieldHeight) {
    if (ship.Controls & CtlThrust) {
        AddPolar(ship.Speed, ship.Course, kThrustPerPass, ship.Heading, ship.Speed, ship.Course);
    }
    if (ship.Controls & CtlReverse) {
        AddPolar(ship.Speed, ship.Course, -kThrustPerPass, ship.Heading, ship.Speed, ship.Course);
    }
    if (ship.Controls & CtlLeft) ship.Heading = static_cast<float>(ship.Heading - kRotationPerPass);
    if (ship.Controls & CtlRight)
        ship.Heading = static_cast<float>(ship.Heading + kRotationPerPass);
    ship.Heading = WrapAngle(ship.Heading);
    if (ship.Speed > kCapSpeed) ship.Speed = static_cast<float>(kCapSpeed);
    Advance(ship.X, ship.Y, ship.Speed, ship.Course);
    WrapToField(ship.X, ship.Y, fieldWidth, fieldHeight, fieldWidth, fieldHeight);
}

void Simulate(GameContext& ctx) {
    GameState& state = ctx.state;
    ClearHitFlashes(state);
    DropExpiredMessages(ctx);
    PlayerRecord& me = state.LocalPlayer();
    // Recharge is per pass, not per millisecond: the 3 points of one hit take about 300 passes to
    // return.
    if (me.Shields < kSpawnShields) me.Shields = static_cast<float>(me.Shields + kShieldRecharge);
    DropSilentPlayers(ctx);
    float bulletSpeed = 0;
    float bulletCourse = 0;
    // Counted after the silent players are gone, so every index in the loop is valid; ShipStep
    // adds bullets but no players.
    const int count = state.PlayerCount();
    for (int i = 0; i < count; ++i) ShipStep(ctx, i, bulletSpeed, bulletCourse);
    BulletStep(ctx);
}

}  // namespace voidrun
