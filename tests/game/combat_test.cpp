// Bullet flight and combat: hit distance, own bullets, damage, death, kill lines, respawn.
#include "game/combat.h"

#include <gtest/gtest.h>

#include "base/tick.h"
#include "game/simulation.h"
#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// A hosting game: the local ship "Ace" (id 0) and a remote "Bob" (id 1).
struct Duel : ScriptedGame {
    Duel() {
        tone.clock = &clock;
        PlayerRecord me;
        me.Name = HoldName("Ace");
        me.X = 400;
        me.Y = 300;
        me.Shields = 200;
        me.LastHeard = clock.now;
        state.Players.push_back(me);
        PlayerRecord bob;
        bob.Id = 1;
        bob.KilledBy = 1;
        bob.Name = HoldName("Bob");
        bob.X = 100;
        bob.Y = 100;
        bob.Kills = 4;
        bob.LastHeard = clock.now;
        state.Players.push_back(bob);
    }
    PlayerRecord& Me() { return state.Players[0]; }
    // A still bullet of `owner` at (x, y).
    void Bullet(float x, float y, int16_t owner) {
        state.Bullets.push_back(BulletRecord{x, y, 0, 0, TickAfter(clock.now, 3000), owner});
    }
};

TEST(BulletStep, HitsBelowTwentyPixelsOnly) {
    struct Case {
        float dx;
        bool hit;
    };
    for (const Case c : {Case{19.9f, true}, Case{20.0f, false}}) {
        Duel g;
        g.Bullet(100 + c.dx, 100, 0);
        BulletStep(g.ctx);
        EXPECT_EQ(g.state.BulletCount(), c.hit ? 0 : 1) << c.dx;
        EXPECT_EQ(g.state.Players[1].HitFlash, c.hit ? kTrue : kFalse) << c.dx;
        EXPECT_EQ(g.state.Players[1].Shields, 0) << "a remote ship's shields never change here";
    }
}

TEST(BulletStep, OwnBulletFliesOnAndFirstShipInTableIsHit) {
    Duel g;
    g.Bullet(405, 300, 0);  // on top of its own shooter
    BulletStep(g.ctx);
    EXPECT_EQ(g.state.BulletCount(), 1);
    EXPECT_EQ(g.Me().HitFlash, kFalse);

    Duel two;
    PlayerRecord carl;
    carl.Id = 2;
    carl.X = 105;
    carl.Y = 100;
    carl.LastHeard = two.clock.now;
    two.state.Players.push_back(carl);
    two.Bullet(102, 100, 0);  // within reach of Bob (index 1) and Carl (index 2)
    BulletStep(two.ctx);
    EXPECT_EQ(two.state.Players[1].HitFlash, kTrue);
    EXPECT_EQ(two.state.Players[2].HitFlash, kFalse);
}

// With the sprite engine a hit is a 5 ms tone, 600 Hz for the own ship and 300 Hz for any other,
// one for each ship hit in the step however many bullets struck it; the Classic engine shows the
// ring instead and sounds nothing. Either way the flash lasts the one pass of the hit.
TEST(BulletStep, AHitSoundsOnceWithTheSpriteEngineAndFlashesForOnePass) {
    for (const bool sprites : {true, false}) {
        Duel g;
        g.tone.clock = nullptr;
        g.state.HitTones = sprites;
        g.Me().Shields = 200;
        g.Bullet(400, 300, 1);
        g.Bullet(100, 100, 0);
        g.Bullet(101, 100, 0);
        Simulate(g.ctx);
        EXPECT_EQ(g.Me().HitFlash, kTrue) << sprites;
        EXPECT_EQ(g.state.Players[1].HitFlash, kTrue) << sprites;
        if (sprites) {
            ASSERT_EQ(g.tone.tones.size(), 2u);
            EXPECT_EQ(g.tone.tones[0].frequency, 600);
            EXPECT_EQ(g.tone.tones[0].milliseconds, 5);
            EXPECT_EQ(g.tone.tones[1].frequency, 300);
            EXPECT_EQ(g.tone.tones[1].milliseconds, 5);
        } else {
            EXPECT_TRUE(g.tone.tones.empty());
        }
        EXPECT_EQ(g.window.doEventsCalls, 0) << sprites;
        const std::size_t tones = g.tone.tones.size();
        g.clock.Advance(10);
        Simulate(g.ctx);
        EXPECT_EQ(g.Me().HitFlash, kFalse) << sprites;
        EXPECT_EQ(g.state.Players[1].HitFlash, kFalse) << sprites;
        EXPECT_EQ(g.tone.tones.size(), tones) << "a hit sounds once";
    }
}

// The simulation expires bullets: one whose time is up at this tick still flies and hits, one a
// tick past it is gone before it moves.
TEST(BulletStep, ABulletExpiringNowStillFliesAndOneTickLaterIsGone) {
    Duel g;
    g.state.Bullets.push_back(BulletRecord{700, 500, 1, 0, g.clock.now, 1});
    BulletStep(g.ctx);
    ASSERT_EQ(g.state.BulletCount(), 1);
    EXPECT_FLOAT_EQ(g.state.Bullets[0].Y, 499);
    g.clock.Advance(1);
    BulletStep(g.ctx);
    EXPECT_EQ(g.state.BulletCount(), 0);
}

TEST(BulletStep, BulletsWrapAtTheEdges) {
    Duel g;
    g.state.Bullets.push_back(BulletRecord{0.5f, 500, 1, static_cast<float>(-3.14159265 / 2),
                                           TickAfter(g.clock.now, 3000), 1});
    g.state.Bullets.push_back(BulletRecord{799.5f, 500, 1, static_cast<float>(3.14159265 / 2),
                                           TickAfter(g.clock.now, 3000), 1});
    BulletStep(g.ctx);
    EXPECT_NEAR(g.state.Bullets[0].X, 800, 1e-4);
    EXPECT_NEAR(g.state.Bullets[1].X, 0, 1e-4);
}

TEST(Combat, LocalShipDiesOnThe67thHit) {
    Duel g;
    for (int hit = 1; hit <= 66; ++hit) {
        g.Bullet(400, 300, 1);
        BulletStep(g.ctx);
    }
    EXPECT_FLOAT_EQ(g.Me().Shields, 2);
    EXPECT_EQ(g.Me().Deaths, 0);
    EXPECT_TRUE(g.tone.tones.empty());
    g.Bullet(400, 300, 1);
    BulletStep(g.ctx);
    EXPECT_EQ(g.Me().Deaths, 1);
    EXPECT_EQ(g.Me().Shields, 200);
    EXPECT_EQ(g.Me().MaxShields, 200);
    EXPECT_EQ(g.Me().Speed, 0);
    EXPECT_EQ(g.Me().KilledBy, 1);
    EXPECT_EQ(g.state.BulletCount(), 0);
}

// The tones are handed to the tone service one after another; the pass never runs the window
// system for them.
TEST(Combat, DeathSoundIsFiftyShortTonesAndNoEvents) {
    Duel g;
    g.Me().Shields = 2;
    g.Bullet(400, 300, 1);
    BulletStep(g.ctx);
    ASSERT_EQ(g.tone.tones.size(), 50u);
    for (const auto& t : g.tone.tones) {
        EXPECT_EQ(t.milliseconds, 5);
        EXPECT_GE(t.frequency, 0);
        EXPECT_LE(t.frequency, 1000);
    }
    EXPECT_EQ(g.window.doEventsCalls, 0);
}

TEST(Combat, RespawnIsAtARandomPlaceAfterReseeding) {
    Duel g;
    g.Me().Shields = 2;
    g.Me().Speed = 3;
    g.Me().Course = 1.5f;
    g.random.fallback = 0.9;  // the death sound's tones take the fallback
    g.Bullet(400, 300, 1);
    const int reseeds = g.random.reseeds;
    // The 50 tones draw first; queue the three spawn numbers behind them.
    for (int i = 0; i < 50; ++i) g.random.queued.push_back(0.5);
    g.random.queued.insert(g.random.queued.end(), {0.1, 0.2, 0.25});
    BulletStep(g.ctx);
    EXPECT_EQ(g.random.reseeds, reseeds + 1);
    EXPECT_FLOAT_EQ(g.Me().X, 80);
    EXPECT_FLOAT_EQ(g.Me().Y, 120);
    EXPECT_FLOAT_EQ(g.Me().Heading, static_cast<float>(0.25 * 6.28318));
    EXPECT_FLOAT_EQ(g.Me().Course, 1.5f) << "the course is left as it was";
}

// The kill line leaves the game as an event for the network, in the wording of the process's role.
TEST(Combat, TheKillLineIsRaisedInTheRolesWording) {
    for (const bool host : {true, false}) {
        Duel g;
        if (!host) g.session.HostAddress = "127.0.0.1";
        g.Me().Shields = 2;
        g.Bullet(400, 300, 1);
        BulletStep(g.ctx);
        ASSERT_EQ(g.state.FeedEvents.size(), 1u) << host;
        EXPECT_EQ(g.state.FeedEvents[0].Kind, FeedEventKind::KillLine);
        EXPECT_EQ(g.state.FeedEvents[0].Text,
                  host ? "Ace killed by Bob." : "Ace got killed by Bob.");
        EXPECT_EQ(g.state.MessageCount(), 0);
    }
}

TEST(Combat, KillLineWordingDiffersByRole) {
    EXPECT_EQ(KillLine(true, "Ace", "Bob"), "Ace killed by Bob.");
    EXPECT_EQ(KillLine(false, "Bob", "Ace"), "Bob got killed by Ace.");
}

TEST(Combat, ShooterWhoLeftStillKillsButCreditsNobody) {
    Duel g;
    g.Me().Shields = 2;
    g.Bullet(400, 300, 9);  // id 9 is not in the table
    BulletStep(g.ctx);
    EXPECT_EQ(g.Me().Deaths, 1);
    EXPECT_EQ(g.Me().Shields, 200);
    EXPECT_EQ(g.Me().KilledBy, 0) << "no credit can be pending";
    EXPECT_TRUE(g.state.FeedEvents.empty());
}

TEST(Combat, RechargeBetweenHitsDelaysTheDeath) {
    Duel g;
    int hits = 0;
    while (g.Me().Deaths == 0 && hits < 100) {
        g.Bullet(400, 300, 1);
        Simulate(g.ctx);  // recharge, then the bullet
        ++hits;
    }
    EXPECT_EQ(hits, 67) << "0.01 per pass is not enough to survive one more hit";
    Duel slow;
    for (int hit = 0; hit < 66; ++hit) {
        slow.Bullet(400, 300, 1);
        BulletStep(slow.ctx);
        for (int pass = 0; pass < 10; ++pass) Simulate(slow.ctx);  // +0.1 between hits
    }
    slow.Bullet(400, 300, 1);
    BulletStep(slow.ctx);
    EXPECT_EQ(slow.Me().Deaths, 0);
}

}  // namespace
}  // namespace voidrun
