// The SDL game window: resizable, full screen at a key, its events, minimised state and cursor.
#pragma once

#include <SDL.h>

#include <string>

#include "base/services.h"
#include "platform/gamepad_keys.h"
#include "platform/sdl_event_loop.h"
#include "platform/sdl_gamepads.h"

namespace voidrun {

// The size a window had when it was neither full screen nor maximised, and whether it was
// maximised.
struct PlainWindowSize {
    int width = 0;
    int height = 0;
    bool maximised = false;
    bool operator==(const PlainWindowSize&) const = default;
};

class SdlGameWindow : public WindowSystem, public SdlEventTarget {
  public:
    // Creates the window hidden and resizable, with a client area of `width` x `height` (no
    // larger than the display's usable area).
    SdlGameWindow(const std::string& caption, int width, int height, bool fullscreen);
    ~SdlGameWindow() override;
    SdlGameWindow(const SdlGameWindow&) = delete;
    SdlGameWindow& operator=(const SdlGameWindow&) = delete;

    // False when SDL or the window could not be set up; Error() says why.
    bool Ok() const { return window_ != nullptr; }
    const std::string& Error() const { return error_; }
    SDL_Window* Handle() const { return window_; }
    // Where keys and the close go from now on.
    void SetInputSink(InputSink* sink);

    // The window is maximised when it is first shown.
    void MaximiseWhenShown() { maximiseWhenShown_ = true; }
    // Between full screen at the desktop's resolution (no change of video mode, no cursor) and
    // the window as it was; Alt+Enter and F11 call this.
    void ToggleFullScreen();
    bool IsFullScreen() const;
    // The window's size as the player last left it outside full screen and maximised.
    PlainWindowSize PlainSize() const;

    void ShowCursor(bool show) override;
    bool IsMinimised() override;
    void ShowWindow() override;
    // False under the dummy video driver and while the window is hidden, unless
    // VOIDRUN_FORCE_DRAWING is set (to compare the cost of drawing on a host nobody watches).
    bool CanBeSeen() override;

    // Turns this window's events, and the pads' ones, into the input sink's key, character and
    // close calls.
    void OnSdlEvent(const SDL_Event& event) override;
    void OnQuitRequest() override;

  private:
    // Notes the plain size and the maximised state as the window system changes them.
    void OnWindowEvent(const SDL_WindowEvent& event);

    SDL_Window* window_ = nullptr;
    bool maximiseWhenShown_ = false;
    PlainWindowSize plain_;
    InputSink* sink_ = nullptr;
    std::string error_;
    SdlGamepads pads_;
    GamepadKeys padKeys_;
};

}  // namespace voidrun
