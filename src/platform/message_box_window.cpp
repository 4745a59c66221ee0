// The message box window on SDL's software renderer, drawn with its own ImGui context.
#include "platform/message_box_window.h"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "platform/imgui_sdl_renderer.h"
#include "platform/imgui_window_look.h"
#include "platform/x11_errors.h"

namespace voidrun {

namespace {

// Shows a modal message box in a window of its own and blocks until it is answered.
// RunMessageBoxWindow creates a BoxWindow, whose constructor measures the text, sizes the window
// to it and starts SDL and a separate ImGui context; Ok tells whether that worked. Run then
// alternates between drawing a frame and handling events until one of them ends the box. The
// destructor undoes what was started and makes the caller's context current again. The sizes below
// are in pixels.
constexpr float kFontPixels = 13.0f;
constexpr float kMargin = 16.0f;
constexpr float kIconSize = 32.0f;
constexpr float kButtonWidth = 75.0f;
constexpr float kButtonHeight = 23.0f;
constexpr float kMinTextWidth = 160.0f;
constexpr float kMaxTextWidth = 480.0f;
// A frame is drawn at least this often, and a signal is noticed within it.
constexpr int kIdleWaitMs = 250;

// Everything one open box holds; released in reverse order, the caller's ImGui context restored.
class BoxWindow {
  public:
    BoxWindow(const std::string& title, const std::string& text, bool critical)
        : text_(text), critical_(critical), previous_(ImGui::GetCurrentContext()) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
        videoStarted_ = true;
        KeepXErrorsNonFatal();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        SetUpWindowLook(kFontPixels);
        ImGui::GetStyle().WindowBorderSize = 0;
        unsigned char* pixels = nullptr;
        int atlasWidth = 0;
        int atlasHeight = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
        ImFont* used = io.Fonts->Fonts[0];
        ImVec2 size =
            used->CalcTextSizeA(used->FontSize, kMaxTextWidth, kMaxTextWidth, text_.c_str());
        textWidth_ = std::clamp(size.x + 1, kMinTextWidth, kMaxTextWidth);
        size = used->CalcTextSizeA(used->FontSize, FLT_MAX, textWidth_, text_.c_str());
        const float iconSpace = critical_ ? kIconSize + kMargin : 0;
        const float textHeight = std::max(size.y, critical_ ? kIconSize : 0.0f);
        width_ = static_cast<int>(kMargin * 2 + iconSpace + textWidth_);
        height_ = static_cast<int>(kMargin * 3 + textHeight + kButtonHeight);

        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width_, height_, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
        if (window_ == nullptr) return;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) return;
        ImGui_ImplSDL2_InitForSDLRenderer(window_);
        platformStarted_ = true;
        drawing_ = std::make_unique<ImGuiSdlRenderer>(renderer_);
        if (!drawing_->CreateFontTexture()) drawing_.reset();
    }

    // The order matters: drawing_ and the SDL backend act on the current context, so the box's own
    // is made current first. The font texture must go before the renderer, and the renderer before
    // its window.
    ~BoxWindow() {
        if (context_ != nullptr) {
            ImGui::SetCurrentContext(context_);
            drawing_.reset();
            if (platformStarted_) ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(context_);
        }
        // Null is fine here; it leaves no context current, as before the box.
        ImGui::SetCurrentContext(previous_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    bool Ok() const { return drawing_ != nullptr; }

    // Draws first, then waits for input and drains the whole queue before drawing again. The OK
    // button is evaluated inside Draw, so its flag is checked right after it.
    BoxEnd Run() {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        const Uint32 id = SDL_GetWindowID(window_);
        for (;;) {
            Draw();
            if (okClicked_) return BoxEnd::Ok;
            SDL_Event event;
            if (!SDL_WaitEventTimeout(&event, kIdleWaitMs)) continue;
            do {
                // Quit and pad presses belong to no window, so they are tested before the filter
                // by window.
                if (event.type == SDL_QUIT) return BoxEnd::Quit;
                // A player on a pad alone closes it as a keyboard's Return or Esc would.
                if (event.type == SDL_CONTROLLERBUTTONDOWN && ClosesTheBox(event.cbutton.button)) {
                    return BoxEnd::Ok;
                }
                // In a do-while loop `continue` jumps to the condition, so the next event is
                // polled. The skipped one is dropped and not kept for the other window.
                if (!OwnEvent(event, id)) continue;  // another window's: held still
                if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    return BoxEnd::Ok;
                }
                if (event.type == SDL_KEYDOWN) {
                    const SDL_Keycode key = event.key.keysym.sym;
                    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
                        return BoxEnd::Ok;
                    }
                }
                // The backend feeds events to the current context, which has to be the box's.
                ImGui::SetCurrentContext(context_);
                ImGui_ImplSDL2_ProcessEvent(&event);
            } while (SDL_PollEvent(&event));
        }
    }

  private:
    static bool ClosesTheBox(Uint8 button) {
        return button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_B ||
               button == SDL_CONTROLLER_BUTTON_START;
    }

    // The window id sits in a different member for each kind of event, so the type decides which
    // one to read. Types not listed here, such as the mouse wheel or text input, are refused.
    static bool OwnEvent(const SDL_Event& event, Uint32 id) {
        switch (event.type) {
            case SDL_WINDOWEVENT:
                return event.window.windowID == id;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // The box holds the keyboard, whichever of the program's windows has the focus
                // (without a window manager a new window does not get it).
                return true;
            case SDL_MOUSEMOTION:
                return event.motion.windowID == id;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                return event.button.windowID == id;
            default:
                return false;
        }
    }

    void Draw() {
        ImGui::SetCurrentContext(context_);
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        // SDL reports the mouse relative to the window it is over, so the position is used only
        // when that is this one. It must be set before NewFrame, which reads it.
        if (SDL_GetMouseFocus() == window_) {
            io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
        }
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##box", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        float textLeft = kMargin;
        if (critical_) {
            // The critical icon: a red disc with a white cross.
            ImDrawList* draw = ImGui::GetWindowDrawList();
            // The icon fills pixels 16 to 48 both ways, with its centre at (32, 32).
            const ImVec2 centre{kMargin + kIconSize / 2, kMargin + kIconSize / 2};
            draw->AddCircleFilled(centre, kIconSize / 2, IM_COL32(200, 30, 30, 255), 32);
            const float arm = kIconSize / 5;
            const ImU32 white = IM_COL32(255, 255, 255, 255);
            draw->AddLine({centre.x - arm, centre.y - arm}, {centre.x + arm, centre.y + arm}, white,
                          3);
            draw->AddLine({centre.x - arm, centre.y + arm}, {centre.x + arm, centre.y - arm}, white,
                          3);
            textLeft += kIconSize + kMargin;
        }
        ImGui::SetCursorPos({textLeft, kMargin});
        // Wraps at the width the constructor measured, so the lines break as they did when the
        // height was computed.
        ImGui::PushTextWrapPos(textLeft + textWidth_);
        ImGui::TextUnformatted(text_.c_str());
        ImGui::PopTextWrapPos();
        // Centred across, one margin above the lower edge: in a box of 280 by 84 the button starts
        // at (102.5, 45).
        ImGui::SetCursorPos({(static_cast<float>(width_) - kButtonWidth) / 2,
                             static_cast<float>(height_) - kMargin - kButtonHeight});
        if (ImGui::Button("OK", {kButtonWidth, kButtonHeight})) okClicked_ = true;
        ImGui::End();
        ImGui::Render();
        SDL_SetRenderDrawColor(renderer_, 240, 240, 240, 255);
        SDL_RenderClear(renderer_);
        // ImGui::Render has to come first, as it completes the draw data, and the clear must
        // precede this call or it would wipe the box.
        drawing_->Render(ImGui::GetDrawData());
        SDL_RenderPresent(renderer_);
    }

    std::string text_;
    bool critical_;
    // Read before the box creates its own context, so that the caller's is the one restored.
    ImGuiContext* previous_;
    ImGuiContext* context_ = nullptr;
    bool videoStarted_ = false;
    bool platformStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<ImGuiSdlRenderer> drawing_;
    float textWidth_ = kMinTextWidth;
    int width_ = 0;
    int height_ = 0;
    bool okClicked_ = false;
};

}  // namespace

// On both returns the destructor of `box` cleans up, including after a start that failed halfway.
BoxEnd RunMessageBoxWindow(const std::string& title, const std::string& text, bool critical) {
    BoxWindow box(title, text, critical);
    if (!box.Ok()) return BoxEnd::NotShown;
    return box.Run();
}

}  // namespace voidrun
