// The Classic engine over an SDL surface: the back buffer rasterizes, SDL2_ttf supplies the text.
#include "platform/classic_engine.h"

#include <optional>

#include "game/game_state.h"
#include "platform/text_runs.h"
#include "render/classic_back_buffer.h"
#include "render/field_placement.h"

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
        if (field_ != nullptr) SDL_FreeSurface(field_);
    }

    bool IsClassic() const override { return true; }

    void BeginFrame() override {
        Bind();
        if (buffer_) buffer_->Clear();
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
        if (field_ != nullptr && surface == screen_) {
            if (placement_.pixelForPixel) {
                SDL_BlitSurface(field_, nullptr, surface, nullptr);
            } else {
                // The one image scaled as a whole, nearest pixel, into its place.
                const PixelBox& box = placement_.field;
                SDL_Rect to{box.x, box.y, box.width, box.height};
                SDL_BlitScaled(field_, nullptr, surface, &to);
            }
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
        if (surface == screen_ && buffer_ && surface->pixels == pixels_ &&
            surface->w == screenWidth_ && surface->h == screenHeight_) {
            return;
        }
        screen_ = surface;
        pixels_ = surface->pixels;
        screenWidth_ = surface->w;
        screenHeight_ = surface->h;
        placement_ = PlaceField(surface->w, surface->h, kFieldWidth, kFieldHeight);
        SDL_Surface* target = surface;
        if (!placement_.pixelForPixel || !DirectlyDrawable(*surface)) {
            // A window of another size, or another pixel format: the field is drawn into an
            // image of its own, which the frame's one copy scales or converts. The bars around
            // it are painted now, once: nothing else ever draws there.
            if (field_ == nullptr) {
                field_ = SDL_CreateRGBSurfaceWithFormat(0, kFieldWidth, kFieldHeight, 32,
                                                        SDL_PIXELFORMAT_XRGB8888);
            }
            if (field_ == nullptr) {
                buffer_.reset();
                return;
            }
            target = field_;
            PaintBars(*surface);
        } else if (field_ != nullptr) {
            SDL_FreeSurface(field_);
            field_ = nullptr;
        }
        const PixelLayout layout = LayoutOf(*target->format);
        runs_.SetLayout(layout);
        buffer_.emplace(static_cast<uint32_t*>(target->pixels), kFieldWidth, kFieldHeight,
                        target->pitch, layout);
        buffer_->SetPenColour(colour_);
    }

    // Black around the field, and the thin lines that mark its edge.
    void PaintBars(SDL_Surface& surface) const {
        if (placement_.pixelForPixel) return;
        SDL_FillRect(&surface, nullptr, SDL_MapRGB(surface.format, 0, 0, 0));
        const Uint32 edge = SDL_MapRGB(surface.format, (kFieldEdgeRgb >> 16) & 0xFF,
                                       (kFieldEdgeRgb >> 8) & 0xFF, kFieldEdgeRgb & 0xFF);
        for (const PixelBox& line : placement_.edges) {
            const SDL_Rect rect{line.x, line.y, line.width, line.height};
            SDL_FillRect(&surface, &rect, edge);
        }
    }

    SDL_Window* window_;
    SDL_Surface* fixedSurface_;
    SDL_Surface* screen_ = nullptr;  // the surface shown: the window's, or the fixed one
    void* pixels_ = nullptr;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    FieldPlacement placement_;
    // The field's own 32-bit image, when it cannot be drawn straight into the screen's surface.
    SDL_Surface* field_ = nullptr;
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
