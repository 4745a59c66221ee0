// The SDL game window: an 800 x 600 client area, its events, minimised state and cursor.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/gamepad_keys.h"
#include "platform/sdl_event_loop.h"
#include "platform/sdl_gamepads.h"
#include "platform/services.h"

namespace voidrun {

class SdlGameWindow : public WindowSystem, public SdlEventTarget {
  public:
    // Creates the window hidden, with a client area of `width` x `height`.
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
    SDL_Window* window_ = nullptr;
    InputSink* sink_ = nullptr;
    std::string error_;
    SdlGamepads pads_;
    GamepadKeys padKeys_;
};

}  // namespace voidrun
