// The game window on SDL: created hidden, shown once the game starts, events turned into keys.
#include "platform/sdl_game_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/game_state.h"
#include "platform/codepage_1252.h"
#include "platform/key_codes.h"
#include "platform/x11_errors.h"

namespace voidrun {

namespace {

// Below this the field's texts could no longer be read at all.
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 150;

// Alt+Enter and F11: the window's own keys, which the game never sees.
bool IsFullScreenKey(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    return sym == SDLK_F11 ||
           ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0);
}

}  // namespace

SdlGameWindow::SdlGameWindow(const std::string& caption, int width, int height, bool fullscreen) {
    // Software presentation: the window surface is our back buffer, and one update a frame
    // copies it to the screen. The default OpenGL-backed surface costs most of a core
    // without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SDL_GetError();
        return;
    }
    KeepXErrorsNonFatal();
    // The engines scale the field to whatever size the window is given.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // A size kept from a larger screen opens no larger than this one; the field's own size
    // always opens as it is.
    SDL_Rect usable{0, 0, width, height};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, std::max(usable.w, static_cast<int>(kFieldWidth)));
        height = std::min(height, std::max(usable.h, static_cast<int>(kFieldHeight)));
    }
    window_ = SDL_CreateWindow(Cp1252ToUtf8(caption).c_str(), SDL_WINDOWPOS_UNDEFINED,
                               SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (window_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    SDL_SetWindowMinimumSize(window_, kMinimumWidth, kMinimumHeight);
    SDL_GetWindowSize(window_, &plain_.width, &plain_.height);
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
    if (event.type == SDL_WINDOWEVENT) OnWindowEvent(event.window);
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
            if (IsFullScreenKey(event.key)) {
                if (event.key.repeat == 0) ToggleFullScreen();
                break;
            }
            if (const int key = VirtualKeyFromSdl(event.key.keysym.sym)) sink_->OnKeyDown(key);
            break;
        case SDL_KEYUP:
            if (IsFullScreenKey(event.key)) break;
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

void SdlGameWindow::OnWindowEvent(const SDL_WindowEvent& event) {
    if (event.event != SDL_WINDOWEVENT_SIZE_CHANGED && event.event != SDL_WINDOWEVENT_MAXIMIZED &&
        event.event != SDL_WINDOWEVENT_RESTORED) {
        return;
    }
    if (IsFullScreen()) return;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    plain_.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    if ((flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0) {
        SDL_GetWindowSize(window_, &plain_.width, &plain_.height);
    }
}

bool SdlGameWindow::IsFullScreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SdlGameWindow::ToggleFullScreen() {
    if (window_ == nullptr) return;
    const bool full = !IsFullScreen();
    if (SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
}

PlainWindowSize SdlGameWindow::PlainSize() const {
    return plain_;
}

void SdlGameWindow::ShowCursor(bool show) {
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlGameWindow::IsMinimised() {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlGameWindow::ShowWindow() {
    if (window_ == nullptr) return;
    SDL_ShowWindow(window_);
    if (maximiseWhenShown_) {
        maximiseWhenShown_ = false;
        SDL_MaximizeWindow(window_);
    }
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
