// The lobby's SDL window: ImGui frames of its controls, drawn only when something changed.
#pragma once

#include <SDL.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lobby/lobby_controls.h"
#include "platform/imgui_sdl_renderer.h"
#include "platform/lobby_view.h"
#include "platform/sdl_event_loop.h"
#include "platform/sdl_gamepads.h"

struct ImGuiContext;

namespace voidrun {

class SdlLobbyWindow : public SdlEventTarget {
  public:
    // Creates the window hidden, sized and placed as `controls` say; `sink` runs the handlers.
    SdlLobbyWindow(LobbyControls& controls, LobbyEventSink& sink);
    ~SdlLobbyWindow() override;
    SdlLobbyWindow(const SdlLobbyWindow&) = delete;
    SdlLobbyWindow& operator=(const SdlLobbyWindow&) = delete;

    // False when SDL, the window or its renderer could not be set up; Error() says why.
    bool Ok() const { return renderer_ != nullptr; }
    const std::string& Error() const { return error_; }
    SDL_Window* Handle() const { return window_; }
    // The size of the screen the window opens on, twips.
    void ScreenSize(int32_t& width, int32_t& height) const;
    // Sleeps until an event comes or the next frame is due: a few milliseconds while a click is
    // settling, up to a second when nothing happens.
    void WaitForEvents();
    // Hides the window for good and hands nothing more to the handlers.
    void Retire();
    // Hides the window while a game runs; it shows again, where it was, once the controls say
    // it is visible. What was clicked but not yet handled is dropped.
    void Hide();

    void OnSdlEvent(const SDL_Event& event) override;
    void OnQuitRequest() override;
    // Draws a frame when one is due, and only then runs the handlers of what the frame saw.
    void AfterEvents() override;

  private:
    // Builds and presents one frame; the clicks it saw go to pending_. With `buttonsUp` the
    // frame shows the mouse buttons released whatever their state.
    void DrawFrame(bool doubleClick, bool buttonsUp = false);
    // Shows, hides, sizes and places the SDL window as the controls say.
    void ApplyWindowState();
    void RunHandlers();
    // Twips of the layout and window pixels, at the display's scale.
    int Pixels(int32_t twips) const;
    int32_t Twips(int pixels) const;

    LobbyControls& controls_;
    LobbyEventSink& sink_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    ImGuiContext* imgui_ = nullptr;
    std::unique_ptr<ImGuiSdlRenderer> imguiRenderer_;
    std::string error_;
    float scale_ = 1;         // window pixels per pixel at 96 dots per inch (DisplayScale)
    SdlGamepads pads_;        // they move ImGui's navigation
    bool padsShown_ = false;  // the pads were looked at since the window was last shown (or
                              // restored)

    LobbyViewState view_;
    std::deque<LobbyEvent> pending_;
    // Mouse presses and releases, fed to ImGui one a frame so that no click is lost.
    std::deque<SDL_Event> buttons_;
    LobbyControls drawn_;     // the controls as the last frame showed them
    bool inputSeen_ = false;  // an event came since the last frame
    int settleFrames_ = 0;    // frames still to draw after input, for ImGui to settle
    uint32_t lastFrameMs_ = 0;
    bool shown_ = false;
    bool placing_ = false;  // just shown: held to its place until the window manager framed it
    uint32_t placingSinceMs_ = 0;  // when it was shown, or framed since
    int placingLooks_ = 0;         // times the place was looked at since then
    bool placingFramed_ = false;   // the window manager has framed it since it was shown
    bool retired_ = false;
    bool headless_ = false;  // the dummy or offscreen video driver: no display
    WindowPlacement applied_;
};

}  // namespace voidrun
