// The "Connecting..." window on SDL's software renderer, drawn with its own ImGui context.
#include "platform/sdl_connecting_window.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <utility>

#include "platform/codepage_1252.h"
#include "platform/imgui_window_look.h"
#include "platform/x11_errors.h"

namespace voidrun {

namespace {

constexpr float kFontPixels = 13.0f;
constexpr float kMargin = 16.0f;
constexpr float kButtonWidth = 75.0f;
constexpr float kButtonHeight = 23.0f;
constexpr int kWidth = 320;
constexpr int kHeight = static_cast<int>(kMargin * 3 + 16 + kButtonHeight);
// After input, ImGui needs a few frames to see a press, its release and the new hover state.
constexpr int kSettleFrames = 3;
// With nothing happening a frame is drawn this often all the same.
constexpr Uint32 kIdleFrameMs = 500;

// The window's own ImGui context is current while it lives; the one before comes back after.
class ContextScope {
  public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

  private:
    ImGuiContext* previous_;
};

}  // namespace

SdlConnectingWindow::SdlConnectingWindow(const std::string& gameName,
                                         std::function<void()> onCancel)
    : text_(Cp1252ToUtf8("Connecting to " + gameName + "...")),
      onCancel_(std::move(onCancel)),
      previous_(ImGui::GetCurrentContext()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
    videoStarted_ = true;
    KeepXErrorsNonFatal();
    context_ = ImGui::CreateContext();
    ContextScope scope(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    SetUpWindowLook(kFontPixels);
    ImGui::GetStyle().WindowBorderSize = 0;
    window_ = SDL_CreateWindow("Connecting...", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kWidth, kHeight, 0);
    if (window_ == nullptr) return;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return;
    ImGui_ImplSDL2_InitForSDLRenderer(window_);
    platformStarted_ = true;
    drawing_ = std::make_unique<ImGuiSdlRenderer>(renderer_);
    if (!drawing_->CreateFontTexture()) {
        drawing_.reset();
        return;
    }
    SDL_RaiseWindow(window_);
    settleFrames_ = kSettleFrames;
    Draw();
}

SdlConnectingWindow::~SdlConnectingWindow() {
    if (context_ != nullptr) {
        ImGui::SetCurrentContext(context_);
        drawing_.reset();
        if (platformStarted_) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
    }
    ImGui::SetCurrentContext(previous_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlConnectingWindow::Close() {
    closed_ = true;
    if (window_ != nullptr) SDL_HideWindow(window_);
}

void SdlConnectingWindow::Cancel() {
    if (closed_ || cancelled_) return;
    cancelled_ = true;
    if (onCancel_) onCancel_();
}

void SdlConnectingWindow::OnSdlEvent(const SDL_Event& event) {
    if (closed_ || !Ok()) return;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        Cancel();
        return;
    }
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
        Cancel();
        return;
    }
    settleFrames_ = kSettleFrames;
    ContextScope scope(context_);
    ImGui_ImplSDL2_ProcessEvent(&event);
}

void SdlConnectingWindow::OnQuitRequest() {
    // A request to end the program ends the join too; the lobby then ends as well.
    Cancel();
}

void SdlConnectingWindow::AfterEvents() {
    if (closed_ || !Ok()) return;
    if (settleFrames_ > 0 || SDL_GetTicks() - lastFrameMs_ >= kIdleFrameMs) {
        Draw();
        if (settleFrames_ > 0) --settleFrames_;
    }
}

void SdlConnectingWindow::Draw() {
    ContextScope scope(context_);
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    if (SDL_GetMouseFocus() == window_) {
        io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##connecting", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::SetCursorPos({kMargin, kMargin});
    ImGui::TextUnformatted(text_.c_str());
    ImGui::SetCursorPos({(static_cast<float>(kWidth) - kButtonWidth) / 2,
                         static_cast<float>(kHeight) - kMargin - kButtonHeight});
    const bool cancel = ImGui::Button("Cancel", {kButtonWidth, kButtonHeight});
    ImGui::End();
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer_, 240, 240, 240, 255);
    SDL_RenderClear(renderer_);
    drawing_->Render(ImGui::GetDrawData());
    SDL_RenderPresent(renderer_);
    lastFrameMs_ = SDL_GetTicks();
    if (cancel) Cancel();
}

}  // namespace voidrun
