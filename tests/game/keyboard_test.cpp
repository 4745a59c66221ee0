// Keyboard: control bits, the chat-entry sequences, Esc, and the demonstration pilot's cycle.
#include "game/keyboard.h"

#include <gtest/gtest.h>

#include "game/tables.h"
#include "scripted_services.h"

namespace voidrun {
namespace {

using testing::ScriptedGame;

// A hosting game with the local player "Ace"; a completed chat line is raised for the network.
struct Keys : ScriptedGame {
    // The name has to be set before the player is created, since the record takes it from the
    // session. Controls() reads row 0 and depends on that record being there.
    Keys() {
        session.PlayerName = "Ace";
        CreateLocalPlayer(ctx);
    }
    int16_t Controls() { return state.Players[0].Controls; }
    // Presses a key the way the window system reports it: key down, then its character.
    void Type(int key, char character) {
        // The order matters for the space bar: its key-down opens the chat entry, and the
        // character that follows must then be swallowed. The cast keeps bytes above 127 positive
        // where char is signed, so 0xE9 arrives as 233 and not as -23.
        KeyDown(ctx, key);
        KeyPress(ctx, static_cast<uint8_t>(character));
    }
    // Sends characters with no key-down before them, so it can neither open the entry nor trigger
    // what hangs on a key, such as Backspace or Enter.
    void Text(const std::string& text) {
        for (char c : text) KeyPress(ctx, static_cast<uint8_t>(c));
    }
};

TEST(Keyboard, ShipKeysHoldTheirBits) {
    Keys k;
    KeyDown(k.ctx, kKeyUp);
    KeyDown(k.ctx, kKeyCtrl);
    // Thrust is 1 and fire is 16, so both held give 17; releasing Ctrl below takes away 16 and
    // leaves 1.
    EXPECT_EQ(k.Controls(), 17);
    KeyDown(k.ctx, kKeyCtrl);  // key repeat changes nothing
    EXPECT_EQ(k.Controls(), 17);
    KeyUp(k.ctx, kKeyCtrl);
    EXPECT_EQ(k.Controls(), 1);
    const std::pair<int, int16_t> rows[] = {
        {kKeyLeft, CtlLeft}, {kKeyRight, CtlRight}, {kKeyDown, CtlReverse}, {kKeyUp, CtlThrust}};
    // The Up key is still held from the steps above, so its bit is set throughout the first three
    // rows and goes only when the last row releases it. That is why each check masks a single bit
    // and does not compare the whole value.
    for (const auto& [key, bit] : rows) {
        KeyDown(k.ctx, key);
        EXPECT_TRUE(k.Controls() & bit) << key;
        KeyUp(k.ctx, key);
        EXPECT_FALSE(k.Controls() & bit) << key;
    }
}

TEST(Keyboard, SpaceTypingEnterSendsOneTrimmedLine) {
    Keys k;
    k.Type(kKeySpace, ' ');
    EXPECT_EQ(k.state.ChatMode, kTrue);
    EXPECT_EQ(k.state.ChatText, "") << "the opening space stays out of the line";
    k.Text("hi");
    // Enter acts on the key-down alone; no carriage return character is sent here.
    KeyDown(k.ctx, kKeyEnter);
    ASSERT_EQ(k.state.FeedEvents.size(), 1u);
    EXPECT_EQ(k.state.FeedEvents[0].Kind, FeedEventKind::ChatLine);
    EXPECT_EQ(k.state.FeedEvents[0].Text, "Ace: hi");
    EXPECT_EQ(k.state.MessageCount(), 0) << "the feed shows it once the network has carried it";
    EXPECT_EQ(k.state.ChatMode, kFalse);
    EXPECT_EQ(k.state.ChatText, "");
}

TEST(Keyboard, ChatEntrySequences) {
    // Each row runs its keys on a fresh game and then states everything the chat entry may change:
    // the lines raised for the network, whether the entry is still open, and the text left in it.
    struct Case {
        const char* name;
        std::function<void(Keys&)> keys;
        std::vector<std::string> feed;
        int16_t chatMode;
        std::string chatText;
    };
    const std::vector<Case> cases = {
        {"space then enter sends nothing",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             KeyDown(k.ctx, kKeyEnter);
         },
         {},
         kFalse,
         ""},
        {"space inside the text is kept",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             k.Text("a");
             // With the entry already open, the key-down of a space must not start it afresh, or
             // the "a" would be lost; this time its character belongs to the text.
             k.Type(kKeySpace, ' ');
             k.Text("b");
         },
         {},
         kTrue,
         "a b"},
        {"backspace drops the last character",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             k.Text("abc");
             KeyDown(k.ctx, kKeyBackspace);
         },
         {},
         kTrue,
         "ab"},
        {"backspace on empty text does nothing",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             KeyDown(k.ctx, kKeyBackspace);
         },
         {},
         kTrue,
         ""},
        {"typing without the entry open adds nothing",
         [](Keys& k) { k.Text("xyz"); },
         {},
         kFalse,
         ""},
        {"enter without the entry open does nothing",
         [](Keys& k) { KeyDown(k.ctx, kKeyEnter); },
         {},
         kFalse,
         ""},
        {"control characters never enter the text",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             // These arrive as characters 13, 8 and 27 without a key-down. Character 8 must not
             // erase the "a" either: deleting is the work of the Backspace key-down, and acting on
             // both would remove two characters for one press.
             k.Text("a\r\b\x1b");
         },
         {},
         kTrue,
         "a"},
        {"8-bit characters are kept as they are",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             // The hex escape ends before the "t", which is not a hex digit, so the text is three
             // bytes: 0xE9, "t", 0xE9. Those high bytes must get past the filter that drops
             // control characters and reach the feed unconverted.
             k.Text("\xe9t\xe9");
             KeyDown(k.ctx, kKeyEnter);
         },
         {"Ace: \xe9t\xe9"},
         kFalse,
         ""},
        {"no length limit",
         [](Keys& k) {
             k.Type(kKeySpace, ' ');
             k.Text(std::string(300, 'x'));
         },
         {},
         kTrue,
         std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        Keys k;
        c.keys(k);
        std::vector<std::string> feed;
        for (const auto& event : k.state.FeedEvents) feed.push_back(event.Text);
        EXPECT_EQ(feed, c.feed) << c.name;
        EXPECT_EQ(k.state.ChatMode, c.chatMode) << c.name;
        EXPECT_EQ(k.state.ChatText, c.chatText) << c.name;
    }
}

TEST(Keyboard, EscDiscardsTheTextShowsTheCursorAndLeaves) {
    Keys k;
    k.Type(kKeySpace, ' ');
    k.Text("bye");
    // KeyDown returns true when the key means leaving the game and false for an ordinary key, as
    // the Up key shows at the end of this test.
    EXPECT_TRUE(KeyDown(k.ctx, kKeyEsc));
    EXPECT_EQ(k.state.ChatMode, kFalse);
    EXPECT_EQ(k.state.ChatText, "");
    EXPECT_EQ(k.window.cursorCount, 1);
    EXPECT_EQ(k.state.MessageCount(), 0);
    EXPECT_FALSE(KeyDown(k.ctx, kKeyUp));
}

TEST(Keyboard, F5TogglesThePilotAtEveryPressAndRepeat) {
    Keys k;
    KeyDown(k.ctx, kKeyF5);
    EXPECT_EQ(k.state.AutoPilot, kTrue);
    // No key-up comes in between, which is how a held key repeats; the pilot therefore flips again
    // rather than staying on.
    KeyDown(k.ctx, kKeyF5);
    EXPECT_EQ(k.state.AutoPilot, kFalse);
}

// AutoPilotStep counts its tick up before it picks the controls, so the entry at index p belongs
// to tick p + 1. Two hundred passes cover two whole cycles and show that the second equals the
// first.
TEST(AutoPilot, FiresAlwaysAndRepeatsAHundredPassCycle) {
    Keys k;
    std::vector<int16_t> seen;
    for (int pass = 0; pass < 200; ++pass) {
        AutoPilotStep(k.ctx);
        seen.push_back(k.Controls());
    }
    // The first step is tick 1: the second pass of the thrust phase.
    auto expected = [](int tick) -> int16_t {
        // The phases last 35, 15, 35 and 15 ticks: thrust, right, reverse, left. Tick 150 gives r
        // = 50 and so reverse; tick 100 gives r = 0 and so thrust again.
        const int r = tick % 100;
        const int16_t turn = r < 35 ? CtlThrust : r < 50 ? CtlRight : r < 85 ? CtlReverse : CtlLeft;
        return static_cast<int16_t>(CtlFire | turn);
    };
    EXPECT_EQ(seen[0], CtlFire | CtlThrust);
    EXPECT_EQ(seen[33], CtlFire | CtlThrust);   // tick 34
    EXPECT_EQ(seen[34], CtlFire | CtlRight);    // tick 35
    EXPECT_EQ(seen[49], CtlFire | CtlReverse);  // tick 50
    EXPECT_EQ(seen[84], CtlFire | CtlLeft);     // tick 85
    EXPECT_EQ(seen[98], CtlFire | CtlLeft);     // tick 99
    EXPECT_EQ(seen[99], CtlFire | CtlThrust);   // tick 100: the cycle starts again
    for (int pass = 0; pass < 200; ++pass) EXPECT_EQ(seen[pass], expected(pass + 1)) << pass;
}

TEST(AutoPilot, SwitchingOffKeepsTheLastControlsUntilKeysChangeThem) {
    Keys k;
    AutoPilotStep(k.ctx);
    EXPECT_EQ(k.Controls(), CtlFire | CtlThrust);
    // Pilot off: nothing overwrites the controls any more; pressing and releasing clears them.
    KeyDown(k.ctx, kKeyUp);
    // A key-up clears only the bit of its own key, so the fire bit set by the pilot outlives this
    // and goes only when Ctrl is released.
    KeyUp(k.ctx, kKeyUp);
    EXPECT_EQ(k.Controls(), CtlFire);
    KeyDown(k.ctx, kKeyCtrl);
    KeyUp(k.ctx, kKeyCtrl);
    EXPECT_EQ(k.Controls(), 0);
    // The tick count lives in the game state and key presses leave it alone, so the next step goes
    // on from it instead of starting the cycle over.
    const int32_t ticks = k.state.AutoPilotTicks;
    AutoPilotStep(k.ctx);
    EXPECT_EQ(k.state.AutoPilotTicks, ticks + 1) << "the cycle resumes where it stopped";
}

}  // namespace
}  // namespace voidrun
