// The head-up display's texts, places and colours, and the feed's expiry.
#include "render/hud.h"

#include <gtest/gtest.h>

#include "game/simulation.h"
#include "game/tables.h"
#include "recording_drawing.h"
#include "render/text_clip.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::DrawCall;
using testing::DrawKind;
using testing::RecordingDrawing;
using testing::ScriptedGame;

using Texts = std::vector<std::string>;

// Appends a record stamped with the current scripted time and returns a reference to it, so a test
// can set further fields in place. The first call makes the local player's record, which is why
// the order of calls matters in tests that set MyId.
PlayerRecord& AddNamed(ScriptedGame& game, int16_t id, const std::string& name) {
    const int index = AddPlayer(game.state, game.clock.now);
    PlayerRecord& p = game.state.Players[index];
    p.Id = id;
    // HoldName fills the name with spaces to 20 characters, so "Bob" is stored with 17 behind it.
    p.Name = HoldName(name);
    return p;
}

TEST(DrawScoreboard, TheStatusLineIsTheNameAsHeldThenTheShields) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob").Shields = 200;
    RecordingDrawing draw;

    DrawScoreboard(game.state, draw);

    // The padding is spelled out here rather than built with HoldName, which ties the line to the
    // 20-character field itself: 3 letters, 17 spaces, then the colon and two spaces.
    EXPECT_EQ(draw.TextsAt(7, 5), Texts{"Bob" + std::string(17, ' ') + ":  200 shields"});
    // Classic colours keep red in the low byte, so 0x0000FF is red. Index 0 also requires the
    // status line to be the first text drawn.
    EXPECT_EQ(draw.Of(DrawKind::Text)[0].colour, 0x0000FFu);
}

TEST(DrawScoreboard, TheStatusLineIsTheLocalPlayersOnAClient) {
    ScriptedGame game;
    AddNamed(game, 3, "Me").Shields = 199.99f;  // the local player is always the first record
    AddNamed(game, 0, "Host").Shields = 50;
    // The local id is set to match the first record. Host has id 0 but must not supply the status
    // line.
    game.state.MyId = 3;
    RecordingDrawing draw;

    DrawScoreboard(game.state, draw);

    EXPECT_EQ(draw.TextsAt(7, 5), Texts{HoldName("Me") + ":  199 shields"});
}

TEST(DrawScoreboard, TheHeaderIsWhiteAtItsFourColumns) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob");
    RecordingDrawing draw;

    DrawScoreboard(game.state, draw);

    const std::vector<std::pair<int, std::string>> header = {
        {400, "Player"}, {520, "Kills"}, {550, "Deaths"}, {600, "K/D Ratio"}};
    for (const auto& [x, text] : header) {
        // TextsAt returns all texts at that point, so comparing with a one-element list also fails
        // if a heading is written twice.
        EXPECT_EQ(draw.TextsAt(x, 7), Texts{text}) << x;
    }
    for (const DrawCall& call : draw.Of(DrawKind::Text)) {
        // The status line at y 5 and the rows from y 23 have other colours, so the check is
        // limited to the header's y.
        if (call.b == 7) {
            EXPECT_EQ(call.colour, 0xFFFFFFu) << call.text;
        }
    }
}

TEST(DrawScoreboard, EachPlayerHasARowSixteenPixelsBelowTheLastInLightGrey) {
    ScriptedGame game;
    PlayerRecord& bob = AddNamed(game, 0, "Bob");
    bob.Kills = 3;
    bob.Deaths = 2;
    PlayerRecord& cy = AddNamed(game, 1, "Cy");
    // A negative count against zero deaths takes the counts form, so the ratio column must read
    // "-1 to 0" and not attempt a division.
    cy.Kills = -1;
    cy.Deaths = 0;
    RecordingDrawing draw;

    DrawScoreboard(game.state, draw);

    // The first row lies 16 below the header, 7 + 16 = 23, and the second at 23 + 16 = 39.
    EXPECT_EQ(draw.TextsAt(400, 23), Texts{HoldName("Bob")});
    EXPECT_EQ(draw.TextsAt(520, 23), Texts{"3"});
    EXPECT_EQ(draw.TextsAt(550, 23), Texts{"2"});
    // 3 kills over 2 deaths is 1.5, written with two decimals.
    EXPECT_EQ(draw.TextsAt(600, 23), Texts{"1.50 to 1"});
    EXPECT_EQ(draw.TextsAt(400, 39), Texts{HoldName("Cy")});
    EXPECT_EQ(draw.TextsAt(520, 39), Texts{"-1"});
    EXPECT_EQ(draw.TextsAt(550, 39), Texts{"0"});
    EXPECT_EQ(draw.TextsAt(600, 39), Texts{"-1 to 0"});
    for (const DrawCall& call : draw.Of(DrawKind::Text)) {
        if (call.b >= 23) {
            EXPECT_EQ(call.colour, 0xC8C8C8u) << call.text;
        }
    }
}

TEST(DrawScoreboard, RowsPastTheBottomEdgeAreStillWritten) {
    ScriptedGame game;
    for (int16_t id = 0; id < 40; ++id) AddNamed(game, id, "P" + std::to_string(id));
    RecordingDrawing draw;

    DrawScoreboard(game.state, draw);

    // The fortieth player has index 39, which puts the row at 23 + 624 = 647.
    EXPECT_EQ(draw.TextsAt(400, 23 + 16 * 39), Texts{HoldName("P39")});
}

TEST(DrawScoreboard, TheSpriteEngineGetsItsOwnColours) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob");
    RecordingDrawing draw(/*classic=*/false);

    DrawScoreboard(game.state, draw);

    for (const DrawCall& call : draw.Of(DrawKind::Text)) {
        // These values carry alpha in the top byte and red below it, so 0xFFFF0000 is opaque red.
        // The places are the classic ones; the row grey is DD here against C8 there.
        const uint32_t expected = call.b == 5   ? 0xFFFF0000u
                                  : call.b == 7 ? 0xFFFFFFFFu
                                                : 0xFFDDDDDDu;
        EXPECT_EQ(call.colour, expected) << call.text;
    }
}

TEST(DrawMessages, TheChatLineWithItsCursorShowsOnlyWhileTyping) {
    struct Case {
        int16_t chatMode;
        std::string chatText;
        Texts expected;
    };
    // The mode decides, not the text: an empty line still shows its cursor while typing, and text
    // left over from earlier stays hidden once typing has ended.
    const std::vector<Case> cases = {
        {kTrue, "", {"_"}},
        {kTrue, "gg all", {"gg all_"}},
        {kFalse, "left over", {}},
        {kFalse, "", {}},
    };
    for (const Case& c : cases) {
        ScriptedGame game;
        AddNamed(game, 0, "Bob");
        game.state.ChatMode = c.chatMode;
        game.state.ChatText = c.chatText;
        RecordingDrawing draw;

        DrawMessages(game.state, draw);

        // An empty expected list demands that nothing at all is written at the chat line's place.
        EXPECT_EQ(draw.TextsAt(7, 27), c.expected) << c.chatText;
        for (const DrawCall& call : draw.Of(DrawKind::Text)) EXPECT_EQ(call.colour, 0xFFFFFFu);
    }
}

// Lines leave the feed in the simulation step; the feed then draws what is left.
TEST(DrawMessages, TheFeedGrowsUpwardsAndMovesDownWhenTheOldestExpires) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob");
    AddMessage(game.state, "first", game.clock.now);
    game.clock.Advance(1000);
    AddMessage(game.state, "second", game.clock.now);
    game.clock.Advance(1000);
    AddMessage(game.state, "third", game.clock.now);
    RecordingDrawing draw;

    DrawMessages(game.state, draw);
    // The oldest line sits lowest, and each newer one goes 16 higher: 550, 534, 518.
    EXPECT_EQ(draw.TextsAt(7, 550), Texts{"first"});
    EXPECT_EQ(draw.TextsAt(7, 534), Texts{"second"});
    EXPECT_EQ(draw.TextsAt(7, 518), Texts{"third"});
    for (const DrawCall& call : draw.Of(DrawKind::Text)) EXPECT_EQ(call.colour, 0x7F7F7Fu);

    // "first" expires 15000 ms after it came: still shown at that tick, gone one tick later.
    game.clock.Advance(15000 - 2000);
    // The clock already stood 2000 ms after "first", so the 13000 more bring its age to exactly
    // 15000. The step must keep a line at that age.
    Simulate(game.ctx);
    // The recorder accumulates calls, so without clearing, TextsAt would also return the texts of
    // the previous draw.
    draw.calls.clear();
    DrawMessages(game.state, draw);
    EXPECT_EQ(draw.TextsAt(7, 550), Texts{"first"});

    // At age 15001 "first" is due to go, but it stays in the feed until the next Simulate. Drawing
    // before that step shows the two duties are separate.
    game.clock.Advance(1);
    draw.calls.clear();
    DrawMessages(game.state, draw);
    EXPECT_EQ(draw.TextsAt(7, 550), Texts{"first"}) << "drawing never expires a line";
    Simulate(game.ctx);
    draw.calls.clear();
    DrawMessages(game.state, draw);
    // "second" is only 14001 ms old and survives. It takes over the lowest place, moving from 534
    // to 550.
    EXPECT_EQ(draw.TextsAt(7, 550), Texts{"second"});
    EXPECT_EQ(draw.TextsAt(7, 534), Texts{"third"});
    EXPECT_TRUE(draw.TextsAt(7, 518).empty());
    EXPECT_EQ(game.state.MessageCount(), 2);
}

TEST(DrawMessages, LinesFromTheThirtySixthOnAreWrittenAboveTheTopEdge) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob");
    // All lines share one time and no step is simulated, so all 40 are still in the feed when it
    // is drawn.
    for (int i = 0; i < 40; ++i)
        AddMessage(game.state, "line " + std::to_string(i), game.clock.now);
    RecordingDrawing draw;

    DrawMessages(game.state, draw);

    EXPECT_EQ(draw.TextsAt(7, 550 - 16 * 35), Texts{"line 35"});
    EXPECT_EQ(draw.TextsAt(7, 550 - 16 * 39), Texts{"line 39"});
    EXPECT_LT(550 - 16 * 35, 0);
}

TEST(FittingPart, ALineIsCutWhereTheFieldEndsTheCharacterOnTheEdgeIncluded) {
    struct Case {
        const char* what;
        std::string text;
        float width;
        std::string part;
    };
    const std::string mixed = std::string(
                                  "ab\x01\x02"
                                  "cd") +
                              std::string(1274, '\xE9');
    const Case cases[] = {
        {"empty", "", 100, ""},
        {"a line that fits", "hello", 35, "hello"},
        {"one pixel short", "hello", 34, "hello"},
        {"cut inside the fourth character", "hello", 22, "hell"},
        {"cut on a character's end", "hello", 21, "hel"},
        {"no width", "hello", 0, ""},
        {"1,280 mixed bytes at 7 px each", mixed, 793, mixed.substr(0, 114)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDrawing draw;
        EXPECT_EQ(FittingPart(c.text, c.width, draw), c.part);
        for (const std::string& measured : draw.measured) {
            EXPECT_LE(measured.size(), c.width / kNarrowestGlyphPixels + 2 + 2)
                << "nothing beyond what the width can show is measured";
        }
    }
}

TEST(DrawMessages, AFeedLineIsDrawnOnlyAsFarAsTheFieldGoes) {
    ScriptedGame game;
    AddNamed(game, 0, "Bob");
    AddMessage(game.state, std::string(1280, 'w'), game.clock.now);
    AddMessage(game.state, "short", game.clock.now);
    RecordingDrawing draw;
    draw.charWidth = 10;

    DrawMessages(game.state, draw);

    // 793 pixels from x 7 to the right edge: 79 characters and the one the edge cuts.
    EXPECT_EQ(draw.TextsAt(7, 550), Texts{std::string(80, 'w')});
    EXPECT_EQ(draw.TextsAt(7, 534), Texts{"short"});
}

TEST(ShowFPS, TheRateStandsAfterASpaceInThePlaceOfTheSign) {
    const std::vector<std::pair<int16_t, std::string>> cases = {
        {100, "FPS: 100"}, {57, "FPS: 57"}, {0, "FPS: 0"}};
    for (const auto& [rate, text] : cases) {
        ScriptedGame game;
        game.state.FramesPerSecond = rate;
        RecordingDrawing draw;

        ShowFPS(game.state, draw);

        // Stops the test here on a mismatch, as calls[0] is read below. It also shows that the
        // rate is a single text call with no separate colour call.
        ASSERT_EQ(draw.calls.size(), 1u);
        EXPECT_EQ(draw.TextsAt(720, 7), Texts{text});
        EXPECT_EQ(draw.calls[0].colour, 0x7F7F7Fu);
    }
}

}  // namespace
}  // namespace voidrun
