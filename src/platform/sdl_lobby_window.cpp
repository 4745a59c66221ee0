// The lobby window on SDL's software renderer with Dear ImGui's SDL2 platform side.
#include "platform/sdl_lobby_window.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lobby/lobby_layout.h"
#include "lobby/window_place.h"
#include "platform/codepage_1252.h"
#include "platform/display_scale.h"
#include "platform/gamepad_navigation.h"
#include "platform/imgui_window_look.h"
#include "platform/x11_errors.h"

namespace voidrun {

namespace {

// Arial 8.25 points at 96 dots per inch.
constexpr float kFontPixels = 11.0f;
// After input, ImGui needs a few frames to see a press, its release and the new hover state.
constexpr int kSettleFrames = 3;
// With nothing happening a frame is drawn this often all the same.
constexpr uint32_t kIdleFrameMs = 1000;
constexpr int kSettleWaitMs = 15;
// How long a window that has just been shown (or framed) is held to its place at least before a
// window manager that keeps it elsewhere (or none that frames it) has its way, and the least
// number of looks at it meanwhile.
constexpr uint32_t kPlacingMs = 5000;
constexpr int kPlacingLooks = 10;
// The longest sleep without a display, so that a signal still ends the lobby promptly.
constexpr int kHeadlessWaitMs = 50;

bool IsInput(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_WINDOWEVENT:
            return true;
        default:
            return false;
    }
}

// Every display's place on the screen, the first display first, twips.
std::vector<TwipRect> DisplayRects() {
    std::vector<TwipRect> rects;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        rects.push_back({bounds.x * kTwipsPerPixel, bounds.y * kTwipsPerPixel,
                         bounds.w * kTwipsPerPixel, bounds.h * kTwipsPerPixel});
    }
    return rects;
}

// Whether a window manager has put its frame around the window and told its size.
bool Framed(SDL_Window* window) {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    return top != 0 || left != 0 || bottom != 0 || right != 0;
}

}  // namespace

SdlLobbyWindow::SdlLobbyWindow(LobbyControls& controls, LobbyEventSink& sink)
    : controls_(controls), sink_(sink) {
    // The software renderer draws into the window surface; without a GPU an OpenGL-backed
    // surface would cost a large part of a core for every frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = SDL_GetError();
        return;
    }
    KeepXErrorsNonFatal();
    window_ = SDL_CreateWindow(Cp1252ToUtf8(controls_.caption).c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, Pixels(controls_.window.width),
                               Pixels(controls_.window.height), SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    // Every length of the window follows the display's density; the window opens at its size.
    scale_ = DisplayScale(window_);
    view_.scale = scale_;
    SDL_SetWindowSize(window_, Pixels(controls_.window.width), Pixels(controls_.window.height));
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        error_ = SDL_GetError();
        return;
    }
    IMGUI_CHECKVERSION();
    imgui_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the column widths live in settings.ini
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // a blinking cursor would need a frame every blink
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    SetUpWindowLook(kFontPixels * scale_);
    ImGui::GetStyle().ItemSpacing = {4, 2};
    ImGui::GetStyle().ScaleAllSizes(scale_);
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    imguiRenderer_ = std::make_unique<ImGuiSdlRenderer>(renderer_);
    if (!imguiRenderer_->CreateFontTexture()) {
        error_ = SDL_GetError();
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return;
    }
    applied_ = controls_.window;
    const char* driver = SDL_GetCurrentVideoDriver();
    headless_ = driver != nullptr &&
                (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

SdlLobbyWindow::~SdlLobbyWindow() {
    if (imgui_ != nullptr) {
        ImGui::SetCurrentContext(imgui_);
        imguiRenderer_.reset();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(imgui_);
    }
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlLobbyWindow::ScreenSize(int32_t& width, int32_t& height) const {
    SDL_Rect bounds{0, 0, 1024, 768};
    const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
    width = Twips(bounds.w);
    height = Twips(bounds.h);
}

int SdlLobbyWindow::Pixels(int32_t twips) const {
    return static_cast<int>(std::floor(static_cast<float>(twips) * scale_ / kTwipsPerPixel));
}

int32_t SdlLobbyWindow::Twips(int pixels) const {
    return static_cast<int32_t>(std::lround(static_cast<float>(pixels) * kTwipsPerPixel / scale_));
}

void SdlLobbyWindow::WaitForEvents() {
    const bool busy = settleFrames_ > 0 || !buttons_.empty() || !(controls_ == drawn_) || placing_;
    const uint32_t sinceFrame = SDL_GetTicks() - lastFrameMs_;
    const int idle = sinceFrame >= kIdleFrameMs ? 0 : static_cast<int>(kIdleFrameMs - sinceFrame);
    const int timeout = busy ? kSettleWaitMs : idle;
    // Without a display (the dummy driver) SDL's wait polls every millisecond; nothing but a
    // signal can come there, so a plain sleep does.
    if (headless_) {
        SDL_Delay(static_cast<Uint32>(std::min(timeout, kHeadlessWaitMs)));
        return;
    }
    SDL_WaitEventTimeout(nullptr, timeout);
}

void SdlLobbyWindow::Retire() {
    retired_ = true;
    pending_.clear();
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void SdlLobbyWindow::Hide() {
    pending_.clear();
    buttons_.clear();
    if (window_ != nullptr && shown_) SDL_HideWindow(window_);
    shown_ = false;
}

void SdlLobbyWindow::OnSdlEvent(const SDL_Event& event) {
    if (retired_) return;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        pending_.push_back(LobbyEvent::Form_Unload);
        return;
    }
    if (pads_.OnSdlEvent(event)) {
        // A resting stick trembles around its centre: only a lean that the navigation acts on
        // asks for frames.
        if (event.type != SDL_CONTROLLERAXISMOTION || GamepadNavigationHeld(pads_)) {
            inputSeen_ = true;
        }
        return;
    }
    if (IsInput(event)) inputSeen_ = true;
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        buttons_.push_back(event);
        return;
    }
    ImGui::SetCurrentContext(imgui_);
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void SdlLobbyWindow::OnQuitRequest() {
    if (!retired_) pending_.push_back(LobbyEvent::Form_Unload);
}

void SdlLobbyWindow::ApplyWindowState() {
    if (controls_.visible && !shown_) {
        // A place saved on a display that is not there now opens on the first one instead.
        controls_.window = ReachablePlace(controls_.window, DisplayRects());
        SDL_SetWindowSize(window_, Pixels(controls_.window.width), Pixels(controls_.window.height));
        SDL_SetWindowPosition(window_, Pixels(controls_.window.left), Pixels(controls_.window.top));
        SDL_ShowWindow(window_);
        shown_ = true;
        applied_ = controls_.window;
        placing_ = true;
        placingSinceMs_ = SDL_GetTicks();
        placingLooks_ = 0;
        placingFramed_ = false;
    } else if (!controls_.visible && shown_) {
        SDL_HideWindow(window_);
        shown_ = false;
    }
    if (!shown_) return;
    if (controls_.window.width != applied_.width || controls_.window.height != applied_.height) {
        SDL_SetWindowSize(window_, Pixels(controls_.window.width), Pixels(controls_.window.height));
    }
    if (controls_.window.left != applied_.left || controls_.window.top != applied_.top) {
        SDL_SetWindowPosition(window_, Pixels(controls_.window.left), Pixels(controls_.window.top));
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (placing_) {
        // A window manager puts its frame where a new window asked to be, so the client area
        // lands one frame edge off; once it has told SDL its frame, the same request puts the
        // client area itself there. Until the window is framed and in its place it is held
        // there, and where it stands meanwhile is not taken for a move: saved, such a place
        // would creep by the frame's edge at every start. That may take long: a box opened at
        // once (the list server cannot be reached) runs its own loop and no look comes here
        // until it closes. Only a window manager that keeps the window elsewhere for a while
        // and many looks (or none that frames it) ends the hold otherwise.
        const uint32_t now = SDL_GetTicks();
        const bool framed = Framed(window_);
        if (framed && !placingFramed_) {
            placingFramed_ = true;
            placingSinceMs_ = now;
            placingLooks_ = 0;
        }
        ++placingLooks_;
        const bool there = x == Pixels(controls_.window.left) && y == Pixels(controls_.window.top);
        const bool givenUp = now - placingSinceMs_ >= kPlacingMs && placingLooks_ >= kPlacingLooks;
        if (!(there && framed) && !givenUp) {
            if (!there) {
                SDL_SetWindowPosition(window_, Pixels(controls_.window.left),
                                      Pixels(controls_.window.top));
            }
            controls_.minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
            applied_ = controls_.window;
            return;
        }
        placing_ = false;
    }
    // Where the window manager moved the window is where it is saved.
    if (x != Pixels(controls_.window.left)) controls_.window.left = Twips(x);
    if (y != Pixels(controls_.window.top)) controls_.window.top = Twips(y);
    controls_.minimised = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    applied_ = controls_.window;
}

void SdlLobbyWindow::DrawFrame(bool doubleClick, bool buttonsUp) {
    ImGui::SetCurrentContext(imgui_);
    ImGuiIO& io = ImGui::GetIO();
    // This version's SDL2 platform side would open the first pad anew at every frame and read
    // that one alone: it does not see the flag, and every pad goes in below.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL2_NewFrame();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    FeedGamepadNavigation(pads_, io);
    // The buttons' state is read when the frame starts; a press already under way can be held
    // back for one frame, so that ImGui first sees where the pointer is.
    if (buttonsUp) {
        for (bool& down : io.MouseDown) down = false;
    }
    // The platform side reads the pointer from SDL's global mouse state, which SDL refreshes
    // only on raw input events (none come from a pointer moved through XTEST, for one); the
    // window's own mouse state follows every motion event.
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() == window_)
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    ImGui::NewFrame();
    std::vector<LobbyEvent> clicked;
    DrawLobbyControls(controls_, view_, doubleClick, clicked);
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    imguiRenderer_->Render(ImGui::GetDrawData());
    SDL_RenderPresent(renderer_);
    pending_.insert(pending_.end(), clicked.begin(), clicked.end());
    drawn_ = controls_;
    lastFrameMs_ = SDL_GetTicks();
}

void SdlLobbyWindow::AfterEvents() {
    if (retired_ || !Ok()) return;
    ApplyWindowState();
    if (!shown_ || controls_.minimised) padsShown_ = false;
    if (shown_ && !controls_.minimised) {
        // What the pads hold now, also when a box's own loop took their events meanwhile. A
        // pad's held d-pad repeats its move and its stick scrolls only while frames come.
        pads_.Refresh();
        if (!padsShown_) pads_.IgnoreHeld();
        padsShown_ = true;
        if (inputSeen_ || GamepadNavigationHeld(pads_)) settleFrames_ = kSettleFrames;
        inputSeen_ = false;
        const bool due = SDL_GetTicks() - lastFrameMs_ >= kIdleFrameMs;
        if (!buttons_.empty() || settleFrames_ > 0 || due || !(controls_ == drawn_)) {
            // One mouse press or release per frame, so that ImGui sees every click.
            do {
                bool doubleClick = false;
                if (!buttons_.empty()) {
                    const SDL_Event button = buttons_.front();
                    buttons_.pop_front();
                    // ImGui takes a press only on what the pointer already hovered in an
                    // earlier frame (a column border, for one): draw that frame first.
                    if (button.type == SDL_MOUSEBUTTONDOWN) DrawFrame(false, true);
                    doubleClick = button.type == SDL_MOUSEBUTTONDOWN &&
                                  button.button.button == SDL_BUTTON_LEFT &&
                                  button.button.clicks >= 2;
                    ImGui::SetCurrentContext(imgui_);
                    ImGui_ImplSDL2_ProcessEvent(&button);
                }
                DrawFrame(doubleClick);
            } while (!buttons_.empty());
            if (settleFrames_ > 0) --settleFrames_;
        }
    }
    RunHandlers();
}

void SdlLobbyWindow::RunHandlers() {
    // A handler may wait and call DoEvents, which comes back here: take each event off the
    // queue before its handler runs.
    while (!pending_.empty() && !retired_) {
        const LobbyEvent event = pending_.front();
        pending_.pop_front();
        sink_.OnLobbyEvent(event);
    }
}

}  // namespace voidrun
