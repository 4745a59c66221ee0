// Tries an accelerated renderer on a hidden window and throws both away again.
#include "platform/accelerated_engine_check.h"

#include <SDL.h>

#include "platform/x11_errors.h"

namespace voidrun {

bool AcceleratedEngineAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    KeepXErrorsNonFatal();
    const unsigned errorsBefore = XErrorCount();
    bool available = false;
    if (SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                              16, 16, SDL_WINDOW_HIDDEN)) {
        if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) {
            SDL_RendererInfo info{};
            available = SDL_GetRendererInfo(renderer, &info) == 0 &&
                        (info.flags & SDL_RENDERER_ACCELERATED) != 0;
            // A renderer made while the X server refused parts of it cannot be trusted.
            if (XErrorCount() != errorsBefore) available = false;
            SDL_DestroyRenderer(renderer);
        }
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return available;
}

}  // namespace voidrun
