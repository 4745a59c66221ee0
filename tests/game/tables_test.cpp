// Table upkeep: lookups, removals that keep order, and the silence and expiry rules.
#include "game/tables.h"

#include <gtest/gtest.h>

#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// Gives a record with only the id set; tests that depend on time or controls fill in those fields
// themselves.
PlayerRecord Player(int16_t id) {
    PlayerRecord p;
    p.Id = id;
    return p;
}

// Short names are padded with spaces to 20 characters and longer ones cut: of the 25 letters
// below, A to T remain. Trimming undoes the padding, so spaces at the end of a name do not survive
// the round trip.
TEST(Names, HeldInTwentyCharactersAndShownTrimmed) {
    EXPECT_EQ(HoldName("Bob"), "Bob" + std::string(17, ' '));
    EXPECT_EQ(HoldName("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(TrimSpaces(HoldName("Bob")), "Bob");
    EXPECT_EQ(TrimSpaces("  two words  "), "two words");
    EXPECT_EQ(TrimSpaces(std::string(20, ' ')), "");
    EXPECT_EQ(TrimSpaces("\tx\t"), "\tx\t") << "only spaces are trimmed";
}

// The result is an index into the table, not an id. The search runs from the front, so id 4, held
// at 1 and 3, gives 1.
TEST(FindPlayer, MissingIsMinusOneAndDuplicateGivesLowerIndex) {
    GameState state;
    state.Players = {Player(0), Player(4), Player(7), Player(4)};
    EXPECT_EQ(FindPlayer(state, 9), -1);
    EXPECT_EQ(FindPlayer(state, 4), 1);
    EXPECT_EQ(FindPlayer(state, 7), 2);
}

TEST(AddPlayer, AppendsZeroRecordHeardNow) {
    GameState state;
    state.Players = {Player(0)};
    const int index = AddPlayer(state, 1234);
    EXPECT_EQ(index, 1);
    const PlayerRecord& p = state.Players[1];
    EXPECT_EQ(p.LastHeard, 1234);
    EXPECT_EQ(p.X, 0);
    EXPECT_EQ(p.Y, 0);
    EXPECT_EQ(p.Controls, 0);
    EXPECT_EQ(p.Shields, 0);
    // A new record's name is 20 zero characters, not spaces, and TrimSpaces strips only spaces; it
    // would not come out empty before a name is assigned.
    EXPECT_EQ(p.Name, std::string(kNameLength, '\0'));
}

TEST(RemovePlayer, MiddleOfThreeKeepsOrder) {
    GameState state;
    state.Players = {Player(0), Player(1), Player(2)};
    // The rows behind the removed one move down by one, so an index kept from before the removal
    // may now point at another player.
    RemovePlayer(state, 1);
    ASSERT_EQ(state.PlayerCount(), 2);
    EXPECT_EQ(state.Players[0].Id, 0);
    EXPECT_EQ(state.Players[1].Id, 2);
}

TEST(Bullets, AddToEmptyAndRemoveLastWhateverIndex) {
    ScriptedGame g;
    // The last argument is the current tick: the bullet expires 3000 ms later, at 4000. The owner
    // is stored as the player's id, 5, and not as a table index.
    AddBullet(g.state, 1, 2, 3, 4, Player(5), 1000);
    ASSERT_EQ(g.state.BulletCount(), 1);
    EXPECT_EQ(g.state.Bullets[0].Owner, 5);
    EXPECT_EQ(g.state.Bullets[0].Expires, 4000);
    RemoveBullet(g.state, 7);  // a table of one is emptied, whatever the index
    EXPECT_EQ(g.state.BulletCount(), 0);
}

TEST(Bullets, AdjacentExpiredBulletsGoInOneWalk) {
    ScriptedGame g;
    // Expired entries 50 and 60 stand side by side on purpose. Removing the first moves the second
    // into its place, so a walk that then stepped on would skip it and leave it for the next call.
    for (int32_t expires : {100, 50, 60, 200}) {
        g.state.Bullets.push_back(
            BulletRecord{static_cast<float>(expires), 0, 0, 0, g.At(expires), 0});
    }
    g.clock.now = g.At(100);  // 100 expires exactly now: it stays
    DropExpiredBullets(g.ctx);
    ASSERT_EQ(g.state.BulletCount(), 2);
    EXPECT_EQ(g.state.Bullets[0].Expires, g.At(100));
    EXPECT_EQ(g.state.Bullets[1].Expires, g.At(200));
    g.clock.now = g.At(101);
    DropExpiredBullets(g.ctx);
    ASSERT_EQ(g.state.BulletCount(), 1);
    EXPECT_EQ(g.state.Bullets[0].Expires, g.At(200));
}

TEST(Messages, ExpireAfterFifteenSecondsInOrder) {
    ScriptedGame g;
    AddMessage(g.state, "first", g.clock.now);
    g.clock.Advance(1000);
    AddMessage(g.state, "second", g.clock.now);
    // The first line is now exactly 15000 ms old and stays; one tick more removes it, while the
    // second line is only 14001 ms old.
    g.clock.Advance(14000);
    DropExpiredMessages(g.ctx);
    EXPECT_EQ(g.state.MessageCount(), 2);
    g.clock.Advance(1);
    DropExpiredMessages(g.ctx);
    ASSERT_EQ(g.state.MessageCount(), 1);
    EXPECT_EQ(g.state.MessageLines[0].Text, "second");
    RemoveMessage(g.state, 0);
    EXPECT_EQ(g.state.MessageCount(), 0);
}

// Silence rules for a remote player heard at the clock's start, at several ages.
TEST(Silence, ControlsClearedAfter200AndPlayerDroppedAfter5000) {
    struct Case {
        int32_t age;
        bool controlsKept;
        bool present;
    };
    // Both limits are exclusive: the controls go when the silence exceeds 200 ms, and the player
    // when it exceeds 5000 ms. The rows stand on and just past each limit.
    const Case cases[] = {
        {200, true, true}, {201, false, true}, {5000, false, true}, {5001, false, false}};
    for (const Case& c : cases) {
        ScriptedGame g;
        g.state.Players = {Player(0), Player(3)};
        g.state.Players[0].LastHeard = g.At(0);
        g.state.Players[0].Controls = CtlThrust;
        // The remote player gets the same last-heard tick as the local one, so at every age the
        // local row survives by its exemption and not by being fresher.
        g.state.Players[1].LastHeard = g.At(0);
        g.state.Players[1].Controls = CtlFire;
        g.clock.now = g.At(c.age);
        ClearStaleControls(g.ctx, 0);
        ClearStaleControls(g.ctx, 1);
        EXPECT_EQ(g.state.Players[0].Controls, CtlThrust) << "the local ship is never cleared";
        // This has to come before DropSilentPlayers, which removes row 1 at age 5001; afterwards
        // the player is looked up by id for the same reason.
        EXPECT_EQ(g.state.Players[1].Controls == CtlFire, c.controlsKept) << c.age;
        DropSilentPlayers(g.ctx);
        EXPECT_EQ(FindPlayer(g.state, 3) >= 0, c.present) << c.age;
        EXPECT_EQ(FindPlayer(g.state, 0), 0) << "the local player is never removed";
    }
}

TEST(Silence, RulesHoldAcrossTheCounterWrap) {
    ScriptedGame g;
    g.state.Players = {Player(0), Player(3)};
    g.state.Players[1].LastHeard = INT32_MAX - 100;  // heard just before the counter goes negative
    g.state.Players[1].Controls = CtlFire;
    g.clock.now = INT32_MAX - 100;
    g.clock.Advance(4000);  // now negative: INT32_MIN + 3899
    ASSERT_LT(g.clock.now, 0);
    // The age must come out as 4000 although the later tick is the smaller number. That is over
    // 200 and under 5000, so the player stays but loses its controls.
    DropSilentPlayers(g.ctx);
    ClearStaleControls(g.ctx, 1);
    EXPECT_EQ(g.state.PlayerCount(), 2);
    EXPECT_EQ(g.state.Players[1].Controls, 0);
    // 4000 + 1001 makes 5001 ms of silence, the first age at which the player is dropped.
    g.clock.Advance(1001);
    DropSilentPlayers(g.ctx);
    EXPECT_EQ(g.state.PlayerCount(), 1);

    // Lifetimes that run over the unsigned wrap as well.
    g.clock.now = -10;  // 0xFFFFFFF6
    // The expiry is -10 + 3000 = 2990, so the bullet is added before zero and ends after it. It
    // must still be there at 2990 and be gone at 2991.
    AddBullet(g.state, 0, 0, 0, 0, Player(0), g.clock.now);
    g.clock.now = 2990;
    DropExpiredBullets(g.ctx);
    EXPECT_EQ(g.state.BulletCount(), 1);
    g.clock.now = 2991;
    DropExpiredBullets(g.ctx);
    EXPECT_EQ(g.state.BulletCount(), 0);
}

TEST(CreateLocalPlayer, HostIsPlayerZeroAtRandomPlaceWithFullShields) {
    ScriptedGame g;
    g.session.PlayerName = "Ace";
    // The numbers are drawn in the order X, Y, heading, and scaled to the field and a full turn:
    // 0.25 * 800 = 200, 0.5 * 600 = 300, 0.5 * 6.28318 = 3.14159. Changing the order of the draws
    // breaks the checks below.
    g.random.queued = {0.25, 0.5, 0.5};
    CreateLocalPlayer(g.ctx);
    ASSERT_EQ(g.state.PlayerCount(), 1);
    const PlayerRecord& me = g.state.Players[0];
    EXPECT_EQ(me.Id, 0);
    EXPECT_EQ(g.state.MyId, 0);
    EXPECT_FLOAT_EQ(me.X, 200);
    EXPECT_FLOAT_EQ(me.Y, 300);
    EXPECT_FLOAT_EQ(me.Heading, static_cast<float>(6.28318 / 2));
    EXPECT_EQ(me.Shields, 200);
    EXPECT_EQ(me.MaxShields, 200);
    EXPECT_EQ(me.Speed, 0);
    EXPECT_EQ(me.Name, HoldName("Ace"));
    EXPECT_EQ(g.random.reseeds, 1);
    EXPECT_EQ(me.LastHeard, g.clock.now);
}

}  // namespace
}  // namespace voidrun
