// A request that the X server refuses (one naming a window it no longer has, as a window
// manager's race makes) is counted and reported, and the program goes on: also after the video
// subsystem has ended and started again, which may load a fresh libX11 with Xlib's own handler.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/x11_errors.h"
#include "x_display.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

// Under the leak check: the system's D-Bus library, which SDL's X11 video starts, keeps memory
// until the process ends. Every other leak is still reported.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:libdbus-1.so\n";
}

namespace voidrun {
namespace {

using testing::XServer;

// Sends, on the connection of `window`, an event to a window that does not exist, which the
// server refuses; flushed, not waited for. Whether `window` is an X11 window.
bool SendToAWindowThatIsGone(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window";
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.format = 32;
    // The server hands out ids under its own base; this one is far beyond any it gave.
    const Window gone = info.info.x11.window + 0x3fffff;
    event.xclient.window = gone;
    XSendEvent(info.info.x11.display, gone, False, NoEventMask, &event);
    XFlush(info.info.x11.display);
    return true;
}

// Opens a window, sends an event to a window that does not exist and waits for the server's
// answer; whether the error was counted. Xlib's own handler would end the test program here.
bool RefusedRequestIsCounted() {
    SDL_Window* window = SDL_CreateWindow("x errors", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        ADD_FAILURE() << "no window: " << SDL_GetError();
        return false;
    }
    const unsigned before = XErrorCount();
    bool counted = false;
    if (SendToAWindowThatIsGone(window)) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_GetWindowWMInfo(window, &info);
        XSync(info.info.x11.display, False);
        counted = XErrorCount() == before + 1;
    }
    SDL_DestroyWindow(window);
    return counted;
}

TEST(XErrors, ARefusedRequestIsCountedAndTheProgramGoesOnAcrossVideoRestarts) {
    XServer x("640x480x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        KeepXErrorsNonFatal();
        EXPECT_TRUE(RefusedRequestIsCounted()) << "start " << start;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SDL_Quit();
}

// The same refusal, its answer read only as the video ends: SDL puts back the handler it found
// at its start and then closes its connections, which read what the server still had to say.
TEST(XErrors, ARefusalAnsweredAsTheVideoEndsIsCountedToo) {
    XServer x("640x480x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    KeepXErrorsNonFatalFromTheStart();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    KeepXErrorsNonFatal();
    SDL_Window* window = SDL_CreateWindow("x errors", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const unsigned before = XErrorCount();
    ASSERT_TRUE(SendToAWindowThatIsGone(window));
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(XErrorCount(), before + 1) << "the refusal was read, and the program went on";
    SDL_Quit();
}

}  // namespace
}  // namespace voidrun
