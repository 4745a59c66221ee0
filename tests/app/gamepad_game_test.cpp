// Pads in the game window through SDL's real event path: SDL's virtual controller in, the local
// ship's control bits, the pilot and the unload out.
#include <gtest/gtest.h>

#include <memory>

#include "app/game_window.h"
#include "game/tables.h"
#include "platform/sdl_event_loop.h"
#include "platform/sdl_game_window.h"
#include "scripted_services.h"
#include "virtual_pad.h"

namespace voidrun {
namespace {

using testing::VirtualPad;

// Sends the buttons and axes of virtual controllers through SDL's event queue into a game window
// and checks the local ship's control bits, the pilot switch and the end of the game. A test moves
// a pad, calls DoEvents and then reads the game state. Events travel from the loop to the SDL
// window and on to its input sink, so the window must be attached and the sink set before a pad
// counts. Form_Load is not called here, so no frame loop runs; the empty drawing class is there
// because the game window's constructor takes one.
class NoDrawing : public DrawingOperations {
  public:
    bool IsClassic() const override { return true; }
    void BeginFrame() override {}
    void DrawTextAt(const std::string&, int16_t, int16_t, uint32_t) override {}
    float MeasureText(const std::string&) override { return 0; }
    void SetDrawColour(uint32_t) override {}
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawEllipse(int32_t, int32_t, int32_t, int32_t) override {}
    void EndFrame() override {}
};

// Drops every queued event, the pads' "added" ones among them.
struct FlushedEvents {
    FlushedEvents() {
        // Pumping first moves pending device events into the queue; otherwise they could turn up
        // after the flush.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};

// The game window on SDL with its keys going to the game, and one pad plugged in before the
// window opened, its "added" event long gone (the lobby's window took it, say).
class PadGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(early.Ok());
        ASSERT_TRUE(window.Ok()) << window.Error();
        // The player must exist before any event is delivered, since the tests read its Controls.
        CreateLocalPlayer(game.ctx);
        game.state.Running = kTrue;
        window.SetInputSink(&gameWindow);
        loop.Attach(window.Handle(), &window);
        // Puts the pad at rest and delivers that, so each test starts with no bit held. A fatal
        // failure here keeps the test body from running.
        early.Rest();
        loop.DoEvents();
        ASSERT_EQ(Controls(), 0);
    }
    // Runs before the members are destroyed, so the loop and the sink are let go while both
    // windows still exist.
    void TearDown() override {
        loop.Detach(window.Handle());
        window.SetInputSink(nullptr);
    }
    int16_t Controls() { return game.state.LocalPlayer().Controls; }

    // The order of these members matters: the pad is created first and its "added" event flushed
    // next, before the window and the loop exist. The game must therefore find this pad without
    // that event.
    VirtualPad early;
    FlushedEvents flushed;
    testing::ScriptedGame game;
    NoDrawing draw;
    GameWindow gameWindow{game.ctx, draw};
    SdlGameWindow window{"Test", 800, 600, false};
    SdlEventLoop loop;
};

TEST_F(PadGame, DpadStickAndFireHoldTheShipBitsPastTheirThresholds) {
    using B = SDL_GameControllerButton;
    using A = SDL_GameControllerAxis;
    struct Case {
        const char* what;
        // Zero could not mean "none" in these two fields: it is SDL's number for the A button and
        // for the left stick's X axis.
        int button;  // -1: none
        int axis;    // -1: none
        // SDL maps a trigger's raw -32768..32767 onto 0..32767, so raw 0 reads 16383 and raw 1
        // reads 16384, the two sides of the half.
        int16_t raw;
        int16_t reading;  // the axis as SDL reports it
        int16_t bits;
    };
    const Case cases[] = {
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, 0, CtlLeft},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, 0, CtlRight},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, 0, CtlThrust},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, 0, CtlReverse},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, 0, CtlFire},
        {"B fires nothing", SDL_CONTROLLER_BUTTON_B, -1, 0, 0, 0},
        // A quarter of the stick's travel is the dead zone: 8192 of 32767, 8192 of 32768.
        {"stick right past a quarter", -1, SDL_CONTROLLER_AXIS_LEFTX, 8192, 8192, CtlRight},
        {"stick right within a quarter", -1, SDL_CONTROLLER_AXIS_LEFTX, 8191, 8191, 0},
        {"stick left past a quarter", -1, SDL_CONTROLLER_AXIS_LEFTX, -8193, -8193, CtlLeft},
        {"stick left at a quarter", -1, SDL_CONTROLLER_AXIS_LEFTX, -8192, -8192, 0},
        {"stick up", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, -32768, CtlThrust},
        {"stick down", -1, SDL_CONTROLLER_AXIS_LEFTY, 20000, 20000, CtlReverse},
        {"stick down within a quarter", -1, SDL_CONTROLLER_AXIS_LEFTY, 8000, 8000, 0},
        // The right trigger fires past half of its 0..32767.
        {"right trigger past half", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1, 16384, CtlFire},
        {"right trigger at half", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 16383, 0},
        {"right trigger full", -1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, 32767, CtlFire},
        {"left trigger fires nothing", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, 32767, 0},
        {"right stick steers nothing", -1, SDL_CONTROLLER_AXIS_RIGHTX, -32768, -32768, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.button >= 0) early.Button(static_cast<B>(k.button), true);
        if (k.axis >= 0) early.Axis(static_cast<A>(k.axis), k.raw);
        loop.DoEvents();
        if (k.axis >= 0) {
            // Checked before the bits, so that a difference in SDL's scaling is not mistaken for a
            // wrong threshold in the game.
            ASSERT_EQ(early.Reading(static_cast<A>(k.axis)), k.reading);
        }
        EXPECT_EQ(Controls(), k.bits);
        // Letting go must clear the bit, and the next case must not inherit it.
        early.Rest();
        loop.DoEvents();
        EXPECT_EQ(Controls(), 0);
    }
}

TEST_F(PadGame, DpadAndStickTogetherHoldABitUntilBothLetGo) {
    early.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    early.Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);
    early.Button(SDL_CONTROLLER_BUTTON_A, true);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlThrust | CtlFire);
    // Thrust now rests on the stick alone, at -30000.
    early.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlThrust | CtlFire);
    early.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlFire);
}

TEST_F(PadGame, APadPluggedInWhileTheGameRunsSteersTheSameShipAsTheOther) {
    VirtualPad late;
    ASSERT_TRUE(late.Ok());
    late.Rest();
    loop.DoEvents();
    // The pads overlap on Left only: this one adds Thrust, the other Fire, and the ship gets the
    // union.
    early.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    early.Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
    late.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    late.Button(SDL_CONTROLLER_BUTTON_A, true);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlLeft | CtlThrust | CtlFire);
    // The other pad still holds Left.
    early.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlLeft | CtlThrust | CtlFire);
    late.Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlThrust | CtlFire);
}

TEST_F(PadGame, APadPulledOutReleasesEveryBitItHeld) {
    auto late = std::make_unique<VirtualPad>();
    ASSERT_TRUE(late->Ok());
    late->Rest();
    loop.DoEvents();
    early.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    late->Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    late->Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    late->Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    loop.DoEvents();
    ASSERT_EQ(Controls(), CtlRight | CtlThrust | CtlFire);
    // Thrust and Fire were held by this pad alone and go with it; Right has a second holder.
    late->Unplug();
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlRight) << "the pad still plugged in holds Right";

    // A pad whose removal comes without its buttons being let go first releases them too.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // For a removal, SDL's "which" is the instance id, not the device index that an "added" event
    // carries.
    removed.cdevice.which = early.Id();
    ASSERT_EQ(SDL_PushEvent(&removed), 1) << SDL_GetError();
    loop.DoEvents();
    EXPECT_EQ(Controls(), 0);
}

TEST_F(PadGame, AButtonHeldAsTheKeysStartGoingToTheGameFiresOnlyOncePressedAgain) {
    loop.Detach(window.Handle());
    window.SetInputSink(nullptr);
    // The press is delivered while no window is attached and no sink is set, so the game never
    // sees it.
    early.Button(SDL_CONTROLLER_BUTTON_A, true);
    loop.DoEvents();  // nobody's
    window.SetInputSink(&gameWindow);
    loop.Attach(window.Handle(), &window);
    // 3000 lies inside the dead zone and sets no bit itself, but it is an event from a pad whose A
    // is still down, and it must not bring Fire along.
    early.Axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // the resting stick trembles
    loop.DoEvents();
    EXPECT_EQ(Controls(), 0);
    early.Button(SDL_CONTROLLER_BUTTON_A, false);
    loop.DoEvents();
    EXPECT_EQ(Controls(), 0);
    early.Button(SDL_CONTROLLER_BUTTON_A, true);
    loop.DoEvents();
    EXPECT_EQ(Controls(), CtlFire);
}

TEST_F(PadGame, StartSwitchesThePilotAndBackLeavesTheGame) {
    // Three presses show a switch in both directions: on, off, on again.
    for (const int16_t expected : {kTrue, kFalse, kTrue}) {
        early.Button(SDL_CONTROLLER_BUTTON_START, true);
        loop.DoEvents();
        EXPECT_EQ(game.state.AutoPilot, expected);
        early.Button(SDL_CONTROLLER_BUTTON_START, false);
        loop.DoEvents();
        EXPECT_EQ(game.state.AutoPilot, expected) << "letting go of Start switches nothing";
    }
    // With a chat line half typed, one press of Back must still end the game, and drop the text
    // too.
    game.state.ChatMode = kTrue;
    game.state.ChatText = "gg";
    early.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    loop.DoEvents();
    EXPECT_EQ(game.state.Running, kFalse);
    EXPECT_EQ(game.state.ChatMode, kFalse);
    EXPECT_EQ(game.state.ChatText, "");
    // This is the scripted window inside the game fixture, not the SDL window the events came
    // through.
    EXPECT_EQ(game.window.cursorCount, 1);
}

}  // namespace
}  // namespace voidrun
