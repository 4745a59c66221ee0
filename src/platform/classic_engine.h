// The Classic engine: GDI-style drawing into an SDL surface, shown with one copy per frame.
#pragma once

#include <SDL.h>

#include <memory>

#include "render/drawing_operations.h"

namespace voidrun {

// Draws into the window's own surface (set SDL_HINT_FRAMEBUFFER_ACCELERATION to "0" before the
// window is created); EndFrame is one SDL_UpdateWindowSurface. A window of another size than the
// field gets the field drawn into an image of its own, which EndFrame scales into the window as
// PlaceField says. The window must outlive the engine.
std::unique_ptr<DrawingOperations> CreateClassicEngine(SDL_Window* window);
// Draws into `surface` off screen, for tests and benchmarks, placed in it as in a window of its
// size; EndFrame shows nothing. The surface must outlive the engine.
std::unique_ptr<DrawingOperations> CreateClassicEngine(SDL_Surface* surface);

}  // namespace voidrun
