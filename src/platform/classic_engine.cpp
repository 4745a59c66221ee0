// The Classic engine over an SDL surface: the back buffer rasterizes, SDL2_ttf supplies the text.
#include "platform/classic_engine.h"

#include <algorithm>
#include <optional>

#include "game/game_state.h"
#include "platform/text_runs.h"
#include "render/classic_back_buffer.h"

namespace voidrun {
namespace {

PixelLayout LayoutOf(const SDL_PixelFormat& format) {
    PixelLayout layout;
    layout.redShift = format.Rshift;
    layout.greenShift = format.Gshift;
    layout.blueShift = format.Bshift;
    layout.opaqueBits = format.Amask;
    return layout;
}

// A surface the back buffer can write straight into: 32 bits a pixel, no locking needed.
bool DirectlyDrawable(const SDL_Surface& surface) {
    return surface.format->BytesPerPixel == 4 && !SDL_MUSTLOCK(&surface) &&
           surface.format->Rloss == 0 && surface.format->Gloss == 0 && surface.format->Bloss == 0;
}

class ClassicEngine final : public DrawingOperations {
  public:
    ClassicEngine(SDL_Window* window, SDL_Surface* surface)
        : window_(window), fixedSurface_(surface), runs_(PixelLayout{}) {
        Bind();
    }
    ~ClassicEngine() override {
        if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
    }

    bool IsClassic() const override { return true; }

    void BeginFrame() override {
        Bind();
        if (!buffer_) return;
        if (target_->w == buffer_->Width() && target_->h == buffer_->Height()) {
            buffer_->Clear();
        } else {
            // A surface larger than the field: black around it too.
            SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
        }
    }

    void DrawTextAt(const std::string& text, int16_t x, int16_t y, uint32_t colour) override {
        if (!buffer_ || text.empty()) return;
        // Texts wholly outside the buffer are neither rendered nor kept.
        if (x >= buffer_->Width() || y >= buffer_->Height() || y + runs_.LineHeight() <= 0) return;
        buffer_->Blit(runs_.Find(text, colour), x, y);
    }

    float MeasureText(const std::string& text) override { return runs_.Measure(text); }

    void SetDrawColour(uint32_t colour) override {
        colour_ = colour;
        if (buffer_) buffer_->SetPenColour(colour);
    }

    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
        if (buffer_) buffer_->Line(x1, y1, x2, y2);
    }

    void DrawEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        if (buffer_) buffer_->Ellipse(left, top, right, bottom);
    }

    void EndFrame() override {
        SDL_Surface* surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : fixedSurface_;
        if (surface == nullptr) return;
        // A surface replaced since BeginFrame shows nothing of this frame; the next one redraws.
        if (shadow_ != nullptr && surface == screen_) {
            SDL_BlitSurface(shadow_, nullptr, surface, nullptr);
        }
        if (window_ != nullptr) SDL_UpdateWindowSurface(window_);
    }

  private:
    // Points the back buffer at the current surface. A window's surface is replaced when the
    // window changes size, so it is fetched afresh each frame (SDL hands back the same one while
    // it stays valid).
    void Bind() {
        SDL_Surface* surface = window_ != nullptr ? SDL_GetWindowSurface(window_) : fixedSurface_;
        if (surface == nullptr) {
            buffer_.reset();
            screen_ = nullptr;
            return;
        }
        if (surface == screen_ && buffer_ && surface->pixels == pixels_) return;
        screen_ = surface;
        pixels_ = surface->pixels;
        if (shadow_ != nullptr) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        target_ = surface;
        if (!DirectlyDrawable(*surface)) {
            // Some other pixel format: draw into a 32-bit image and convert it in the one copy.
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                     SDL_PIXELFORMAT_XRGB8888);
            if (shadow_ == nullptr) {
                buffer_.reset();
                return;
            }
            target_ = shadow_;
        }
        const int width = std::min(target_->w, static_cast<int>(kFieldWidth));
        const int height = std::min(target_->h, static_cast<int>(kFieldHeight));
        const PixelLayout layout = LayoutOf(*target_->format);
        runs_.SetLayout(layout);
        buffer_.emplace(static_cast<uint32_t*>(target_->pixels), width, height, target_->pitch,
                        layout);
        buffer_->SetPenColour(colour_);
    }

    SDL_Window* window_;
    SDL_Surface* fixedSurface_;
    SDL_Surface* screen_ = nullptr;  // the surface shown: the window's, or the fixed one
    void* pixels_ = nullptr;
    SDL_Surface* shadow_ = nullptr;  // 32-bit stand-in when the screen's format is another
    SDL_Surface* target_ = nullptr;  // what the back buffer writes into
    TextRuns runs_;
    std::optional<ClassicBackBuffer> buffer_;
    uint32_t colour_ = 0;  // the window-text colour, black, until a step sets one
};

}  // namespace

std::unique_ptr<DrawingOperations> CreateClassicEngine(SDL_Window* window) {
    return std::make_unique<ClassicEngine>(window, nullptr);
}

std::unique_ptr<DrawingOperations> CreateClassicEngine(SDL_Surface* surface) {
    return std::make_unique<ClassicEngine>(nullptr, surface);
}

}  // namespace voidrun
