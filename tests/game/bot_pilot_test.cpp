// Computer players on the scripted clock: aim and lead, fire discipline, distance, and their deaths
// and kills credited by the host's rules.
#include "game/bot_pilot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/tick.h"
#include "game/bot_dodging.h"
#include "game/keyboard.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "net/host_role.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

constexpr float kUp = 0;
constexpr float kRight = static_cast<float>(kHalfTurn / 2);

// A host: its own ship (id 0, "Ace") at (400, 100), and one bot (id 1) at (400, 300) pointing
// up at it, both at rest.
struct HostWithBot : ScriptedGame {
    HostWithBot() {
        CreateLocalPlayer(ctx);
        Me().X = 400;
        Me().Y = 100;
        Me().Heading = kUp;
        AddBot(ctx, 1, 0);
        Bot().X = 400;
        Bot().Y = 300;
        Bot().Heading = kUp;
    }
    PlayerRecord& Me() { return state.Players[0]; }
    PlayerRecord& Bot() { return state.Players[1]; }
    // The controls it picks at a pass that sends.
    int16_t Controls() { return BotControls(state, 1, true, clock.now); }
};

TEST(BotPilot, IsAnOrdinaryEntryWithANameAndFullShields) {
    HostWithBot g;
    EXPECT_EQ(g.Bot().Id, 1);
    EXPECT_EQ(g.Bot().KilledBy, 1);
    EXPECT_TRUE(g.Bot().Bot);
    EXPECT_EQ(g.Bot().Name, HoldName("Bot Vega"));
    EXPECT_FLOAT_EQ(g.Bot().Shields, kSpawnShields);
    EXPECT_EQ(BotName(1), "Bot Rigel");
    EXPECT_EQ(BotName(kMaxBots - 1), "Bot Lyra");
}

TEST(BotPilot, TurnsTheShorterWayToItsTargetAndFiresOnlyWhenAimed) {
    struct Case {
        const char* what;
        float heading;
        int16_t turn;  // the turn it takes, if any
        bool fires;
    };
    const Case cases[] = {
        {"aimed", kUp, 0, true},
        // Inside half a turn step no turn does better.
        {"within the tolerance", static_cast<float>(kBotAimTolerance * 0.8), 0, true},
        {"just outside it", static_cast<float>(kBotAimTolerance * 1.2), CtlLeft, false},
        {"pointing right", kRight, CtlLeft, false},
        {"pointing left", static_cast<float>(kFullTurn) - kRight, CtlRight, false},
        {"pointing away, a little right", static_cast<float>(kHalfTurn) - 0.2F, CtlLeft, false},
        {"pointing away, a little left", static_cast<float>(kHalfTurn) + 0.2F, CtlRight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostWithBot g;
        g.Bot().Heading = c.heading;
        const int16_t controls = g.Controls();
        EXPECT_EQ(controls & (CtlLeft | CtlRight), c.turn);
        EXPECT_EQ((controls & CtlFire) != 0, c.fires);
    }
}

TEST(BotPilot, TargetsTheNearestShipTheShorterWayRound) {
    // The host's ship 200 px straight ahead of the bot, at rest (aimed: it fires), and another
    // to its right, or across the field's left edge (it turns right and holds its fire).
    struct Case {
        const char* what;
        float x;  // of the other ship, the bot and the host's ship being at `botX`
        float botX;
        float speed;  // of the other ship, along `course`
        float course;
        bool other;  // the other ship is the target
    };
    const float kLeft = static_cast<float>(kFullTurn) - kRight;
    const Case cases[] = {
        {"the nearer of two at rest", 550, 400, 0, kUp, true},
        {"the farther of two at rest", 650, 400, 0, kUp, false},
        // How it flies does not count: nearest is nearest.
        {"a nearer one running away", 550, 400, static_cast<float>(kCapSpeed), kRight, true},
        {"a farther one flying at the bot", 650, 400, 3, kLeft, false},
        // 650 px to the right is 150 px the other way round, to the left: it turns left.
        {"a nearer one across the edge", 750, 100, 0, kUp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostWithBot g;
        g.Bot().X = c.botX;
        g.Me().X = c.botX;
        const int index = AddPlayer(g.state, g.clock.now);
        PlayerRecord& other = g.state.Players[index];
        other.Id = 2;
        other.X = c.x;
        other.Y = g.Bot().Y;
        other.Speed = c.speed;
        other.Course = c.course;
        const int16_t controls = g.Controls();
        const int16_t turn = c.x - c.botX > kFieldWidth / 2 ? CtlLeft : CtlRight;
        EXPECT_EQ(controls & (CtlLeft | CtlRight), c.other ? turn : 0);
        EXPECT_EQ((controls & CtlFire) != 0, !c.other);
    }
}

TEST(BotPilot, LeadsAMovingTarget) {
    HostWithBot g;
    // The target crosses from left to right at 3 px a pass: aimed at where it is, the bot turns
    // right, ahead of it, and holds its fire.
    g.Me().Speed = 3;
    g.Me().Course = kRight;
    const int16_t controls = g.Controls();
    EXPECT_EQ(controls & (CtlLeft | CtlRight), CtlRight);
    EXPECT_EQ(controls & CtlFire, 0);
    // A bullet meets it 50 passes on, 150 px to the right of where it is (250 px of flight at
    // 5 px a pass): the bot turns there, about 37 degrees, and fires.
    for (int i = 0; i < 20 && (g.Controls() & (CtlLeft | CtlRight)) != 0; ++i) {
        g.Bot().Heading = static_cast<float>(
            g.Bot().Heading + ((g.Controls() & CtlRight) ? kRotationPerPass : -kRotationPerPass));
    }
    EXPECT_NEAR(g.Bot().Heading, std::atan2(150.0, 200.0), kRotationPerPass / 2);
    EXPECT_NE(g.Controls() & CtlFire, 0);
}

TEST(BotPilot, LeadsATargetOnItsControls) {
    HostWithBot g;
    // At rest but thrusting to the right: it will be to the right when a bullet gets there.
    g.Me().Heading = kRight;
    g.Me().Controls = CtlThrust;
    EXPECT_EQ(g.Controls() & (CtlLeft | CtlRight), CtlRight);
    EXPECT_EQ(g.Controls() & CtlFire, 0);
    g.Me().Controls = 0;
    EXPECT_EQ(g.Controls() & (CtlLeft | CtlRight), 0);
}

TEST(BotPilot, WatchesEveryShipAndFiresFromAfarOnOneThatRepeatsItsMoves) {
    HostWithBot g;
    // The host's ship on the demonstration pilot for 4 s, watched by the bot, which stays put.
    for (int pass = 0; pass < kTrackPasses; ++pass) {
        AutoPilotStep(g.ctx);
        FlyBots(g.ctx);
        MoveShip(g.Me(), g.state.FieldWidth, g.state.FieldHeight);
        g.clock.Advance(kMsPerFrame);
    }
    EXPECT_NEAR(g.Me().Track.Period(), 100, 1);  // its one-second pattern
    EXPECT_EQ(g.Bot().Track.Period(), 0);
    // 390 px away, beyond the range of a ship only flown on: once turned to its aim, it fires.
    g.Bot().X = std::fmod(g.Me().X + kFieldWidth - 300, kFieldWidth);
    g.Bot().Y = std::fmod(g.Me().Y + kFieldHeight - 250, kFieldHeight);
    ASSERT_GT(390, kBotFiringRange);
    for (int i = 0; i < 80 && (g.Controls() & (CtlLeft | CtlRight)) != 0; ++i) {
        g.Bot().Heading = static_cast<float>(
            g.Bot().Heading + ((g.Controls() & CtlRight) ? kRotationPerPass : -kRotationPerPass));
    }
    EXPECT_EQ(g.Controls() & (CtlLeft | CtlRight), 0);
    EXPECT_NE(g.Controls() & CtlFire, 0);
    // Placed anew after a death, it has no past: out of range again.
    g.Me().Deaths = 1;
    FlyBots(g.ctx);
    EXPECT_EQ(g.Me().Track.Period(), 0);
    EXPECT_EQ(g.Controls() & CtlFire, 0);
}

TEST(BotPilot, AimsAcrossAnEdgeWhenTheTargetIsNearerThatWay) {
    HostWithBot g;
    g.Me().Y = 20;
    g.Bot().Y = 580;  // 40 px away across the bottom edge, straight below
    g.Bot().Heading = static_cast<float>(kHalfTurn);
    EXPECT_EQ(g.Controls() & (CtlLeft | CtlRight), 0);
    EXPECT_NE(g.Controls() & CtlFire, 0);
}

TEST(BotPilot, HoldsFireOutOfRangeAndWithTooManyBulletsInFlight) {
    HostWithBot g;
    // Straight to its left, just out of range and just in it.
    g.Bot().Heading = static_cast<float>(kFullTurn - kHalfTurn / 2);
    g.Me().Y = g.Bot().Y;
    g.Me().X = static_cast<float>(g.Bot().X - kBotFiringRange - 10);
    EXPECT_EQ(g.Controls() & CtlFire, 0);
    g.Me().X = static_cast<float>(g.Bot().X - kBotFiringRange + 10);
    EXPECT_NE(g.Controls() & CtlFire, 0);
    g.Me().X = 400;
    g.Me().Y = 100;
    g.Bot().Heading = kUp;
    // A send period's two volleys must fit under the bound.
    for (int i = 0; i < kBotBulletsInFlight - kBotPeriodBullets + 1; ++i) {
        AddBullet(g.state, 0, 0, 0, 0, g.Bot(), g.clock.now);
    }
    EXPECT_EQ(g.Controls() & CtlFire, 0);
    EXPECT_EQ(BotBulletCount(g.state), kBotBulletsInFlight - kBotPeriodBullets + 1);
    RemoveBullet(g.state, 0);
    EXPECT_NE(g.Controls() & CtlFire, 0);
}

TEST(BotPilot, BetweenSendsHoldsItsFireAndThrustAndWhileFiringItsHeading) {
    HostWithBot g;
    g.Me().Y = static_cast<float>(g.Bot().Y - kBotKeptDistance - 100);  // far: thrust
    g.Bot().Controls = g.Controls();
    ASSERT_EQ(g.Bot().Controls, CtlFire | CtlThrust);
    // The target moves off its aim: until the next send the bot fires on, without turning.
    g.Me().X += 60;
    EXPECT_EQ(BotControls(g.state, 1, false, g.clock.now), CtlFire | CtlThrust);
    // At the send it stops firing and turns; between sends it turns, still without firing.
    g.Bot().Controls = g.Controls();
    EXPECT_EQ(g.Bot().Controls, CtlRight | CtlThrust);
    g.Me().X -= 120;
    EXPECT_EQ(BotControls(g.state, 1, false, g.clock.now), CtlLeft | CtlThrust);
    // Aimed again between sends: it waits for the send to fire.
    g.Me().X += 60;
    EXPECT_EQ(BotControls(g.state, 1, false, g.clock.now), CtlThrust);
    // Firing, in the pass that ends with a send, it may put its aim right before the record goes.
    g.Bot().Controls = CtlFire | CtlThrust;
    g.Me().X += 60;
    EXPECT_EQ(BotControls(g.state, 1, false, g.clock.now, true), CtlFire | CtlThrust | CtlRight);
}

TEST(BotPilot, ClosesInBrakesAndBacksOffToKeepItsDistance) {
    struct Case {
        const char* what;
        double distance;
        float speed;        // straight at the target
        float targetSpeed;  // straight away from the bot
        int16_t thrust;
    };
    const Case cases[] = {
        {"far, at rest: closes in", kBotKeptDistance + 200, 0, 0, CtlThrust},
        {"far, at cruise speed already", kBotKeptDistance + 200, kBotCruiseSpeed, 0, 0},
        {"near the distance, still closing: brakes", kBotKeptDistance + 10, 2, 0, CtlReverse},
        {"at the distance, at rest", kBotKeptDistance, 0, 0, 0},
        {"too close, at rest: backs off", kBotKeptDistance - 30, 0, 0, CtlReverse},
        // The target's own velocity counts: the bot matches it.
        {"at the distance, the target running away", kBotKeptDistance, 0, 2, CtlThrust},
        {"at the distance, both at the same speed", kBotKeptDistance, 2, 2, 0},
        {"at the distance, the target coming on", kBotKeptDistance, 0, -2, CtlReverse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostWithBot g;
        g.Me().Y = static_cast<float>(g.Bot().Y - c.distance);
        g.Me().Speed = std::fabs(c.targetSpeed);
        g.Me().Course = c.targetSpeed < 0 ? static_cast<float>(kHalfTurn) : kUp;
        g.Bot().Speed = c.speed;
        g.Bot().Course = kUp;
        EXPECT_EQ(g.Controls() & (CtlThrust | CtlReverse), c.thrust);
    }
}

// The bot at the distance it keeps from the host's ship, at rest, so it neither thrusts nor
// reverses unless bullets make it: a stream of six bullets of `owner` crossing from the left,
// `offset` pixels below the bot's centre (negative: above), due at about 25 to 30 passes: more
// hits than a sidestep costs.
void StreamAcross(HostWithBot& g, const PlayerRecord& owner, double offset) {
    static_assert(6 > kBotDodgeCost);
    for (const float x : {260.0F, 255.0F, 250.0F, 245.0F, 240.0F, 235.0F}) {
        AddBullet(g.state, x, static_cast<float>(g.Bot().Y + offset),
                  static_cast<float>(kMuzzleSpeed), kRight, owner, g.clock.now);
    }
}

TEST(BotPilot, SidestepsAStreamOfBulletsOnACollisionCourse) {
    struct Case {
        const char* what;
        bool stream;
        double offset;
        bool own;  // the bot's own bullets
        int16_t thrust;
    };
    const Case cases[] = {
        {"no bullets", false, 0, false, 0},
        // Pointing up: thrust takes it up, reverse down, away from the stream's side.
        {"a stream just below its centre", true, 12, false, CtlThrust},
        {"a stream just above it", true, -12, false, CtlReverse},
        {"a stream that passes wide", true, 60, false, 0},
        {"its own bullets", true, 12, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostWithBot g;
        g.Me().Y = static_cast<float>(g.Bot().Y - kBotKeptDistance);
        if (c.stream) StreamAcross(g, c.own ? g.Bot() : g.Me(), c.offset);
        EXPECT_EQ(g.Controls() & (CtlThrust | CtlReverse), c.thrust);
    }
}

TEST(BotPilot, ForeseesTheBulletsInFlightAndTheVolleysStillToCome) {
    HostWithBot g;
    FlightPlan rest{};
    // The host's ship 70 px above, pointing down at the bot: idle, nothing comes.
    g.Me().Y = static_cast<float>(g.Bot().Y - kBotKeptDistance);
    g.Me().Heading = static_cast<float>(kHalfTurn);
    EXPECT_EQ(ForeseenBullets(g.state, g.Bot().Id, g.clock.now).HitsOn(g.Bot(), rest), 0);
    // Holding the trigger, its volleys to come are foreseen, each of three bullets.
    g.Me().Controls = CtlFire;
    const int volleyHits = ForeseenBullets(g.state, g.Bot().Id, g.clock.now).HitsOn(g.Bot(), rest);
    EXPECT_GT(volleyHits, 0);
    EXPECT_EQ(volleyHits % 3, 0);
    // The bot's own volleys never count against it.
    EXPECT_EQ(ForeseenBullets(g.state, g.Me().Id, g.clock.now).HitsOn(g.Me(), rest), 0);
    // A bullet in flight on its way counts once, unless it expires before it gets there.
    g.Me().Controls = 0;
    AddBullet(g.state, g.Bot().X, static_cast<float>(g.Bot().Y - 50),
              static_cast<float>(kMuzzleSpeed), static_cast<float>(kHalfTurn), g.Me(), g.clock.now);
    EXPECT_EQ(ForeseenBullets(g.state, g.Bot().Id, g.clock.now).HitsOn(g.Bot(), rest), 1);
    g.state.Bullets.back().Expires = TickAfter(g.clock.now, 2 * kMsPerFrame);
    EXPECT_EQ(ForeseenBullets(g.state, g.Bot().Id, g.clock.now).HitsOn(g.Bot(), rest), 0);
}

TEST(BotPilot, FlyingKeepsItHeardAndItsRecordNewerAndRechargesItsShields) {
    HostWithBot g;
    g.Bot().Shields = 100;
    const int32_t sequence = g.Bot().Sequence;
    g.clock.Advance(kSilentPlayerMs + 1000);
    FlyBots(g.ctx);
    Simulate(g.ctx);
    PlanBotPeriods(g.ctx);
    ASSERT_EQ(g.state.PlayerCount(), 2);  // not dropped for silence
    EXPECT_EQ(g.Bot().LastHeard, g.clock.now);
    EXPECT_EQ(g.Bot().Sequence, sequence + 1);
    EXPECT_NEAR(g.Bot().Shields, 100 + kShieldRecharge, 1e-4);
    EXPECT_NE(g.Bot().Controls & CtlFire, 0);  // aimed, in range: its controls stood
}

// Bullets of `owner` on `target` until its shields give out; the passes that took.
int ShootUntilDead(HostWithBot& g, PlayerRecord& shooter, int16_t targetIndex) {
    const int16_t deaths = g.state.Players[targetIndex].Deaths;
    int passes = 0;
    while (g.state.Players[targetIndex].Deaths == deaths && passes < 1000) {
        const PlayerRecord& target = g.state.Players[targetIndex];
        AddBullet(g.state, target.X, target.Y, 0, 0, shooter, g.clock.now);
        g.clock.Advance(kMsPerFrame);
        Simulate(g.ctx);
        ++passes;
    }
    return passes;
}

TEST(BotPilot, DiesByTheHostsDamageRespawnsQuietlyAndItsKillerIsCredited) {
    HostWithBot g;
    g.Bot().Controls = 0;
    const int passes = ShootUntilDead(g, g.Me(), 1);
    // 200 shields at 3 a hit, less the recharge... as for any ship this host flies.
    EXPECT_EQ(passes, 67);
    EXPECT_EQ(g.Bot().Deaths, 1);
    EXPECT_EQ(g.Bot().KilledBy, 0);
    EXPECT_FLOAT_EQ(g.Bot().Shields, kSpawnShields);
    EXPECT_FLOAT_EQ(g.Bot().Speed, 0);
    EXPECT_TRUE(g.tone.tones.empty());  // the death sound is the player's own
    ASSERT_EQ(g.state.FeedEvents.size(), 1U);
    EXPECT_EQ(g.state.FeedEvents[0].Text, "Bot Vega killed by Ace.");
    // The host's send pass credits the kill, once; the bot then stops naming its killer.
    CreditKills(g.state);
    CreditKills(g.state);
    EXPECT_EQ(g.Me().Kills, 1);
    FlyBots(g.ctx);
    EXPECT_EQ(g.Bot().KilledBy, 1);
    EXPECT_EQ(g.Me().Kills, 1);
}

TEST(BotPilot, NamesItsKillerUntilTheHostHasCountedTheDeath) {
    HostWithBot g;
    ShootUntilDead(g, g.Me(), 1);
    FlyBots(g.ctx);  // no send pass yet: the death is not counted
    EXPECT_EQ(g.Bot().KilledBy, 0);
}

TEST(BotPilot, ItsBulletsKillLikeAnyonesAndEarnItTheKill) {
    HostWithBot g;
    ShootUntilDead(g, g.Bot(), 0);
    EXPECT_EQ(g.Me().Deaths, 1);
    EXPECT_EQ(g.Me().KilledBy, 1);
    CreditKills(g.state);
    EXPECT_EQ(g.Bot().Kills, 1);
    ASSERT_EQ(g.state.FeedEvents.size(), 1U);
    EXPECT_EQ(g.state.FeedEvents[0].Text, "Ace killed by Bot Vega.");
}

}  // namespace
}  // namespace voidrun
