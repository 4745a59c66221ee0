// Computer players: pick the nearest ship, lead it, keep a distance, and hold fire until aimed.
#include "game/bot_pilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/tick.h"
#include "game/bot_dodging.h"
#include "game/geometry.h"
#include "game/tables.h"

namespace voidrun {
namespace {

constexpr std::array<const char*, kMaxBots> kBotNames = {"Vega",   "Rigel", "Altair", "Deneb",
                                                         "Sirius", "Mira",  "Castor", "Lyra"};

// `d` the shorter way round a wrapping axis of length `size`: ships and bullets wrap at the
// field's edges, so a target across an edge is near.
double ShorterWay(double d, double size) {
    if (d > size / 2) return d - size;
    if (d < -size / 2) return d + size;
    return d;
}

// `a` brought into -pi to pi.
double Signed(double a) {
    while (a > kHalfTurn) a -= kFullTurn;
    while (a < -kHalfTurn) a += kFullTurn;
    return a;
}

struct Vector {
    double x = 0;
    double y = 0;
};

// The velocity of `speed` along `course` (0 up, clockwise), in pixels a pass.
Vector Velocity(double speed, double course) {
    return {speed * std::sin(course), -speed * std::cos(course)};
}

// Where `target`, now at `offset` from the bot, is `passes` ahead: by the period its moves
// repeat with when its track has found one, else flown ahead pass by pass on its controls, as
// every process flies it (`speed`, `course` and `heading` carry that flight from pass to pass).
Vector Foreseen(const PlayerRecord& target, Vector offset, int passes, float& speed, float& course,
                double& heading, Vector& at) {
    if (target.Track.Period() > 0) {
        double dx = 0;
        double dy = 0;
        target.Track.Displacement(passes, dx, dy);
        return {offset.x + dx, offset.y + dy};
    }
    if (target.Controls & CtlThrust) {
        AddPolar(speed, course, kThrustPerPass, heading, speed, course);
    }
    if (target.Controls & CtlReverse) {
        AddPolar(speed, course, -kThrustPerPass, heading, speed, course);
    }
    if (target.Controls & CtlLeft) heading -= kRotationPerPass;
    if (target.Controls & CtlRight) heading += kRotationPerPass;
    if (speed > kCapSpeed) speed = static_cast<float>(kCapSpeed);
    const Vector step = Velocity(speed, course);
    at = {at.x + step.x, at.y + step.y};
    return at;
}

// Where, relative to the bot, a bullet fired now meets `target`, which is at `offset`: the
// target foreseen pass by pass until a bullet (the bot's velocity `own` plus the muzzle speed)
// can be there as soon as it is. Where it is now when no bullet reaches it within
// kBotLeadPasses. `passes` is then kBotLeadPasses + 1, and otherwise the passes the bullet takes.
Vector LeadPoint(const PlayerRecord& target, Vector offset, Vector own, int& passes) {
    float speed = target.Speed;
    float course = target.Course;
    double heading = target.Heading;
    Vector flown = offset;
    for (int t = 1; t <= kBotLeadPasses; ++t) {
        const Vector at = Foreseen(target, offset, t, speed, course, heading, flown);
        const Vector fromShot{at.x - own.x * t, at.y - own.y * t};
        if (std::hypot(fromShot.x, fromShot.y) <= kMuzzleSpeed * t) {
            passes = t;
            return fromShot;
        }
    }
    passes = kBotLeadPasses + 1;
    return offset;
}

// The bot's target: the nearest other ship, the shorter way round the field's edges. Its index,
// or -1 when the bot is alone; `offset` is where it is from the bot, `aim` the lead point.
int TargetShip(const GameState& state, int index, Vector& offset, Vector& aim) {
    const PlayerRecord& bot = state.Players[index];
    int target = -1;
    double nearest = std::numeric_limits<double>::max();
    for (int j = 0; j < state.PlayerCount(); ++j) {
        if (j == index) continue;
        const PlayerRecord& ship = state.Players[j];
        const Vector d{ShorterWay(ship.X - bot.X, state.FieldWidth),
                       ShorterWay(ship.Y - bot.Y, state.FieldHeight)};
        const double distance = std::hypot(d.x, d.y);
        if (distance < nearest) {
            nearest = distance;
            target = j;
            offset = d;
        }
    }
    if (target >= 0) {
        int passes = 0;
        aim = LeadPoint(state.Players[target], offset, Velocity(bot.Speed, bot.Course), passes);
    }
    return target;
}

// The thrust for the send period to come: `wanted` unless the bullets in flight would hit the
// bot less on another. Each way is flown ahead: this period on its thrust (turning toward the aim
// while not firing), the periods after on one thrust of their own.
int16_t DodgingThrust(const GameState& state, const PlayerRecord& bot, int16_t controls,
                      int16_t wanted, double error, int32_t now) {
    const ForeseenBullets bullets(state, bot.Id, now);
    const int16_t turn = controls & (CtlLeft | CtlRight);
    const int turnPasses = turn ? static_cast<int>(std::fabs(error) / kRotationPerPass + 0.5) : 0;
    constexpr int periodPasses = kSendSpacingMs / kMsPerFrame;
    constexpr std::array<int16_t, 3> thrusts = {0, CtlThrust, CtlReverse};
    int16_t best = wanted;
    double bestCost = std::numeric_limits<double>::max();
    for (const int16_t first : thrusts) {
        for (const int16_t later : thrusts) {
            FlightPlan plan{};
            for (int t = 0; t < kBotDodgePasses; ++t) {
                plan[t] = t < periodPasses
                              ? static_cast<int16_t>(first | (t < turnPasses ? turn : 0))
                              : later;
            }
            // A sidestep put off to a later period costs as much: else the bot would plan one
            // at every send and take none until too late.
            const double cost = bullets.HitsOn(bot, plan) + (first == wanted ? 0 : kBotDodgeCost) +
                                (later == wanted ? 0 : kBotDodgeCost);
            if (cost < bestCost) {
                bestCost = cost;
                best = first;
            }
        }
    }
    return best;
}

int BulletsOf(const GameState& state, int16_t owner) {
    int count = 0;
    for (const BulletRecord& bullet : state.Bullets) count += bullet.Owner == owner ? 1 : 0;
    return count;
}

}  // namespace

std::string BotName(int number) {
    return std::string("Bot ") + kBotNames[static_cast<std::size_t>(number) % kBotNames.size()];
}

int AddBot(GameContext& ctx, int16_t id, int number) {
    const int index = AddPlayer(ctx.state, ctx.Now());
    PlayerRecord& bot = ctx.state.Players[index];
    bot.Id = id;
    bot.KilledBy = id;
    bot.Bot = true;
    bot.Name = HoldName(BotName(number));
    bot.StateSeen = true;
    PlaceAtRandom(ctx, bot);
    return index;
}

int16_t BotControls(const GameState& state, int index, bool sendsNow, int32_t now,
                    bool correcting) {
    const PlayerRecord& bot = state.Players[index];
    Vector offset;
    Vector aim;
    const int target = TargetShip(state, index, offset, aim);
    if (target < 0) return 0;
    const PlayerRecord& ship = state.Players[target];
    const Vector own = Velocity(bot.Speed, bot.Course);
    // The heading that points along `aim`: 0 is up, clockwise.
    const double wanted = std::atan2(aim.x, -aim.y);
    const double error = Signed(wanted - bot.Heading);
    // A turn is a whole step a pass: inside half a step the aim is as good as it gets.
    const int16_t turn = error > kRotationPerPass / 2    ? CtlRight
                         : error < -kRotationPerPass / 2 ? CtlLeft
                                                         : 0;

    // Every client flies the bot on the controls of its last record until the next one. So fire
    // and thrust are chosen for a whole send period, at its send, and while it fires the bot
    // holds its heading: its bullets fly where the clients' copies of them do.
    if (!sendsNow) {
        const int16_t held = bot.Controls & (CtlFire | CtlThrust | CtlReverse);
        return (held & CtlFire) && !correcting ? held : static_cast<int16_t>(held | turn);
    }
    const double distance = std::hypot(offset.x, offset.y);
    // Near, a bullet off by the same angle still passes within the hit distance.
    // A ship foreseen by its period is where the bot aims: a wider miss of the aim still hits.
    const double tolerance =
        std::clamp(std::atan2(kBotAimSlack, std::hypot(aim.x, aim.y)),
                   ship.Track.Period() > 0 ? kBotPeriodicAimTolerance : kBotAimTolerance,
                   kBotNearAimTolerance);
    // A ship whose moves repeat is foreseen far enough ahead to be hit from afar.
    const double range = ship.Track.Period() > 0 ? kBotPeriodicFiringRange : kBotFiringRange;
    const bool aimed = std::fabs(error) < tolerance && distance < range &&
                       BulletsOf(state, bot.Id) + kBotPeriodBullets <= kBotBulletsInFlight;
    int16_t controls = aimed ? CtlFire : turn;
    const Vector toward{offset.x / std::max(distance, 1.0), offset.y / std::max(distance, 1.0)};
    const Vector theirs = Velocity(ship.Speed, ship.Course);
    // Nothing slows a ship but its own thrust: the bot brakes as it nears the distance it keeps,
    // and backs off inside it.
    const double wantedClosing = std::clamp((distance - kBotKeptDistance) / kBotClosingPasses,
                                            -kBotCruiseSpeed, kBotCruiseSpeed);
    // The velocity it wants is the target's plus that closing speed toward it; thrust or reverse
    // along the nose takes off what lies along the nose of the difference.
    const Vector wantedVelocity{theirs.x + toward.x * wantedClosing,
                                theirs.y + toward.y * wantedClosing};
    const Vector nose = Velocity(1, bot.Heading);
    const double along = (wantedVelocity.x - own.x) * nose.x + (wantedVelocity.y - own.y) * nose.y;
    int16_t thrust = 0;
    if (along > kBotClosingSlack) thrust = CtlThrust;
    if (along < -kBotClosingSlack) thrust = CtlReverse;
    return static_cast<int16_t>(controls | DodgingThrust(state, bot, controls, thrust, error, now));
}

void FlyBots(GameContext& ctx) {
    GameState& state = ctx.state;
    const int32_t now = ctx.Now();
    // This pass ends with a send of every record (the send pass's own rule).
    const bool sendsNow = TicksSince(now, state.LastSendTick) >= kSendSpacingMs;
    bool anyBot = false;
    for (const PlayerRecord& ship : state.Players) anyBot = anyBot || ship.Bot;
    if (!anyBot) return;
    // Every ship is watched as any player sees it; how each is best foreseen is chosen anew at
    // each send, with the bots' plans.
    for (PlayerRecord& ship : state.Players) {
        const Vector v = Velocity(ship.Speed, ship.Course);
        ship.Track.Note(ship.X, ship.Y, v.x, v.y, ship.Deaths, state.FieldWidth, state.FieldHeight);
        if (sendsNow) ship.Track.Judge();
    }
    for (int i = 0; i < state.PlayerCount(); ++i) {
        PlayerRecord& bot = state.Players[i];
        if (!bot.Bot) continue;
        bot.LastHeard = now;
        bot.Sequence = static_cast<int32_t>(static_cast<uint32_t>(bot.Sequence) + 1u);
        // As the local player does: the killer is named until the host has counted the death.
        if (bot.KilledBy != bot.Id &&
            (FindPlayer(state, bot.KilledBy) < 0 ||
             static_cast<int16_t>(bot.Deaths - bot.CreditedDeaths) <= 0)) {
            bot.KilledBy = bot.Id;
        }
        if (bot.Shields < kSpawnShields) {
            bot.Shields = static_cast<float>(bot.Shields + kShieldRecharge);
        }
        // The pass that ends with a send may put the aim right, firing or not: the record then
        // carries the heading it turned to.
        bot.Controls = BotControls(state, i, false, now, sendsNow);
    }
}

void PlanBotPeriods(GameContext& ctx) {
    GameState& state = ctx.state;
    if (TicksSince(ctx.Now(), state.LastSendTick) < kSendSpacingMs) return;
    for (int i = 0; i < state.PlayerCount(); ++i) {
        if (state.Players[i].Bot)
            state.Players[i].Controls = BotControls(state, i, true, ctx.Now());
    }
}

int BotBulletCount(const GameState& state) {
    int count = 0;
    for (const BulletRecord& bullet : state.Bullets) {
        const int16_t owner = FindPlayer(state, bullet.Owner);
        count += owner >= 0 && state.Players[owner].Bot ? 1 : 0;
    }
    return count;
}

}  // namespace voidrun
