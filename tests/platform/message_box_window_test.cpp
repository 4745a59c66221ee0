// The program's own message box closed from a pad, as a player with no keyboard at hand would.
#include "platform/message_box_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "virtual_pad.h"

namespace voidrun {
namespace {

using testing::VirtualPad;

TEST(MessageBoxWindow, APadsAcceptOrBackButtonClosesTheBoxAsOk) {
    struct Case {
        SDL_GameControllerButton button;
        BoxEnd end;
    };
    // X closes nothing: that box stays open until the quit request that follows it.
    const Case cases[] = {{SDL_CONTROLLER_BUTTON_A, BoxEnd::Ok},
                          {SDL_CONTROLLER_BUTTON_B, BoxEnd::Ok},
                          {SDL_CONTROLLER_BUTTON_START, BoxEnd::Ok},
                          {SDL_CONTROLLER_BUTTON_X, BoxEnd::Quit}};
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        pad.Rest();
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        pad.Button(c.button, true);
        SDL_PumpEvents();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        EXPECT_EQ(RunMessageBoxWindow("Voidrun", "A player with a pad.", false), c.end);
    }
}

}  // namespace
}  // namespace voidrun
