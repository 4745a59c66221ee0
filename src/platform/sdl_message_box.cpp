// Message boxes: "title: text" on stderr, and the program's own modal box where a display exists.
#include "platform/sdl_message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/codepage_1252.h"
#include "platform/message_box_window.h"

namespace voidrun {

namespace {

// The dummy and offscreen drivers have no screen to show a box on; with them, or with no
// display at all, the box would either fail or wait for a click nobody can give.
bool HasDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) {
        return false;
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

}  // namespace

void SdlMessageBoxes::ShowMessage(const std::string& title, const std::string& text,
                                  MessageIcon icon) {
    const std::string utf8Title = Cp1252ToUtf8(title);
    const std::string utf8Text = Cp1252ToUtf8(text);
    std::fprintf(stderr, "%s: %s\n", utf8Title.c_str(), utf8Text.c_str());
    std::fflush(stderr);
    if (!HasDisplay()) return;
    // SDL's own X11 box needs the server's core fonts and holds signals off until OK; this one
    // is drawn like the lobby and gives way to a quit request.
    if (RunMessageBoxWindow(utf8Title, utf8Text, icon == MessageIcon::Critical) == BoxEnd::Quit) {
        // The box ends as if OK was clicked; the request goes on to whoever ends the program.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

}  // namespace voidrun
