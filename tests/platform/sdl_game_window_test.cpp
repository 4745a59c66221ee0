// The game window's event dispatch under the dummy video driver: SDL events in, the game's keys
// out.
#include "platform/sdl_game_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/keyboard.h"
#include "platform/sdl_event_loop.h"

namespace voidrun {
namespace {

// Writes down every call the window makes, as "down 17", "up 17", "char 63", "close".
class RecordingSink : public InputSink {
  public:
    std::vector<std::string> calls;
    void OnKeyDown(int key) override { calls.push_back("down " + std::to_string(key)); }
    void OnKeyUp(int key) override { calls.push_back("up " + std::to_string(key)); }
    // to_string takes the byte as a number, so 233 is logged as "char 233" and not as a raw
    // character.
    void OnCharacter(uint8_t c) override { calls.push_back("char " + std::to_string(c)); }
    void OnClose() override { calls.push_back("close"); }
};

class GameWindowEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(window.Ok()) << window.Error();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        window.SetInputSink(&sink);
        loop.Attach(window.Handle(), &window);
    }
    void TearDown() override {
        loop.Detach(window.Handle());
        window.SetInputSink(nullptr);
    }
    Uint32 Id() const { return SDL_GetWindowID(window.Handle()); }
    void PushKey(Uint32 type, SDL_Keycode key, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = Id();
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.mod = modifiers;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void PushText(const std::string& utf8) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = Id();
        utf8.copy(event.text.text, sizeof event.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    void PushWindowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = Id();
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }

    // Members are destroyed in reverse order, so the sink goes while the window still exists. That
    // is why TearDown takes the sink away from the window.
    SdlGameWindow window{"Test", 800, 600, false};
    SdlEventLoop loop;
    RecordingSink sink;
};

TEST_F(GameWindowEvents, KeysTextAndCloseArriveAsTheGamesCalls) {
    PushKey(SDL_KEYDOWN, SDLK_RCTRL);
    PushKey(SDL_KEYUP, SDLK_RCTRL);
    PushKey(SDL_KEYDOWN, SDLK_KP_ENTER);
    PushKey(SDL_KEYDOWN, SDLK_a);                   // no game key: nothing
    // One event carries four characters in nine bytes and must become four separate calls, in
    // order.
    PushText("a\xC3\xA9\xE2\x82\xAC\xE2\x98\x83");  // a, e acute, euro sign, snowman
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    loop.DoEvents();
    const std::vector<std::string> expected = {
        "down " + std::to_string(kKeyCtrl),
        "up " + std::to_string(kKeyCtrl),
        "down " + std::to_string(kKeyEnter),
        "char 97",   // a
        "char 233",  // e acute is 0xE9 in the code page
        "char 128",  // the euro sign is 0x80
        "char 63",   // the snowman is not in the code page: "?"
        "close",
    };
    // Comparing the whole list also proves the order and that the "a" key added no call.
    EXPECT_EQ(sink.calls, expected);
    // The expected strings are built from these constants, so a changed value would go unnoticed
    // without this check.
    EXPECT_EQ(kKeyCtrl, 17);
    EXPECT_EQ(kKeyEnter, 13);
}

// A quit event names no window; the loop passes it to the one attached here, which reports it as a
// single close.
TEST_F(GameWindowEvents, QuitRequestClosesTheGame) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    loop.DoEvents();
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"close"}));
}

TEST_F(GameWindowEvents, EventsOfAnotherWindowAreNotTheGamesOnes) {
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(other, nullptr);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(other);
    // Right Ctrl is a key the game does report, so an empty log shows that the window ID kept it
    // out.
    event.key.keysym.sym = SDLK_RCTRL;
    SDL_PushEvent(&event);
    loop.DoEvents();
    SDL_DestroyWindow(other);
    EXPECT_TRUE(sink.calls.empty());
}

TEST_F(GameWindowEvents, AltEnterAndF11SwitchFullScreenAndNeverReachTheGame) {
    ASSERT_FALSE(window.IsFullScreen());
    struct Case {
        SDL_Keycode key;
        Uint16 modifiers;
    };
    for (const Case& k : {Case{SDLK_F11, KMOD_NONE}, Case{SDLK_RETURN, KMOD_LALT},
                          Case{SDLK_KP_ENTER, KMOD_RALT}}) {
        SCOPED_TRACE(SDL_GetKeyName(k.key));
        PushKey(SDL_KEYDOWN, k.key, k.modifiers);
        PushKey(SDL_KEYUP, k.key, k.modifiers);
        loop.DoEvents();
        EXPECT_TRUE(window.IsFullScreen());
        PushKey(SDL_KEYDOWN, k.key, k.modifiers);
        loop.DoEvents();
        EXPECT_FALSE(window.IsFullScreen());
    }
    EXPECT_TRUE(sink.calls.empty());
    // Enter alone is the game's: it opens or sends the chat line.
    PushKey(SDL_KEYDOWN, SDLK_RETURN);
    loop.DoEvents();
    EXPECT_FALSE(window.IsFullScreen());
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"down " + std::to_string(kKeyEnter)}));
}

TEST_F(GameWindowEvents, ThePlainSizeFollowsTheWindowButNotItsFullScreen) {
    EXPECT_EQ(window.PlainSize(), (PlainWindowSize{800, 600, false}));
    SDL_SetWindowSize(window.Handle(), 1000, 700);
    loop.DoEvents();
    EXPECT_EQ(window.PlainSize(), (PlainWindowSize{1000, 700, false}));
    window.ToggleFullScreen();
    loop.DoEvents();
    EXPECT_EQ(window.PlainSize(), (PlainWindowSize{1000, 700, false}));
    window.ToggleFullScreen();
    loop.DoEvents();
    EXPECT_EQ(window.PlainSize(), (PlainWindowSize{1000, 700, false}));
}

}  // namespace
}  // namespace voidrun
