// The SDL game window: an 800 x 600 client area, its events, minimised state and cursor.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/services.h"

namespace voidrun {

class SdlGameWindow : public WindowSystem {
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
    void SetInputSink(InputSink* sink) { sink_ = sink; }

    void DoEvents() override;
    void ShowCursor(bool show) override;
    bool IsMinimised() override;
    void WaitUntilTick(int32_t tick) override;
    void ShowWindow() override;

  private:
    // Hands one event to the input sink.
    void Dispatch(const SDL_Event& event);

    SDL_Window* window_ = nullptr;
    InputSink* sink_ = nullptr;
    std::string error_;
};

}  // namespace voidrun
