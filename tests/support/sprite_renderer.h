// A headless stage for the accelerated engine: SDL's software renderer over an 800 x 600
// surface, and a folder of small sprite bitmaps whose colours survive 16-bit storage exactly.
#pragma once

#include <SDL.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "temp_folder.h"

namespace voidrun::testing {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// Whether `a` is `b` within the rounding of a renderer's colour arithmetic (SDL's software
// renderer multiplies by 255 and divides by 256).
inline bool Near(Rgb a, Rgb b, int tolerance = 2) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

// Colours whose channels are 5-bit values widened back to 8 bits, so they read back unchanged.
constexpr Rgb kShipColour{198, 132, 66};
constexpr Rgb kShieldColour{66, 66, 66};
constexpr Rgb kHostBulletColour{255, 132, 0};
constexpr Rgb kOtherBulletColour{0, 132, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Writes a 24-bit BMP of `width` x `height` whose pixel (x, y) is `pixel(x, y)`.
inline bool WriteBmp(const std::filesystem::path& path, int width, int height,
                     const std::function<Rgb(int, int)>& pixel) {
    SDL_Surface* image =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_BGR24);
    if (image == nullptr) return false;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(image->pixels) + y * image->pitch;
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    const bool saved = SDL_SaveBMP(image, path.string().c_str()) == 0;
    SDL_FreeSurface(image);
    return saved;
}

// A temporary folder holding the five sprite images: the ship with a white (keyed-out) 8 x 8
// corner at its top left, the other ship plain, two bullets of their own colours.
class SpriteFolder {
  public:
    SpriteFolder() {
        const std::filesystem::path& path = folder_.Path();
        auto plain = [](Rgb c) { return [c](int, int) { return c; }; };
        ok_ = WriteBmp(path / "shield.bmp", 32, 32, plain(kShieldColour)) &&
              WriteBmp(path / "ship.bmp", 32, 32,
                       [](int x, int y) { return x < 8 && y < 8 ? kWhite : kShipColour; }) &&
              WriteBmp(path / "ship3.bmp", 32, 32, plain(kShipColour)) &&
              WriteBmp(path / "bullet2.bmp", 8, 8, plain(kHostBulletColour)) &&
              WriteBmp(path / "bullet.bmp", 8, 8, plain(kOtherBulletColour));
    }
    bool Ok() const { return ok_; }
    const std::filesystem::path& Path() const { return folder_.Path(); }

  private:
    TempFolder folder_{"sprites"};
    bool ok_ = false;
};

// SDL's software renderer drawing into an ARGB surface (800 x 600 unless given), read back pixel
// by pixel.
class SoftwareStage {
  public:
    explicit SoftwareStage(int width = 800, int height = 600) {
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (surface_ != nullptr) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~SoftwareStage() {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (surface_ != nullptr) SDL_FreeSurface(surface_);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    SoftwareStage(const SoftwareStage&) = delete;
    SoftwareStage& operator=(const SoftwareStage&) = delete;

    SDL_Renderer* Renderer() const { return renderer_; }
    SDL_Surface* Surface() const { return surface_; }

    // The colour at (x, y) as the renderer reads it back.
    Rgb At(int x, int y) const {
        uint32_t pixel = 0;
        const SDL_Rect one{x, y, 1, 1};
        SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        return Rgb{static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                   static_cast<uint8_t>(pixel)};
    }
    // The colour at (x, y) of the surface, as the last presented frame left it; unlike At, also
    // outside the renderer's viewport.
    Rgb Shown(int x, int y) const {
        const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
        Rgb c{};
        SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface_->format, &c.r, &c.g, &c.b);
        return c;
    }
    // Paints the whole surface in `c` behind the renderer's back, to see whether it draws.
    void Paint(Rgb c) {
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, c.r, c.g, c.b));
    }

  private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace voidrun::testing
