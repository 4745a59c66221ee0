// Bitmap files decoded with SDL and turned into keyed ARGB1555 sprite images.
#include "platform/sprite_images.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace voidrun {
namespace {

constexpr uint16_t kAlphaBit = 0x8000;

// One decoded pixel as ARGB1555; opaque pure white becomes transparent black.
uint16_t Keyed(uint32_t argb) {
    const uint32_t alpha = argb >> 24;
    if (alpha < 0x80 || (argb & 0xFFFFFF) == 0xFFFFFF) return 0;
    const uint32_t r = (argb >> 19) & 0x1F;
    const uint32_t g = (argb >> 11) & 0x1F;
    const uint32_t b = (argb >> 3) & 0x1F;
    return static_cast<uint16_t>(kAlphaBit | (r << 10) | (g << 5) | b);
}

}  // namespace

bool LoadSpriteImage(const std::string& path, int width, int height, SpriteImage& image,
                     std::string& error) {
    // SDL's own message for a file it cannot open does not say why; the system's does.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        error = std::strerror(errno);
        return false;
    }
    SDL_Surface* file = SDL_LoadBMP(path.c_str());
    if (file == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(file, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(file);
    if (argb == nullptr) {
        error = SDL_GetError();
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    const int rows = std::min(height, argb->h);
    const int columns = std::min(width, argb->w);
    SDL_LockSurface(argb);
    for (int y = 0; y < rows; ++y) {
        const auto* source =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * argb->pitch);
        uint16_t* target = image.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < columns; ++x) target[x] = Keyed(source[x]);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

}  // namespace voidrun
