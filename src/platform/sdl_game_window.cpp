// The game window on SDL: created hidden, shown once the game starts, events turned into keys.
#include "platform/sdl_game_window.h"

#include <cstdlib>
#include <cstring>

#include "platform/codepage_1252.h"
#include "platform/key_codes.h"

namespace voidrun {

SdlGameWindow::SdlGameWindow(const std::string& caption, int width, int height, bool fullscreen) {
    // Software presentation: the window surface is our back buffer, and one update a frame
    // copies it to the screen. The default OpenGL-backed surface costs most of a core
    // without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SDL_GetError();
        return;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    window_ = SDL_CreateWindow(Cp1252ToUtf8(caption).c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (window_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    SDL_StartTextInput();
}

SdlGameWindow::~SdlGameWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlGameWindow::SetInputSink(InputSink* sink) {
    sink_ = sink;
    padKeys_.Adopt(pads_);
}

void SdlGameWindow::OnQuitRequest() {
    if (sink_ != nullptr) sink_->OnClose();
}

void SdlGameWindow::OnSdlEvent(const SDL_Event& event) {
    const bool padEvent = pads_.OnSdlEvent(event);
    if (sink_ == nullptr) return;
    if (padEvent) {
        padKeys_.OnPadEvent(event, pads_, *sink_);
        return;
    }
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) sink_->OnClose();
            break;
        case SDL_KEYDOWN:
            if (const int key = VirtualKeyFromSdl(event.key.keysym.sym)) sink_->OnKeyDown(key);
            break;
        case SDL_KEYUP:
            if (const int key = VirtualKeyFromSdl(event.key.keysym.sym)) sink_->OnKeyUp(key);
            break;
        case SDL_TEXTINPUT:
            for (const char c : Utf8ToCp1252(event.text.text)) {
                sink_->OnCharacter(static_cast<uint8_t>(c));
            }
            break;
        default:
            break;
    }
}

void SdlGameWindow::ShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlGameWindow::IsMinimised() {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlGameWindow::ShowWindow() {
    if (window_ != nullptr) SDL_ShowWindow(window_);
}

bool SdlGameWindow::CanBeSeen() {
    static const bool forced = std::getenv("VOIDRUN_FORCE_DRAWING") != nullptr;
    if (forced) return true;
    if (window_ == nullptr) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0) return false;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) == 0;
}

}  // namespace voidrun
