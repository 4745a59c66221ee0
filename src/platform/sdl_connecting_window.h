// The small "Connecting..." window shown while a join waits for the host, with its Cancel button.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/imgui_sdl_renderer.h"
#include "platform/sdl_event_loop.h"

struct ImGuiContext;

namespace voidrun {

class SdlConnectingWindow : public SdlEventTarget {
  public:
    // Opens the window, centred, saying "Connecting to `gameName`..." (Windows-1252). `onCancel`
    // runs once when Cancel is clicked, Esc pressed or the close box used.
    SdlConnectingWindow(const std::string& gameName, std::function<void()> onCancel);
    ~SdlConnectingWindow() override;
    SdlConnectingWindow(const SdlConnectingWindow&) = delete;
    SdlConnectingWindow& operator=(const SdlConnectingWindow&) = delete;

    bool Ok() const { return drawing_ != nullptr; }
    SDL_Window* Handle() const { return window_; }
    // Hides the window for good; nothing more reaches `onCancel`.
    void Close();

    void OnSdlEvent(const SDL_Event& event) override;
    void OnQuitRequest() override;
    void AfterEvents() override;

  private:
    void Cancel();
    void Draw();

    std::string text_;
    std::function<void()> onCancel_;
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    bool videoStarted_ = false;
    bool platformStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<ImGuiSdlRenderer> drawing_;
    bool closed_ = false;
    bool cancelled_ = false;
    int settleFrames_ = 0;
    Uint32 lastFrameMs_ = 0;
};

}  // namespace voidrun
